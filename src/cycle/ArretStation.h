#pragma once

#include "core/JetonArret.h"

#include <QString>

#include <functional>

class Automate;
class Ecran;
class SourceTrames;
class Station;

// The orderly end of the station (stop request, exit key): desktop back,
// run state "NON", automaton library closed, reader released, then the
// process ends through the function given.
class ArretStation
{
public:
    using Terminer = std::function<void(int codeSortie)>;

    ArretStation(Station& station, Ecran& ecran, Terminer terminer);

    void setAutomate(Automate* automate) { m_automate = automate; }
    void setSource(SourceTrames* source) { m_source = source; }

    // A stop asked for while the station runs (exit key, stop request,
    // termination signal, window closed): every wait returns at once, and
    // the end runs once the activity in progress has unwound.
    void demander(bool afficherHorsService);
    // `afficherHorsService`: the exit key of the main window shows the
    // catalogue's "out of service" text before the end.
    void arreter(bool afficherHorsService);
    bool estArretee() const { return m_arretee; }
    // Set by the first stop request: transfers and jobs on other threads
    // that hold it give up at once.
    const JetonArret& jeton() const { return m_jeton; }

    // RUNAUTO.INI, section Application, key Running: "OUI" while the station
    // is up, "NON" after a failed start or an orderly exit.
    static void EcrireRunning(const Station& station, bool enMarche);

private:
    Station& m_station;
    Ecran& m_ecran;
    Terminer m_terminer;
    Automate* m_automate = nullptr;
    SourceTrames* m_source = nullptr;
    bool m_arretee = false;
    JetonArret m_jeton;
};
