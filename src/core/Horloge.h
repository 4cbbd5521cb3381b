#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class Minuterie;

// The station's clock and every wait. Waits keep the event loop running so
// that keys, timers and sockets are served while a dialog waits; tests swap
// in HorlogeVirtuelle to make minutes of waiting pass in an instant.
class Horloge : public QObject
{
    Q_OBJECT

public:
    using Predicat = std::function<bool()>;

    // Held while the station waits on a real peer (a socket, a serial
    // line, a child process). The production clock ignores it; the virtual
    // clock gives real events a bounded slice of real time before it makes
    // virtual time jump, so a test's local server can answer inside a
    // virtual 30-second wait.
    class AttenteReelle
    {
    public:
        explicit AttenteReelle(Horloge& horloge);
        ~AttenteReelle();
        AttenteReelle(const AttenteReelle&) = delete;
        AttenteReelle& operator=(const AttenteReelle&) = delete;

    private:
        Horloge& m_horloge;
    };

    // Held by a delivery from the moment its article may leave the cabinet
    // until it is settled: a stop asked for meanwhile lets the delivery's own
    // waits run to their usual time-outs (the employee keeps the take-out
    // time), then the station stops. Waits of other code nested inside them
    // (a timer's handler) still return at once.
    class SortieEnCours
    {
    public:
        explicit SortieEnCours(Horloge& horloge);
        ~SortieEnCours();
        SortieEnCours(const SortieEnCours&) = delete;
        SortieEnCours& operator=(const SortieEnCours&) = delete;

    private:
        Horloge& m_horloge;
        int m_precedente;
    };

    explicit Horloge(QObject* parent = nullptr);

    virtual QDateTime maintenant() const = 0;
    int secondesDepuisMinuit() const;

    // Waits until the predicate holds or delaiMs has passed; true when the
    // predicate held. Events are processed meanwhile. Once the station is
    // stopping, every wait returns at once.
    virtual bool attendreQue(const Predicat& predicat, qint64 delaiMs) = 0;

    // Waits until at least `secondes` have passed on the whole-second clock.
    void AttendreSecondes(double secondes);
    void attendreMs(qint64 delaiMs);

    // A timer driven by this clock; owned by `parent`.
    virtual Minuterie* creerMinuterie(QObject* parent) = 0;

    // The station is ending: waits in progress and to come return at once,
    // so that every dialog unwinds (but see SortieEnCours).
    void demanderArret();
    bool arretDemande() const { return m_arretDemande; }

public slots:
    // Lets a wait re-check its predicate at once (a key arrived, a frame was read).
    virtual void reveiller() {}

protected:
    int attentesReelles() const { return m_attentesReelles; }

    // Counts the waits in progress, for SortieEnCours: held by each wait.
    class Profondeur
    {
    public:
        explicit Profondeur(Horloge& horloge);
        ~Profondeur();
        Profondeur(const Profondeur&) = delete;
        Profondeur& operator=(const Profondeur&) = delete;

    private:
        Horloge& m_horloge;
    };
    // A wait ends now because the station stops: not the own waits of a
    // delivery in progress.
    bool attenteInterrompue() const;

private:
    static constexpr int AucuneSortie = -2;

    bool m_arretDemande = false;
    int m_attentesReelles = 0;
    int m_profondeur = 0;
    // Waits in progress when the delivery began; its own waits are one deeper.
    int m_profondeurSortie = AucuneSortie;
};
