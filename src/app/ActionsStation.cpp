#include "app/ActionsStation.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "cycle/CycleVente.h"

#include <QWidget>

namespace {

constexpr int MessageHorsService = 21;
constexpr int LecteurSaisieMatricule = 4;

} // namespace

ActionsStation::ActionsStation(Station& station, QObject* parent)
    : QObject(parent)
    , m_station(station)
{
}

void ActionsStation::distributionService()
{
    m_station.UtilisateurCourant.Quota = m_station.parametres.TOUS;
    if (m_cycleVente)
        m_cycleVente->SelectionProduit(true);
    // Staff-number entry keeps its keypad for the next user.
    if (m_panneau && m_station.parametres.TypeLecteurBadge != LecteurSaisieMatricule)
        m_panneau->setEnabled(false);
}

void ActionsStation::quitter(bool afficherHorsService)
{
    const QString runAuto = FnVeradav::CheminExistant(m_station.chemin(QStringLiteral("RUNAUTO.INI")));
    FnVeradav::EcrireIniString(runAuto, QStringLiteral("Application"), QStringLiteral("Running"), QStringLiteral("NON"),
        &m_station.journal());
    if (afficherHorsService)
        m_station.AffichezMessage(true, m_station.catalogue.message(MessageHorsService), QString());
    emit finDemandee();
}
