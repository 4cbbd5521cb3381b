/*
 * Brings the station from launch to service or to an out-of-order state. Main reads the
 * configuration, sets up the window, badge source and service loop, opens the database, then
 * initialises the controller and motors. The station is marked out of order from the start and is
 * only switched into service by enService. That happens once the motors are ready, the database is
 * open and the badge reader has a driver. verifierJournal checks the delivery journal after Main.
 * reprendreBase, while the station is out of order, reopens whatever failed, and finishes
 * activation and goes into service once all of it is back.
 */
#include "cycle/Demarrage.h"

#include "core/Horloge.h"
#include "core/LecteurParametres.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/BoucleService.h"
#include "cycle/Ecran.h"
#include "cycle/FenetreStation.h"
#include "cycle/FormatBadge.h"
#include "cycle/Langue.h"
#include "data/Base.h"
#include "data/MiseAJourSchema.h"
#include "data/SchemaBase.h"
#include "hardware/Automate.h"
#include "integration/QuotaTous.h"
#include "integration/PriseEnMain.h"
#include "integration/VerificationReseau.h"
#include "peripherals/PortsSerie.h"
#include "peripherals/SourceTrames.h"

#include <QCoreApplication>
#include <QSqlError>

namespace {

constexpr int ParametreSps = 30;
const QString ContexteInit = QStringLiteral("Init");

} // namespace

Demarrage::Demarrage(Station& station, const Elements& elements)
    : m_station(station)
    , m_elements(elements)
{
}

Demarrage::~Demarrage() = default;

// Returns ErreurConfiguration only for a bad configuration file. A stop request or any hardware or
// database failure gives EnPanne.
Demarrage::Issue Demarrage::Main()
{
    LecteurParametres::ecrireModele(m_station.chemin(QStringLiteral("Model.ini")), m_station.dossier(), &m_station.journal());
    if (!lireConfiguration())
        return Issue::ErreurConfiguration;
    // The run state is written as running before any hardware check; enPanne later overwrites it
    // with false on failure.
    ArretStation::EcrireRunning(m_station, true);
    m_station.catalogue.ChargerMessages(m_station.parametres.Langue);
    // Out of order until enService clears it, so nothing is served while initialisation runs.
    m_station.MachineEnPanne = true;

    chargerFormulaire();
    if (m_elements.fenetre)
        m_elements.fenetre->montrer();
    activerFormulaire();
    m_station.AffichezMessage(true, QStringLiteral("Initialisation "), QStringLiteral("en cours... "));
    // A stop requested during the start-up wait ends here, before the controller is touched.
    if (m_station.horloge().arretDemande())
        return Issue::EnPanne;

    // The extension card opens only when it is configured and an opener was supplied;
    // ExtensionPrete takes the opener's result.
    if (m_station.parametres.ColonneExtention8casiers && m_elements.ouvrirCarteExtension)
        m_station.ExtensionPrete = m_elements.ouvrirCarteExtension();
    return initialiserAutomate();
}

bool Demarrage::lireConfiguration()
{
    Parametres& parametres = m_station.parametres;
    parametres = LecteurParametres::lire(m_station.cheminIni(), &m_station.journal());
    m_station.ChaineConnexion = LecteurParametres::ChaineConnexion(parametres);
    m_station.ProfilIllimite = parametres.TOUS;
    m_station.journal().EcrireErreur(ContexteInit, QStringLiteral("Starting machine"));
    // The two failures log slightly different texts, so the journal tells them apart while the
    // screen shows the same line.
    if (parametres.NbMachine < 1) {
        erreurConfiguration(QStringLiteral("Erreur de configuration AUTOMAT.INI"));
        return false;
    }
    // All ten machine types are required, whatever NbMachine says.
    for (int type : parametres.TypeMachine) {
        if (type == 0) {
            erreurConfiguration(QStringLiteral("Erreur configuration AUTOMAT.INI"));
            return false;
        }
    }
    return true;
}

