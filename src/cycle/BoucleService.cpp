/*
 * Runs the station's service loop on two timers created by the clock. The badge-reading tick
 * drives the station in service: reader resets, network and presence checks, door checks, the idle
 * screen, STOP and backup checks, sale replays and extension polls, then a badge read or a typed
 * staff number that leads into identification and the sale cycle. An out-of-order station runs a
 * reduced tick instead. The switch-off timer powers down after idle ticks and is disarmed while a
 * sale runs. Each periodic job counts ticks in its own counter, so its period is a multiple of the
 * read interval, and collaborators from Services are skipped when absent.
 */
#include "cycle/BoucleService.h"

#include "core/FnVeradav.h"
#include "core/GardeValeur.h"
#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "data/Base.h"
#include "cycle/ArretStation.h"
#include "cycle/CycleVente.h"
#include "cycle/Ecran.h"
#include "cycle/EnrolementBadge.h"
#include "cycle/FenetreStation.h"
#include "cycle/FormatBadge.h"
#include "cycle/Identification.h"
#include "cycle/MenuMaintenance.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/SourceTrames.h"
#include "hardware/Automate.h"
#include "integration/VerificationReseau.h"

#include <QSysInfo>

#include <algorithm>
#include <exception>

namespace {

// This is how long a refusal stays on the display before the idle screen returns.
constexpr int SecondesRefus = 5;
// This is the longest wait for a key to be taken out; after it the loop goes on whether or not it
// was.
constexpr int AttenteRetraitCleMs = 10000;

const QString ContexteTic = QStringLiteral("TimerLectureCarte.OnTimer");
const QString ContextePresence = QStringLiteral("PresenceStation");

// An entry containing either word anywhere, for example "1234OK", counts as answered.
bool contientOkOuAnn(const QString& saisie)
{
    return saisie.contains(QLatin1String("OK")) || saisie.contains(QLatin1String("ANN"));
}

} // namespace

