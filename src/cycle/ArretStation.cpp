/*
 * Ends the station in two steps. demander sets the stop token and tells the clock to stop at once,
 * then defers arreter until no activity runs. arreter restores the task bar, writes the stopped
 * state, closes the automaton and the frame source, then calls the end function with code 0.
 */
#include "cycle/ArretStation.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "cycle/Ecran.h"
#include "peripherals/SourceTrames.h"
#include "hardware/Automate.h"

ArretStation::ArretStation(Station& station, Ecran& ecran, Terminer terminer)
    : m_station(station)
    , m_ecran(ecran)
    , m_terminer(std::move(terminer))
{
}

void ArretStation::EcrireRunning(const Station& station, bool enMarche)
{
    FnVeradav::EcrireIniString(station.chemin(QStringLiteral("RUNAUTO.INI")), QStringLiteral("Application"),
        QStringLiteral("Running"), enMarche ? QStringLiteral("OUI") : QStringLiteral("NON"), &station.journal());
}

void ArretStation::demander(bool afficherHorsService)
{
    m_jeton.demander();
    m_station.horloge().demanderArret();
    m_station.activites.quandInactive(QStringLiteral("arret"), [this, afficherHorsService] { arreter(afficherHorsService); });
}

void ArretStation::arreter(bool afficherHorsService)
{
    // A second call, such as a stop requested twice or arreter called after demander, returns
    // without repeating the shutdown.
    if (m_arretee)
        return;
    m_arretee = true;
    // This is repeated here for a direct call that did not go through demander first.
    m_jeton.demander();
    m_station.horloge().demanderArret();
    m_ecran.MontrerBarreTache();
    EcrireRunning(m_station, false);
    if (m_automate)
        m_automate->close_grafcet();
    if (afficherHorsService)
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::HorsService), QString());
    if (m_source)
        m_source->fermer();
    if (m_terminer)
        m_terminer(0);
}
