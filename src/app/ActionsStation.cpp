#include "app/ActionsStation.h"

#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/CycleVente.h"
#include "cycle/FenetreStation.h"

ActionsStation::ActionsStation(Station& station, ArretStation& arret)
    : m_station(station)
    , m_arret(arret)
{
}

void ActionsStation::distributionService()
{
    m_station.UtilisateurCourant.Quota = m_station.parametres.TOUS;
    if (m_cycleVente)
        m_cycleVente->SelectionProduit(true);
    // Staff-number entry keeps its keypad for the next user.
    if (m_fenetre && m_station.parametres.TypeLecteurBadge != TypeLecteur::SaisieMatricule)
        m_fenetre->activerClavierEcran(false);
}

void ActionsStation::quitter(bool afficherHorsService)
{
    m_arret.arreter(afficherHorsService);
}