BoucleService::BoucleService(Station& station, const Services& services, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_services(services)
    , m_timerLectureCarte(station.horloge().creerMinuterie(this))
    , m_timerEteindreAfficheur(station.horloge().creerMinuterie(this))
    , m_presence(station.horloge(), QSysInfo::machineHostName())
{
    // The reading period comes from the reader kind in the settings and is fixed here at
    // construction.
    m_timerLectureCarte->setInterval(FabriqueLecteurBadge::comportement(typeLecteur()).intervalleMs);
    m_timerEteindreAfficheur->setInterval(IntervalleExtinctionMs);
    connect(m_timerLectureCarte, &Minuterie::tic, this, &BoucleService::TimerLectureCarte_Timer);
    connect(m_timerEteindreAfficheur, &Minuterie::tic, this, &BoucleService::TimerEteindreAfficheur_Timer);
    // Armed from the start: an idle station switches the supply off too.
    m_timerEteindreAfficheur->start();
}

TypeLecteur BoucleService::typeLecteur() const
{
    return m_station.parametres.TypeLecteurBadge;
}

// Without an automaton the call is dropped.
void BoucleService::raz_tpv(int valeur) const
{
    if (m_services.automate)
        m_services.automate->raz_tpv(valeur);
}

void BoucleService::armerExtinction()
{
    // Stopping and then starting restarts the period from now, and the zeroed counter means the
    // switch-off comes on the third tick after this.
    m_compteurExtinction = 0;
    m_timerEteindreAfficheur->stop();
    m_timerEteindreAfficheur->start();
}

void BoucleService::desarmerExtinction()
{
    m_timerEteindreAfficheur->stop();
}

void BoucleService::TimerEteindreAfficheur_Timer()
{
    // A cycle that runs re-arms the switch-off when it ends: its display and
    // reader stay powered meanwhile.
    if (m_station.activites.enCours())
        return;
    try {
        // With ResetLecteur the timer stops itself at its first idle tick, and each later arming
        // stops it again the same way; the reader is reset by the read tick instead.
        if (m_station.parametres.ResetLecteur) {
            m_timerEteindreAfficheur->stop();
            return;
        }
        // The first two ticks only count; the third, three intervals after arming, switches off
        // and stops the timer until it is armed again.
        if (++m_compteurExtinction <= 2)
            return;
        m_compteurExtinction = 0;
        m_timerEteindreAfficheur->stop();
        raz_tpv(0);
        m_station.afficherAttente();
    } catch (const std::exception& erreur) {
        // Only standard exceptions are caught; the timer keeps whatever state it had when the
        // exception was thrown.
        m_station.journal().EcrireErreur(QStringLiteral("TimerEteindreAfficheur"), QString::fromLocal8Bit(erreur.what()));
    }
}

void BoucleService::TimerLectureCarte_Timer()
{
    // While a transaction is being processed the tick does nothing at all, not even mark an
    // activity.
    if (m_station.cycle.TraitementEnCours)
        return;
    // The guard covers the whole tick, including every wait inside it.
    const Activites::Garde activite(m_station.activites);
    try {
        if (m_station.MachineEnPanne)
            ticEnPanne();
        else
            tic();
    } catch (const std::exception& erreur) {
        // The next tick starts afresh, with the timer running.
        m_station.journal().EcrireErreur(ContexteTic, QString::fromLocal8Bit(erreur.what()));
        // After a stop the timer is left stopped; otherwise it is started again in case the failed
        // step had stopped it.
        if (!(m_services.arret && m_services.arret->estArretee()))
            m_timerLectureCarte->start();
    }
}

void BoucleService::tic()
{
    // With ResetLecteur the reader is reset every TicsResetLecteur ticks; resetLecteur zeroes the
    // counter.
    if (m_station.parametres.ResetLecteur && ++m_compteurResetLecteur >= TicsResetLecteur)
        resetLecteur();
    verifierReseau();
    signalerPresence(true);
    // The door is checked only on a single-cabinet station, once every TicsPorte ticks; SPS picks
    // which automaton check runs.
    if (m_station.parametres.NbMachine == 1 && ++m_compteurPorte >= TicsPorte) {
        m_compteurPorte = 0;
        if (m_services.automate)
            m_station.parametres.SPS ? m_services.automate->CheckDoor() : m_services.automate->VerifPorteFerme();
    }
    // The idle cycle lasts 30 ticks. The idle screen is redrawn at ticks 10, 20 and 30 unless keys
    // are waiting, and at 30 the main window also gets the focus back.
    ++m_compteurAttente;
    if ((m_compteurAttente == 10 || m_compteurAttente == 20) && m_station.cycle.SaisieClavier.isEmpty())
        m_station.afficherAttente();
    if (m_compteurAttente >= 30) {
        m_compteurAttente = 0;
        if (m_services.fenetre)
            m_services.fenetre->donnerFocus();
        if (m_station.cycle.SaisieClavier.isEmpty())
            m_station.afficherAttente();
    }
    // When menage finds a stop request, the tick ends before sales are replayed or a badge is
    // read.
    if (menage() == Suite::FinDuTic)
        return;
    if (m_services.cycleVente)
        m_services.cycleVente->rejouerVentes();
    // Because of the &&, the counter only advances on a station with ModuleExtentionMaitre 2,
    // which polls its extension once every TicsExtension ticks.
    if (m_station.parametres.ModuleExtentionMaitre == 2 && ++m_compteurExtension == TicsExtension) {
        m_compteurExtension = 0;
        if (m_services.interrogerExtension)
            m_services.interrogerExtension();
    }

    Suite suite = Suite::Continuer;
    // lireBadge may end the tick on its own, for example when nothing was read or no staff number
    // was identified.
    const QString trame = lireBadge(suite);
    if (suite == Suite::FinDuTic)
        return;
    // A frame goes to the sale cycle only when the badge format accepts it; without a format
    // object no frame is accepted.
    const bool acceptee = m_services.format && m_services.format->trameAcceptee(trame);
    if (acceptee)
        cycleVente(trame);
    // Serial readers are told the tick is over only on ticks that reach this point.
    if (FabriqueLecteurBadge::comportement(typeLecteur()).lectureSerie && m_services.source)
        m_services.source->finDeTic();
}

// An out-of-order station serves nobody, but still obeys the stop request,
// watches its network and looks for its database again.
void BoucleService::ticEnPanne()
{
    verifierReseau();
    signalerPresence(false);
    // Every TicsMenage ticks the out-of-order station checks the STOP key, and it tries its
    // database again only when no stop was asked for.
    if (++m_compteurPanne < TicsMenage)
        return;
    m_compteurPanne = 0;
    if (arretDemande())
        return;
    if (m_services.reprendreBase)
        m_services.reprendreBase();
}

void BoucleService::verifierReseau()
{
    // Both tick kinds share this counter, so the network check keeps its rhythm when the station
    // switches between in-service and out-of-order.
    if (++m_compteurReseau < TicsReseau)
        return;
    m_compteurReseau = 0;
    if (m_services.reseau)
        m_services.reseau->VerifierConnexionReseau();
}

void BoucleService::signalerPresence(bool enService)
{
    Base* base = m_station.base();
    // With no database, or a closed one, nothing is written and the last outcome is kept.
    if (!base || !base->estOuverte())
        return;
    QSqlError erreur;
    // The station drives cabinets NumeroMachine to NumeroMachine + NbMachine - 1.
    const PresenceStation::Issue issue = m_presence.signaler(*base, m_station.parametres.NumeroMachine,
        std::max(m_station.parametres.NbMachine, 1), enService, erreur);
    // PasEncore leaves the outcome flag untouched.
    if (issue == PresenceStation::Issue::PasEncore)
        return;
    const bool ecrite = issue == PresenceStation::Issue::Ecrite;
    // A failure is logged only right after a successful write, so a lasting outage logs once
    // instead of at every attempt.
    if (!ecrite && m_presenceEcrite)
        m_station.journal().EnregistrerErreur(ContextePresence, Base::numeroErreur(erreur), erreur.text());
    m_presenceEcrite = ecrite;
}

bool BoucleService::arretDemande()
{
    // The STOP key of [Machine] is read afresh on each call, so it can be set while the station
    // runs; "oui" in any case counts.
    const QString stop = FnVeradav::LireIniString(m_station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("STOP"),
        QStringLiteral("NON"), &m_station.journal());
    if (stop.toUpper() != QLatin1String("OUI"))
        return false;
    // The read timer stops before demander, so no further tick starts while the stop waits for the
    // activity in progress to unwind.
    m_timerLectureCarte->stop();
    if (m_services.arret)
        m_services.arret->demander(false);
    return true;
}

void BoucleService::resetLecteur()
{
    // This takes six seconds of the clock's time: raz_tpv(0), one second, raz_tpv(1), five
    // seconds, then the idle screen.
    m_compteurResetLecteur = 0;
    m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::PatientezSvp), QString());
    raz_tpv(0);
    m_station.horloge().AttendreSecondes(1);
    raz_tpv(1);
    m_station.horloge().AttendreSecondes(5);
    m_station.afficherAttente();
}

