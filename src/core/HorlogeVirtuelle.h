#pragma once

#include "core/Horloge.h"

#include <QList>
#include <QPointer>

#include <functional>

class MinuterieVirtuelle;

// A clock for tests and rehearsals: time stands still until a wait makes it
// jump to the next scripted event, timer tick or deadline. Scripted events
// (a key at t+2 s, a frame at t+5 s) fire at their virtual instant.
// While the station waits on a real peer (Horloge::AttenteReelle), a wait
// first gives real events up to trancheReelleMs of real time before virtual
// time jumps; without one, waits cost no real time at all.
class HorlogeVirtuelle : public Horloge
{
    Q_OBJECT

public:
    explicit HorlogeVirtuelle(const QDateTime& depart, QObject* parent = nullptr);

    QDateTime maintenant() const override;
    bool attendreQue(const Predicat& predicat, qint64 delaiMs) override;
    Minuterie* creerMinuterie(QObject* parent) override;

    // Runs `action` when virtual time reaches now + delaiMs.
    void programmer(qint64 delaiMs, std::function<void()> action);
    // Lets virtual time pass, firing what falls due: "run the station for 30 s".
    void avancer(qint64 delaiMs);
    void reglerHeure(const QDateTime& instant);

    // Real time one wait may spend on real events; 0 turns it off.
    static constexpr qint64 TrancheReelleParDefautMs = 2000;
    void setTrancheReelleMs(qint64 ms) { m_trancheReelleMs = ms; }

private:
    friend class MinuterieVirtuelle;

    struct Evenement
    {
        qint64 instant;
        quint64 ordre;
        std::function<void()> action;
    };

    qint64 prochainInstant(qint64 limite) const;
    void declencherEcheances();
    void inscrire(MinuterieVirtuelle* minuterie);
    static void attendreEvenementReel(qint64 delaiMs);

    qint64 m_ms;
    qint64 m_trancheReelleMs = TrancheReelleParDefautMs;
    quint64 m_ordre = 0;
    QList<Evenement> m_evenements;
    QList<QPointer<MinuterieVirtuelle>> m_minuteries;
};
