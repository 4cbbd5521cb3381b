#include "app/CommandesStation.h"

#include "core/Minuterie.h"
#include "cycle/BoucleService.h"
#include "cycle/FenetreStation.h"

CommandesStation::CommandesStation(BoucleService& boucle, FenetreStation& fenetre)
    : m_boucle(boucle)
    , m_fenetre(fenetre)
{
}

void CommandesStation::arreterLectureBadge()
{
    m_boucle.TimerLectureCarte()->stop();
}

void CommandesStation::demarrerLectureBadge()
{
    m_boucle.TimerLectureCarte()->start();
}

void CommandesStation::armerExtinctionAfficheur()
{
    m_boucle.armerExtinction();
}

void CommandesStation::activerPanneauClavier(bool actif)
{
    m_fenetre.activerClavierEcran(actif);
}

// The dispense counter goes to the first status label, in place of the version.
void CommandesStation::afficherStatut(const QString& texte)
{
    m_fenetre.afficherStatut(0, texte);
}