BoucleService::Suite BoucleService::menage()
{
    // Every TicsMenage ticks the loop checks Num Lock, then the STOP key, then the backup.
    if (++m_compteurMenage < TicsMenage)
        return Suite::Continuer;
    if (m_services.ecran)
        m_services.ecran->VerifierVerrNum();
    // On a stop the counter is not reset, so any later tick checks STOP again at once.
    if (arretDemande())
        return Suite::FinDuTic;
    // Reset first: a check that throws waits for the next round like any
    // other, instead of running again at every tick.
    m_compteurMenage = 0;
    if (m_services.verifierSauvegarde)
        m_services.verifierSauvegarde();
    return Suite::Continuer;
}

QString BoucleService::lireBadge(Suite& suite)
{
    const ComportementLecteur comportement = FabriqueLecteurBadge::comportement(typeLecteur());
    // A station where the staff number is typed uses the keypad entry instead of the reader.
    if (comportement.saisieMatricule)
        return saisieMatricule(suite);
    // For serial readers, typed keys are discarded at each tick before the reader is read.
    if (comportement.lectureSerie)
        m_station.cycle.SaisieClavier.clear();
    const QString lu = m_services.source ? m_services.source->lireTrame() : QString();
    // A withdrawal forgets the last badge, so that badge shown again starts a new selection, and
    // the tick goes on with an empty frame. Nothing read ends the tick, and a frame is returned as
    // read.
    switch (comportement.sens(lu)) {
    case ComportementLecteur::Lu::Retire:
        m_station.cycle.DernierBadge.clear();
        return {};
    case ComportementLecteur::Lu::Aucun:
        suite = Suite::FinDuTic;
        return {};
    case ComportementLecteur::Lu::Trame:
        break;
    }
    return lu;
}