void Demarrage::erreurConfiguration(const QString& texteJournal)
{
    m_station.journal().EcrireErreur(ContexteInit, texteJournal);
    m_station.AffichezMessage(true, QStringLiteral("Erreur configuration AUTOMAT.INI"), QString());
}

QString Demarrage::texteVersion() const
{
    return QStringLiteral("Version: ") + QCoreApplication::applicationVersion() + QStringLiteral("  - Base: ")
        + QLatin1String(SchemaBase::Version);
}

void Demarrage::chargerFormulaire()
{
    const Parametres& parametres = m_station.parametres;
    // The loop is stopped while the form is built; activerFormulaire restarts it.
    if (m_elements.boucle)
        m_elements.boucle->TimerLectureCarte()->stop();
    if (parametres.DemmarrerPcAny && m_elements.priseEnMain)
        m_elements.priseEnMain->LancerPcAnywhere();
    FenetreStation* fenetre = m_elements.fenetre;
    // The status line for machine number and count only appears when the station is not the
    // default single machine 1 of 1.
    if (fenetre && (parametres.NumeroMachine != 1 || parametres.NbMachine != 1)) {
        fenetre->afficherStatut(1, QStringLiteral("Machine No: %1 - Nbre Machine: %2").arg(parametres.NumeroMachine).arg(parametres.NbMachine));
    }
    if (fenetre)
        fenetre->afficherStatut(0, texteVersion());
    if (m_elements.ecran) {
        m_elements.ecran->CacherBarreTache();
        if (parametres.EcranTactile)
            m_elements.ecran->cacherCurseur();
    }
    // Manual matricule entry needs no badge source. Other reader kinds get one from the factory,
    // and the result may be null when no driver exists.
    m_source = m_elements.lecteurBadge && parametres.TypeLecteurBadge != TypeLecteur::SaisieMatricule
        ? m_elements.lecteurBadge(parametres.TypeLecteurBadge)
        : nullptr;
    // The service loop reads from the same source, or from none.
    if (m_elements.boucle)
        m_elements.boucle->services().source = m_source;
    if (parametres.TypeLecteurBadge == TypeLecteur::SaisieMatricule) {
        Langue::appliquerMessageAttente(m_station);
    } else if (!m_source) {
        // A reader kind without a driver here cannot read badges.
        if (m_elements.boucle)
            m_elements.boucle->TimerLectureCarte()->stop();
        m_station.MachineEnPanne = true;
        m_lecteurEnPanne = true;
        m_station.AffichezMessage(true, QStringLiteral("ERREUR INIT LECTEUR "), QStringLiteral("BADGE"));
        m_station.journal().EcrireErreur(QStringLiteral("LecteurBadge"), QStringLiteral("ERREUR INIT LECTEUR BADGE"));
    }
    if (!parametres.EcranTactile && m_elements.initialiserLCD)
        m_elements.initialiserLCD();
    if (!m_station.MachineEnPanne)
        m_station.afficherAttente();
}

void Demarrage::activerFormulaire()
{
    const Parametres& parametres = m_station.parametres;
    BoucleService* boucle = m_elements.boucle;
    if (m_elements.ecran)
        m_elements.ecran->ChangerResolutionEcran();
    // During the start-up delay the loop is kept stopped so no tick runs while the wait lasts.
    if (parametres.TempoDemmarrage) {
        if (boucle)
            boucle->TimerLectureCarte()->stop();
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::PatientezSvp), QString());
        m_station.horloge().AttendreSecondes(SecondesTempoDemarrage);
    }
    // The service loop runs from here on, out of order or not: it reads the
    // stop request, checks the network and retries a missing database.
    if (boucle)
        boucle->TimerLectureCarte()->start();
    // A failed open does not abort start-up: the remaining activation is deferred until
    // reprendreBase succeeds.
    m_baseEnPanne = !ouvrirBase();
    // The network lamp starts from a first look at the link.
    if (m_elements.reseau)
        m_elements.reseau->VerifierConnexionReseau();
    // The rest of the activation needs the database.
    if (!m_baseEnPanne)
        terminerActivation();
}

