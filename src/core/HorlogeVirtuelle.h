#pragma once

#include "core/Horloge.h"

#include <QList>
#include <QPointer>

#include <functional>

class MinuterieVirtuelle;

// A clock for tests and rehearsals: time stands still until a wait makes it
// jump to the next scripted event, timer tick or deadline. Scripted events
// (a key at t+2 s, a frame at t+5 s) fire at their virtual instant.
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

    qint64 m_ms;
    quint64 m_ordre = 0;
    QList<Evenement> m_evenements;
    QList<QPointer<MinuterieVirtuelle>> m_minuteries;
};