QString BoucleService::saisieMatricule(Suite& suite)
{
    EtatCycle& cycle = m_station.cycle;
    // Every path ends the tick except a staff number that is identified.
    suite = Suite::FinDuTic;
    if (cycle.SaisieClavier.isEmpty())
        return {};
    // Each tick that finds text waiting adds one; on reaching TicsInactiviteClavier the text is
    // dropped and the idle screen returns.
    if (++cycle.CompteurInactiviteClavier >= TicsInactiviteClavier) {
        cycle.CompteurInactiviteClavier = 0;
        cycle.viderSaisies();
        m_station.afficherAttente();
        return {};
    }
    // An OK or a cancel with no number identified yet just clears the entry.
    if (contientOkOuAnn(cycle.SaisieClavier)) {
        cycle.viderSaisies();
        m_station.afficherAttente();
        return {};
    }
    const QString saisie = cycle.SaisieClavier;
    m_station.AffichezMessage(true, saisie, QString());
    Identification* identification = m_services.identification;
    if (!identification)
        return {};
    // For an identified number, the current user's badge number is returned as the frame, so
    // cycleVente handles it like a badge read.
    if (identification->MatriculeIndentifie(saisie)) {
        // A number that is the beginning of another one may still be
        // typing into it: the employee confirms; otherwise it goes on.
        if (identification->AutreMatriculeCommencePar(saisie)) {
            m_station.AffichezMessage(true, saisie, m_station.catalogue.message(Catalogue::ToucheOkOuAnn));
            if (!attendreConfirmation())
                return {};
        } else {
            cycle.viderSaisies();
        }
        suite = Suite::Continuer;
        return m_station.UtilisateurCourant.NoBadge;
    }
    if (identification->BadgeMaintenance(saisie)) {
        cycle.viderSaisies();
        // Maintenance records its stock movements under this badge.
        const GardeValeur operateur(m_station.UtilisateurCourant.NoBadge, saisie);
        ouvrirMaintenance();
        return {};
    }
    // Digits beyond the length of a badge cannot make a staff number any more.
    const int longueur = m_services.format ? m_services.format->LongueurBadge() : 0;
    if (longueur > 0 && saisie.size() >= longueur)
        cycle.viderSaisies();
    return {};
}

bool BoucleService::attendreConfirmation()
{
    // The employee confirms the staff number shown with OK, or cancels.
    EtatCycle& cycle = m_station.cycle;
    bool repondu = false;
    {
        // The inner block limits the DialogueEnCours setting to the wait itself.
        const GardeValeur dialogue(cycle.DialogueEnCours, true);
        // The wait lasts at most AttenteConfirmationMs, and a timeout counts as a cancel.
        repondu = m_station.horloge().attendreQue([&] { return contientOkOuAnn(cycle.SaisieClavier); }, AttenteConfirmationMs);
    }
    const bool confirme = repondu && cycle.SaisieClavier.contains(QLatin1String("OK"));
    // The digits are taken before viderSaisies empties both entries.
    const QString matricule = cycle.SaisieChiffres;
    cycle.viderSaisies();
    Identification* identification = m_services.identification;
    // A confirmed number is checked and identified again, since the digits may have grown during
    // the wait, for example 12 becoming 123.
    if (confirme && identification->VerifMatriculeSalarie(matricule) && identification->MatriculeIndentifie(matricule))
        return true;
    m_station.afficherAttente();
    return false;
}

