/*
 * Forwards what the dispensing asks to the running station's parts. Badge reading and the display
 * shut-off go to the service loop, and the keypad and the status to the window. The sale counter
 * and the on-screen buttons go to the main form once brancherBoutonsEcran has run; before that,
 * those two calls do nothing.
 */
#include "app/CommandesStation.h"

#include "app/FaceStation.h"
#include "core/Minuterie.h"
#include "distribution/DelaiBoutonsEcran.h"
#include "cycle/BoucleService.h"
#include "cycle/FenetreStation.h"

CommandesStation::CommandesStation(BoucleService& boucle, FenetreStation& fenetre)
    : m_boucle(boucle)
    , m_fenetre(fenetre)
{
}

CommandesStation::~CommandesStation() = default;

void CommandesStation::brancherBoutonsEcran(Station& station, FaceStation& formulaire)
{
    m_formulaire = &formulaire;
    m_delai = std::make_unique<DelaiBoutonsEcran>(station, *this);
    DelaiBoutonsEcran* delai = m_delai.get();
    // The time-out object is the connection's context, so a press of either button stops it for as
    // long as the object lives.
    formulaire.quandBoutonEcran(delai, [delai] { delai->arreter(); });
}

// Shown with their time-out started; hidden, the time-out stops.
void CommandesStation::afficherBoutonsEcran(bool visibles)
{
    // m_formulaire and m_delai are set together in brancherBoutonsEcran, so this one test also
    // guards m_delai.
    if (!m_formulaire)
        return;
    m_formulaire->afficherBoutonsEcran(visibles);
    if (visibles)
        m_delai->demarrer();
    else
        m_delai->arreter();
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
void CommandesStation::afficherVentesEcartees(int nombre)
{
    if (m_formulaire)
        m_formulaire->afficherVentesEcartees(nombre);
}

void CommandesStation::afficherStatut(const QString& texte)
{
    // The status always goes to the window's first status label, index 0.
    m_fenetre.afficherStatut(0, texte);
}