bool Demarrage::ouvrirBase()
{
    // The station's pointer is cleared before m_base is replaced, so it never refers to the
    // previous base during the swap.
    m_station.setBase(nullptr);
    m_base = Base::ouvrir(m_station, QStringLiteral("Form_Activate"));
    m_station.setBase(m_base.get());
    return m_base->estOuverte();
}

// Runs once the database is open, either at start-up or when reprendreBase recovers it, because
// each step reads or writes the base.
void Demarrage::terminerActivation()
{
    const Parametres& parametres = m_station.parametres;
    MiseAJourSchema(m_station, *m_base).VerifVersionBase();
    if (parametres.TypeLecteurBadge == TypeLecteur::SaisieMatricule && m_elements.fenetre)
        m_elements.fenetre->activerClavierEcran(true);
    PortsSerie::RechercherPortLecteurBadge(m_station);
    QuotaTous(m_station).FixerQuotaTOUS();
    if (m_elements.format)
        m_elements.format->InitFormatBadge(m_station);
    if (m_elements.fenetre) {
        m_elements.fenetre->allumerLampe();
        m_elements.fenetre->donnerFocus();
    }
}

Demarrage::Issue Demarrage::initialiserAutomate()
{
    const Parametres& parametres = m_station.parametres;
    Automate* automate = m_elements.automate;
    // No controller is reported as grafcet error -1.
    if (!automate) {
        enPanne(QStringLiteral("Erreur Init Grafcet "), QStringLiteral("Init grafcet not ok"), erreurGrafcet(-1));
        return Issue::EnPanne;
    }
    // With SPS the controller is initialised with ParametreSps, otherwise with 0. Any non-zero
    // result is an error code for the log.
    const int init = automate->init_grafcet(parametres.SPS ? ParametreSps : 0);
    if (init != 0) {
        enPanne(QStringLiteral("Erreur Init Grafcet "), QStringLiteral("Init grafcet not ok"), erreurGrafcet(init));
        return Issue::EnPanne;
    }
    // SPS selects which of the two motor initialisations runs; the same one is used for the retry.
    const auto initMoteur = [&] { return parametres.SPS ? automate->InitMotor() : automate->InitMoteur(); };
    int moteur = initMoteur();
    // One retry after a pause; a second non-zero result puts the station out of order with that
    // code.
    if (moteur != 0) {
        m_station.AffichezMessage(true, QStringLiteral("2ème tentative "), QStringLiteral("en cours... "));
        m_station.horloge().AttendreSecondes(SecondesAvantSecondeTentative);
        moteur = initMoteur();
    }
    if (moteur != 0) {
        enPanne(QStringLiteral("Erreur Init moteur "), QStringLiteral("Init noteur not ok"), erreurGrafcet(moteur));
        return Issue::EnPanne;
    }
    // Recorded so reprendreBase can later bring the station into service without reinitialising
    // the motors.
    m_automatePret = true;
    if (parametres.SPS)
        fermerTrappes(*automate);
    // Checked after the motors so that a later database recovery finds the controller already
    // initialised.
    if (m_baseEnPanne) {
        // Without its database the station can serve nobody: out of order
        // (run state NON) until the service loop finds the database again.
        m_station.MachineEnPanne = true;
        m_station.AffichezMessage(true, QStringLiteral("Problème de base de donnée"), QStringLiteral("EN PANNE !"));
        m_station.journal().EcrireErreur(QStringLiteral("Main"), QStringLiteral("Problème de base de donnée"));
        ArretStation::EcrireRunning(m_station, false);
        return Issue::EnPanne;
    }
    if (m_lecteurEnPanne) {
        // Motors ready, but no badge can be read: the station stays out of order.
        m_station.AffichezMessage(true, QStringLiteral("ERREUR INIT LECTEUR "), QStringLiteral("BADGE"));
        return Issue::EnPanne;
    }
    enService();
    return Issue::EnService;
}

