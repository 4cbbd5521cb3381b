/*
 * Runs the back office from the command line. It finds the station folder, checks that it holds
 * automat.ini and starts the password library. It then reads the station's settings, opens its
 * database and prepares the back office's tables. With --creer-administrateur it creates one
 * account and exits. Otherwise it loads or makes the TLS certificate, registers every page on the
 * HTTPS server, listens, and runs the Qt event loop until SIGTERM or SIGINT. Each step returns 1
 * on failure after printing the reason to standard error.
 */
#include "gestion/ApplicationGestion.h"

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "gestion/CertificatServeur.h"
#include "gestion/ContexteGestion.h"
#include "gestion/MotDePasse.h"
#include "gestion/PageAccueil.h"
#include "gestion/PageArmoires.h"
#include "gestion/PageArticles.h"
#include "gestion/PageComptes.h"
#include "gestion/PageConsommation.h"
#include "gestion/PageMouvements.h"
#include "gestion/PageProfils.h"
#include "gestion/PageFamillesTailles.h"
#include "gestion/PageImportSalaries.h"
#include "gestion/PageSalaries.h"
#include "gestion/ParametresGestion.h"
#include "gestion/ServeurGestion.h"
#include "gestion/TablesGestion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace ApplicationGestion {

namespace {

// The demo's first account, written in the README.
const QString CompteDemo = QStringLiteral("admin");
const QString MotDePasseDemo = QStringLiteral("vovizude-demo");

void dire(const QString& texte)
{
    QTextStream(stdout) << texte << Qt::endl;
}

// Errors go to standard error with the program's name in front. Normal messages go to standard
// output through dire.
void erreur(const QString& texte)
{
    QTextStream(stderr) << "vovizude-gestion: " << texte << Qt::endl;
}

// One line of standard input; on a terminal, asked without echo.
QString lireLigne(const QString& invite)
{
    // Only a terminal gets the prompt and has echo turned off. Piped input is read silently, so a
    // script can feed the password.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios avant {};
    if (terminal) {
        QTextStream(stderr) << invite << Qt::flush;
        ::tcgetattr(STDIN_FILENO, &avant);
        termios sansEcho = avant;
        // Clearing ECHO hides the typed characters. TCSAFLUSH also drops any input typed before
        // the prompt.
        sansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sansEcho);
    }
    QTextStream entree(stdin);
    const QString ligne = entree.readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &avant);
        QTextStream sortie(stderr);
        sortie << Qt::endl;
    }
    return ligne;
}

// The password of a new account: twice on a terminal, once from a pipe.
bool lireMotDePasse(QString& motDePasse)
{
    motDePasse = lireLigne(QStringLiteral("Mot de passe : "));
    // A pipe has nobody to retype the password, so one read is accepted as is.
    if (::isatty(STDIN_FILENO) == 0)
        return true;
    if (lireLigne(QStringLiteral("Mot de passe (encore) : ")) == motDePasse)
        return true;
    erreur(QStringLiteral("the two passwords differ"));
    return false;
}

int creerAdministrateur(ContexteGestion& contexte, const QString& nom)
{
    QString motDePasse;
    if (!lireMotDePasse(motDePasse))
        return 1;
    QString raison;
    if (!contexte.comptes.creer(nom, motDePasse, Role::Administrateur, raison)) {
        erreur(raison);
        return 1;
    }
    // The audit names the command line as the actor, since no web session exists here.
    contexte.audit.noter(QStringLiteral("(ligne de commande)"), QStringLiteral("compte créé"),
        QStringLiteral("CompteGestion ") + nom.trimmed(), QString(), QStringLiteral("Role=administrateur"));
    dire(QStringLiteral("Administrator account %1 created.").arg(nom.trimmed()));
    return 0;
}

// SIGTERM and SIGINT end the event loop: an orderly stop.
void arreterSurSignal(QCoreApplication& application)
{
    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGTERM);
    sigaddset(&signaux, SIGINT);
    ::sigprocmask(SIG_BLOCK, &signaux, nullptr);
    const int fd = ::signalfd(-1, &signaux, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return;
    auto* notificateur = new QSocketNotifier(fd, QSocketNotifier::Read, &application);
    QObject::connect(notificateur, &QSocketNotifier::activated, &application, [fd] {
        signalfd_siginfo info {};
        // Reads every pending record, so the notifier does not fire again for signals already
        // seen. The descriptor is non-blocking, so the loop ends once the queue is empty.
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // exec then returns, and executer's server, context and database are destroyed in order.
        QCoreApplication::quit();
    });
}

QString dossierStation(const QCommandLineParser& options)
{
    // --demo takes precedence over --dossier. With neither, the folder holding the executable is
    // used.
    if (options.isSet(QStringLiteral("demo")))
        return options.value(QStringLiteral("demo"));
    if (options.isSet(QStringLiteral("dossier")))
        return options.value(QStringLiteral("dossier"));
    return QCoreApplication::applicationDirPath();
}

void creerCompteDemo(ContexteGestion& contexte)
{
    // The demo account is made only while no account exists, so restarting the demo keeps accounts
    // already created.
    if (contexte.comptes.nombre() != 0)
        return;
    QString raison;
    if (contexte.comptes.creer(CompteDemo, MotDePasseDemo, Role::Administrateur, raison))
        dire(QStringLiteral("Demo account: %1 / %2").arg(CompteDemo, MotDePasseDemo));
    else
        erreur(raison);
}

} // namespace

