#pragma once

#include <QObject>

class CommandesFormulaire;
class Minuterie;
class Station;

// Time-out of the on-screen OK and Annuler buttons: when neither is pressed
// within 30 seconds (200 ticks of 150 ms), the buttons go away, the idle
// screen returns and badge polling resumes.
class DelaiBoutonsEcran : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalleMs = 150;
    static constexpr int TicsAvantAbandon = 200;

    DelaiBoutonsEcran(Station& station, CommandesFormulaire& formulaire, QObject* parent = nullptr);

    // Started with the buttons; stopped by either of them.
    void demarrer();
    void arreter();
    bool actif() const;

private:
    void tic();

    Station& m_station;
    CommandesFormulaire& m_formulaire;
    Minuterie* m_minuterie;
    int m_tics = 0;
};
