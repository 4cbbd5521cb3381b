/*
 * Counts ticks of a station-clock timer while the on-screen buttons show. After 200 ticks it
 * restores the idle screen, hides the buttons and resumes badge polling.
 */
#include "distribution/DelaiBoutonsEcran.h"

#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "distribution/CommandesFormulaire.h"

DelaiBoutonsEcran::DelaiBoutonsEcran(Station& station, CommandesFormulaire& formulaire, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_formulaire(formulaire)
    , m_minuterie(station.horloge().creerMinuterie(this))
{
    m_minuterie->setInterval(IntervalleMs);
    connect(m_minuterie, &Minuterie::tic, this, &DelaiBoutonsEcran::tic);
}

void DelaiBoutonsEcran::demarrer()
{
    // Reset so each showing of the buttons gets the full count.
    m_tics = 0;
    m_minuterie->start();
}

void DelaiBoutonsEcran::arreter()
{
    m_minuterie->stop();
}

bool DelaiBoutonsEcran::actif() const
{
    return m_minuterie->isActive();
}

void DelaiBoutonsEcran::tic()
{
    if (++m_tics < TicsAvantAbandon)
        return;
    // Reset here too, before the timer stops.
    m_tics = 0;
    m_station.afficherAttente();
    m_formulaire.afficherBoutonsEcran(false);
    m_minuterie->stop();
    m_formulaire.demarrerLectureBadge();
}
