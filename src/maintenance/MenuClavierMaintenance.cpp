/*
 * Runs the keypad maintenance menu. One prompt waits up to DelaiMs for key 7, key 9, the code held
 * in CodePriseEnMain or ANN, then hands off to the refill confirmation, the emptying menu, the
 * remote host or the idle screen. A touch-screen station with a window hands the whole menu to
 * that window instead. Every keypad path clears typed keys; all but the remote path rearm the
 * display shutoff, and the keypad panel is switched off at the end unless the station reads staff
 * numbers.
 */
#include "maintenance/MenuClavierMaintenance.h"

#include "core/Activites.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/CommandesFormulaire.h"
#include "integration/PriseEnMain.h"
#include "maintenance/EcranMaintenance.h"
#include "maintenance/MenuVidage.h"
#include "maintenance/Rechargement.h"

namespace {

const QString Remplir = QStringLiteral("7");
const QString Vider = QStringLiteral("9");
const QString CodePriseEnMain = QStringLiteral("609");
const QString Ok = QStringLiteral("OK");
const QString Annuler = QStringLiteral("ANN");

} // namespace

MenuClavierMaintenance::MenuClavierMaintenance(Station& station, CommandesFormulaire& formulaire, PriseEnMain* priseEnMain,
    EcranMaintenance* ecranTactile)
    : m_station(station)
    , m_formulaire(formulaire)
    , m_priseEnMain(priseEnMain)
    , m_ecranTactile(ecranTactile)
{
}

void MenuClavierMaintenance::OuvrirMenuMaintenance()
{
    // The menu, its refill and its emptying are one activity: service keys
    // and stop requests wait for its end.
    const Activites::Garde activite(m_station.activites);
    // This branch returns before the keypad panel is switched on, so there is nothing to undo; the
    // activity guard still covers opening the window.
    if (m_station.parametres.EcranTactile && m_ecranTactile) {
        m_ecranTactile->ouvrirMaintenance();
        return;
    }
    EtatCycle& cycle = m_station.cycle;
    m_formulaire.activerPanneauClavier(true);
    // Cleared first: a key pressed as the lines appear counts.
    cycle.viderSaisies();
    m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::Touche7Remplir), m_station.catalogue.message(Catalogue::Touche9Vider));
    // Only an exact match of one of the four entries ends the wait; any other entry keeps waiting
    // until the delay runs out.
    const auto choisi = [&] {
        const QString& s = cycle.SaisieClavier;
        return s == Remplir || s == Vider || s == CodePriseEnMain || s == Annuler;
    };
    const bool choix = m_station.horloge().attendreQue(choisi, DelaiMs);
    // A timeout is treated exactly like ANN and falls through to the idle screen branch.
    const QString saisie = choix ? cycle.SaisieClavier : Annuler;
    cycle.viderSaisies();
    // The remote path neither shows the idle screen nor arms the display shutoff, unlike the other
    // choices.
    if (saisie == CodePriseEnMain) {
        lancerPriseEnMain();
        desactiverPanneau();
        return;
    }
    if (saisie == Remplir)
        confirmerRechargement();
    else if (saisie == Vider)
        MenuVidage(m_station, m_formulaire).executer();
    else
        m_station.afficherAttente();
    // Cleared again after the submenu so keys typed during it do not reach the next prompt.
    cycle.viderSaisies();
    m_formulaire.armerExtinctionAfficheur();
    desactiverPanneau();
}

void MenuClavierMaintenance::confirmerRechargement()
{
    EtatCycle& cycle = m_station.cycle;
    const Catalogue& messages = m_station.catalogue;
    cycle.viderSaisies();
    m_station.AffichezMessage(true, messages.message(Catalogue::Rechargement), messages.message(Catalogue::ToucheOkOuAnn));
    // Only OK runs the refill; ANN or the timeout go straight to terminer with no result message
    // or pause.
    const bool repondu = m_station.horloge().attendreQue([&] { return cycle.SaisieClavier == Ok || cycle.SaisieClavier == Annuler; }, DelaiMs);
    if (repondu && cycle.SaisieClavier == Ok) {
        Base* base = m_station.base();
        // A station without an open database counts as a failed refill and shows the error message
        // and a NOT OK log line.
        const bool rempli = base && Rechargement(m_station, *base).RemplirMachine();
        m_station.AffichezMessage(true, messages.message(rempli ? Catalogue::OperationEffectuee : Catalogue::Erreur), QString());
        // The outcome is written through the error journal whether the refill succeeded or not,
        // then stays on screen for PauseResultatSecondes.
        m_station.journal().EcrireErreur(QStringLiteral("Rechargement"),
            rempli ? QStringLiteral("Remplissage machine OK") : QStringLiteral("Remplissage machine NOT OK"));
        m_station.horloge().AttendreSecondes(PauseResultatSecondes);
    }
    terminer();
}

void MenuClavierMaintenance::lancerPriseEnMain()
{
    if (m_priseEnMain)
        m_priseEnMain->LancerPcAnywhere();
}

void MenuClavierMaintenance::terminer()
{
    m_station.afficherAttente();
    m_station.cycle.viderSaisies();
    m_formulaire.armerExtinctionAfficheur();
}

void MenuClavierMaintenance::desactiverPanneau()
{
    // Staff-number stations keep their keypad panel on for the next user.
    if (m_station.parametres.TypeLecteurBadge != TypeLecteur::SaisieMatricule)
        m_formulaire.activerPanneauClavier(false);
}
