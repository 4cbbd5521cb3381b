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
    // so that every dialog unwinds.
    void demanderArret();
    bool arretDemande() const { return m_arretDemande; }

public slots:
    // Lets a wait re-check its predicate at once (a key arrived, a frame was read).
    virtual void reveiller() {}

protected:
    int attentesReelles() const { return m_attentesReelles; }

private:
    bool m_arretDemande = false;
    int m_attentesReelles = 0;
};