void BoucleService::cycleVente(const QString& trame)
{
    const ComportementLecteur comportement = FabriqueLecteurBadge::comportement(typeLecteur());
    // The switch-off is disarmed for the whole sale; refuser and retirerCle arm it again.
    desarmerExtinction();
    if (!m_station.parametres.ResetLecteur)
        raz_tpv(1);

    QString badge = trame;
    // For readers whose frame needs decoding, the format extracts the badge number, which is shown
    // for 1.5 seconds.
    if (comportement.numeroParFormat) {
        badge = m_services.format->ExtraireNoBadge(trame, m_station.journal());
        m_station.AffichezMessage(true, badge, QString());
        m_station.horloge().AttendreSecondes(1.5);
    }

    m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::Patientez), QString());
    Identification* identification = m_services.identification;
    // An empty number, or no identification object, gives an empty answer and so leads into the
    // refusal branch below.
    const QString reponse = identification && !badge.isEmpty() ? identification->BadgeIndentifie(badge) : QString();

    // The checks run in a fixed order: maintenance badge, no access to this machine, enrolment
    // when Initialisation is set, and otherwise "not recognised". For example, an unknown badge
    // with Initialisation set goes to enrolment.
    if (reponse != QLatin1String(Identification::Ok) || badge.isEmpty()) {
        // An unreadable badge (empty number) is neither looked up nor enrolled.
        if (!badge.isEmpty() && identification->BadgeMaintenance(badge)) {
            const GardeValeur operateur(m_station.UtilisateurCourant.NoBadge, badge);
            ouvrirMaintenance();
        } else if (reponse == QLatin1String(Identification::PasAccesMachine))
            refuser(m_station.catalogue.message(Catalogue::PasDePermission), QString());
        else if (m_station.parametres.Initialisation && !badge.isEmpty() && m_services.enrolement)
            m_services.enrolement->InitialisationBadge(badge);
        else
            refuser(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !"));
        return;
    }

    EtatCycle& cycle = m_station.cycle;
    cycle.SaisieClavier.clear();
    // The same badge presented again on a reader that needs withdrawal must come out first.
    if (badge == cycle.DernierBadge && comportement.demandeRetrait) {
        retirerCle();
        return;
    }
    // A new badge, or the same one while DernierEmplacement is still 0, starts product selection;
    // the same badge with a slot already recorded resumes the dispense.
    if (badge != cycle.DernierBadge || cycle.DernierEmplacement == 0) {
        cycle.DernierBadge = badge;
        cycle.DernierEmplacement = 0;
        if (m_services.cycleVente)
            m_services.cycleVente->SelectionProduit(false);
        // The on-screen keyboard is turned off, except on stations where the staff number is
        // typed.
        if (!comportement.saisieMatricule && m_services.fenetre)
            m_services.fenetre->activerClavierEcran(false);
        return;
    }
    if (m_services.cycleVente)
        m_services.cycleVente->SuiteDistribution();
}

void BoucleService::refuser(const QString& ligne1, const QString& ligne2)
{
    // The refusal stays for SecondesRefus seconds, the idle screen returns, and the switch-off
    // disarmed by cycleVente is armed again.
    m_station.AffichezMessage(true, ligne1, ligne2);
    m_station.horloge().AttendreSecondes(SecondesRefus);
    m_station.afficherAttente();
    armerExtinction();
}

void BoucleService::retirerCle()
{
    m_station.AffichezMessage(true, QStringLiteral("RETIREZ VOTRE "), QStringLiteral("BADGE !"));
    SourceTrames* source = m_services.source;
    const ComportementLecteur comportement = FabriqueLecteurBadge::comportement(typeLecteur());
    // The reader is polled until it reads nothing or a withdrawal, for at most
    // AttenteRetraitCleMs; the idle screen follows either way.
    m_station.horloge().attendreQue([&] {
        const QString lu = source ? source->lireTrame() : QString();
        return lu.isEmpty() || comportement.sens(lu) == ComportementLecteur::Lu::Retire;
    },
        AttenteRetraitCleMs);
    m_station.afficherAttente();
    armerExtinction();
}

void BoucleService::ouvrirMaintenance()
{
    if (m_services.menuMaintenance) {
        m_services.menuMaintenance->OuvrirMenuMaintenance();
        return;
    }
    // Without a maintenance menu, the badge only logs an error under the tick's context and the
    // station returns to the idle screen.
    m_station.journal().EcrireErreur(ContexteTic, QStringLiteral("Badge de maintenance: menu de maintenance absent"));
    m_station.afficherAttente();
}