// A controller's hatch closes on command only: one a crash left open is
// closed before anybody is served.
void Demarrage::fermerTrappes(Automate& automate)
{
    const Parametres& parametres = m_station.parametres;
    // Bounded by both the configured count and the type list. For example, NbMachine 3 closes
    // machines 1 to 3, each with type TypeMachine[index-1].
    const int machines = qMin<int>(parametres.NbMachine, static_cast<int>(parametres.TypeMachine.size()));
    for (int indice = 1; indice <= machines; ++indice) {
        const int resultat = automate.CloseDoor(indice, 0, parametres.TypeMachine.at(indice - 1));
        // A hatch that fails to close is logged only; start-up continues.
        if (resultat != 0)
            m_station.journal().EcrireErreur(QStringLiteral("CloseDoor"),
                QStringLiteral("trappe de la machine %1 non refermée au démarrage : code %2").arg(indice).arg(resultat));
    }
}

// Keeps the opener for reprendreBase. A configuration error, a missing opener or a successful open
// return the incoming issue unchanged.
Demarrage::Issue Demarrage::verifierJournal(Issue issue, OuvertureJournal ouvrir)
{
    m_ouvrirJournal = std::move(ouvrir);
    QString erreur;
    if (issue == Issue::ErreurConfiguration || !m_ouvrirJournal || m_ouvrirJournal(erreur))
        return issue;
    m_journalEnPanne = true;
    enPanne(QStringLiteral("Journal livraisons "), QStringLiteral("Main"),
        QStringLiteral("hors service tant que le journal des livraisons ne s'ouvre pas : ") + erreur);
    return Issue::EnPanne;
}

// Returns false only when the database still cannot be opened. Otherwise the database and journal
// steps are done, and service resumes once both are up, the motors are ready and the reader has a
// driver.
bool Demarrage::reprendreBase()
{
    if (!m_baseEnPanne && !m_journalEnPanne)
        return true;
    if (m_baseEnPanne) {
        if (!ouvrirBase())
            return false;
        m_baseEnPanne = false;
        m_station.journal().EcrireErreur(QStringLiteral("Main"), QStringLiteral("Base de donnée de nouveau accessible"));
        terminerActivation();
    }
    // A journal still closed leaves the station out of order; it is tried again on the next call.
    if (!reprendreJournal())
        return true;
    // Database and journal are back, but service still needs initialised motors and a working
    // reader.
    if (!m_automatePret || m_lecteurEnPanne)
        return true;
    ArretStation::EcrireRunning(m_station, true);
    enService();
    return true;
}

// The reader is ready before the idle screen invites a badge.
void Demarrage::enService()
{
    if (m_source)
        m_source->preparer();
    m_station.MachineEnPanne = false;
    m_station.afficherAttente();
}

// True once the delivery journal is open (or never failed).
bool Demarrage::reprendreJournal()
{
    if (!m_journalEnPanne)
        return true;
    QString erreur;
    if (!m_ouvrirJournal(erreur))
        return false;
    m_journalEnPanne = false;
    m_station.journal().EcrireErreur(QStringLiteral("Main"), QStringLiteral("Journal des livraisons de nouveau accessible"));
    return true;
}

QString Demarrage::erreurGrafcet(int code)
{
    return QStringLiteral("erreur grafcet no: ") + QString::number(code);
}

void Demarrage::enPanne(const QString& ligne1, const QString& contexte, const QString& texte)
{
    // The out-of-order line always shows EN PANNE! on the second line, and the run state is set to
    // not running.
    m_station.MachineEnPanne = true;
    m_station.AffichezMessage(true, ligne1, QStringLiteral("EN PANNE !"));
    m_station.journal().EcrireErreur(contexte, texte);
    ArretStation::EcrireRunning(m_station, false);
}