int executer(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vovizude-gestion"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOVIZUDE_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The back office of the vovizude stations, over HTTPS."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOptions({
        { QStringLiteral("dossier"), QStringLiteral("The station folder (its automat.ini names the database)."),
            QStringLiteral("DOSSIER") },
        { QStringLiteral("demo"), QStringLiteral("Serve the demo folder made by vovizude --demo, on localhost."),
            QStringLiteral("DOSSIER") },
        { QStringLiteral("creer-administrateur"),
            QStringLiteral("Create an administrator account (password read from the terminal) and exit."), QStringLiteral("NOM") },
        { QStringLiteral("port"), QStringLiteral("Listen on this port instead of [Gestion] Port."), QStringLiteral("PORT") },
    });
    options.process(application);

    // A relative folder is made absolute. The result is joined directly with file names such as
    // automat.ini.
    const QString dossier = FnVeradav::CheminAvecBackslash(QDir(dossierStation(options)).absolutePath());
    const bool demo = options.isSet(QStringLiteral("demo"));
    if (!QFile::exists(dossier + QStringLiteral("automat.ini"))) {
        erreur(demo ? QStringLiteral("no demo folder %1: make it first with vovizude --demo %1").arg(dossier)
                    : QStringLiteral("no automat.ini in the station folder %1").arg(dossier));
        return 1;
    }
    // The password library must be ready before any account is created or any login is checked.
    if (!MotDePasse::initialiser()) {
        erreur(QStringLiteral("libsodium cannot start"));
        return 1;
    }
    // Before any thread starts (the database watchdog), so that every thread blocks them.
    if (!options.isSet(QStringLiteral("creer-administrateur")))
        arreterSurSignal(application);
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    // The settings must be read before the connection string is built from them, and both before
    // the database is opened.
    station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
    station.ChaineConnexion = LecteurParametres::ChaineConnexion(station.parametres);
    const std::unique_ptr<Base> base = Base::ouvrir(station, QStringLiteral("Gestion"));
    QString raison;
    if (!base->estOuverte()) {
        erreur(QStringLiteral("cannot open the station's database: %1").arg(base->erreurOuverture().text()));
        return 1;
    }
    if (!TablesGestion::preparer(*base, raison)) {
        erreur(QStringLiteral("cannot create the back office's tables: %1").arg(raison));
        return 1;
    }
    const ParametresGestion parametres = ParametresGestion::lire(station.cheminIni(), &station.journal());
    // The inactivity delay is set in minutes and passed in seconds, computed in qint64. For
    // example, 30 minutes gives 1800.
    ContexteGestion contexte(*base, horloge, qint64 { parametres.inactiviteMinutes } * 60);
    // Account creation exits here, before the certificate and the server, so it needs neither
    // openssl nor a free port.
    if (options.isSet(QStringLiteral("creer-administrateur")))
        return creerAdministrateur(contexte, options.value(QStringLiteral("creer-administrateur")));
    // Outside the demo, an empty account list only prints a hint, and the server starts anyway.
    if (demo)
        creerCompteDemo(contexte);
    else if (contexte.comptes.nombre() == 0)
        erreur(QStringLiteral("no account yet: create one with --dossier %1 --creer-administrateur NOM").arg(dossier));

    CertificatServeur certificat;
    if (!certificat.charger(dossier, parametres.certificat, parametres.cle, raison)) {
        erreur(raison);
        return 1;
    }
    if (certificat.cree())
        dire(QStringLiteral("Self-signed certificate made: %1%2").arg(dossier, QLatin1String(CertificatServeur::FichierCertificat)));
    // The fingerprint is printed on every start, so clients can check a self-signed certificate
    // against it.
    dire(QStringLiteral("Certificate SHA-256 fingerprint: %1").arg(certificat.empreinte()));

    ServeurGestion serveur(contexte);
    serveur.ajouterPage(std::make_unique<PageAccueil>(contexte, dossier));
    serveur.ajouterPage(std::make_unique<PageSalaries>(contexte));
    serveur.ajouterPage(std::make_unique<PageImportSalaries>(contexte, dossier,
        QCoreApplication::applicationDirPath() + QStringLiteral("/vovizude")));
    serveur.ajouterPage(std::make_unique<PageProfils>(contexte));
    serveur.ajouterPage(std::make_unique<PageConsommation>(contexte));
    serveur.ajouterPage(std::make_unique<PageArticles>(contexte));
    serveur.ajouterPage(std::make_unique<PageFamillesTailles>(contexte));
    serveur.ajouterPage(std::make_unique<PageArmoires>(contexte));
    serveur.ajouterPage(std::make_unique<PageMouvements>(contexte));
    serveur.ajouterPage(std::make_unique<PageComptes>(contexte));
    // --port overrides [Gestion] Port. A non-numeric value reads as 0, and the cast to quint16
    // truncates values above 65535.
    const quint16 portDemande = options.isSet(QStringLiteral("port"))
        ? static_cast<quint16>(options.value(QStringLiteral("port")).toUInt())
        : parametres.port;
    // The demo listens on loopback only. Otherwise the configured address is used, or every
    // interface when it is blank.
    const QHostAddress adresse = demo  ? QHostAddress(QHostAddress::LocalHost)
        : parametres.adresse.isEmpty() ? QHostAddress(QHostAddress::Any)
                                       : QHostAddress(parametres.adresse);
    const quint16 port = serveur.ecouter(adresse, portDemande, certificat.configuration());
    // ecouter returns 0 when it cannot listen. Any other value is the bound port printed below.
    if (port == 0) {
        erreur(QStringLiteral("cannot listen on %1 port %2").arg(adresse.toString()).arg(portDemande));
        return 1;
    }
    dire(QStringLiteral("Serving https://%1:%2/")
             .arg(demo ? QStringLiteral("localhost") : adresse.toString())
             .arg(port));
    return QCoreApplication::exec();
}

} // namespace ApplicationGestion
