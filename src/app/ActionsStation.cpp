#include "app/ActionsStation.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/CycleVente.h"
#include "cycle/FenetreStation.h"

namespace {

constexpr int LecteurSaisieMatricule = 4;

} // namespace

ActionsStation::ActionsStation(Station& station, ArretStation& arret)
    : m_station(station)
    , m_arret(arret)
{
}

// Pressed while a user's cycle runs, the service dispense waits for it to
// end: it must not change the profile or the flags of the cycle under way.
void ActionsStation::distributionService()
{
    if (m_station.activites.enCours()) {
        m_station.activites.quandInactive(QStringLiteral("distributionService"), [this] { distributionService(); });
        return;
    }
    if (m_station.horloge().arretDemande() || !m_cycleVente)
        return;
    const Activites::Garde activite(m_station.activites);
    m_cycleVente->SelectionProduit(true);
    // Staff-number entry keeps its keypad for the next user.
    if (m_fenetre && m_station.parametres.TypeLecteurBadge != LecteurSaisieMatricule)
        m_fenetre->activerClavierEcran(false);
}

void ActionsStation::quitter(bool afficherHorsService)
{
    m_arret.demander(afficherHorsService);
}
