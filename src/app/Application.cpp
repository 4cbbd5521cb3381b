#include "app/Application.h"

#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "app/CommandeTestEmail.h"
#include "app/CommandesErp.h"
#include "app/SignauxArret.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/Diagnostic.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/JournalErreurs.h"
#include "core/LecteurParametres.h"
#include "core/MesureBlocages.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "cycle/InstanceUnique.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"
#include "demo/PanneauSimulateur.h"
#include "demo/PreparationDemo.h"
#include "integration/ClientCurl.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/ProvenanceBibliotheques.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

// Lets the window paint its idle screen before a capture.
constexpr int DelaiCaptureMs = 700;
// With --verbose, a GUI-thread stall this long is reported as it ends.
constexpr qint64 BlocageSignaleMs = 100;

struct Options
{
    QCommandLineOption dossier { QStringLiteral("dossier"),
        QStringLiteral("Station folder (automat.ini, MAINTEN.MDB, image...). Default: the program's folder."),
        QStringLiteral("DIR") };
    QCommandLineOption creerJournal { QStringLiteral("creer-journal"),
        QStringLiteral("Create an empty error log MAINTEN.MDB in the station folder and exit.") };
    QCommandLineOption testEmail { QStringLiteral("test-email"),
        QStringLiteral("Send the test mail with the station's [Email] settings, print the SMTP dialogue and exit.") };
    QCommandLineOption demo { QStringLiteral("demo"),
        QStringLiteral("Run the station on the demo station folder DIR, created first unless it already holds a station."),
        QStringLiteral("DIR") };
    QCommandLineOption lecteur { QStringLiteral("lecteur"),
        QStringLiteral("With --demo: the badge reader kind KIND (TypeLecteurBadge, default 1): %1.").arg(FabriqueLecteurBadge::liste()),
        QStringLiteral("KIND"), QStringLiteral("1") };
    QCommandLineOption bibliotheques { QStringLiteral("bibliotheques"),
        QStringLiteral("Folder of the device libraries (libgrafcet.so, libinpout.so...), which root alone may write, it and "
                       "every folder above it. Default: drivers/ beside the program (/usr/lib/vovizude/drivers once installed)."),
        QStringLiteral("DIR") };
    QCommandLineOption tactile { QStringLiteral("tactile"),
        QStringLiteral("With --demo: run the demo as a touch-screen station (product list with pictures, fault manual).") };
    QCommandLineOption fenetre { QStringLiteral("fenetre"),
        QStringLiteral("Show the station in an 800x600 window instead of full screen.") };
    QCommandLineOption verbeux { QStringLiteral("verbose"),
        QStringLiteral("Print the diagnostics of every subsystem on standard error (also QT_LOGGING_RULES=\"vovizude.*=true\").") };
    QCommandLineOption capture { QStringLiteral("capture"), QStringLiteral("Save a picture of the window to FILE and exit."),
        QStringLiteral("FILE") };
    QCommandLineOption exporter { QStringLiteral("exporter"),
        QStringLiteral("Run the consumption export configured in automat.ini (and its FTP upload), then exit.") };
    QCommandLineOption importer { QStringLiteral("importer"),
        QStringLiteral("Import the employees of the workbook FILE (.xls or .xlsx, sheet \"Rapport 1\"), then exit."),
        QStringLiteral("FILE") };
    QCommandLineOption importerErp { QStringLiteral("importer-erp"),
        QStringLiteral("Import the employees of the ERP table misc.EPI_Salaries, then exit.") };
    QCommandLineOption renvoyerIDoc { QStringLiteral("renvoyer-idoc"),
        QStringLiteral("Post again the IDoc documents SAP did not take (ExportSAP/NonEnvoyes), then exit.") };
    QCommandLineOption etatNuit { QStringLiteral("etat-nuit"),
        QStringLiteral("Print the record of the daily jobs (EtatNuit.ini: done, failed and why, attempts), then exit.") };
    // Handled by Qt itself when a window is shown; accepted here so that the
    // options without a window take it too.
    QCommandLineOption plateforme { QStringLiteral("platform"), QStringLiteral("Qt platform plugin."),
        QStringLiteral("NAME") };

    Options()
    {
        capture.setFlags(QCommandLineOption::HiddenFromHelp);
        plateforme.setFlags(QCommandLineOption::HiddenFromHelp);
    }

    void declarer(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(QStringLiteral("Station of an automatic PPE vending cabinet."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({ dossier, creerJournal, testEmail, demo, lecteur, tactile, fenetre, verbeux, capture, plateforme,
            exporter, importer, importerErp, renvoyerIDoc, etatNuit, bibliotheques });
    }

    void appliquer(const QCommandLineParser& parser) const
    {
        if (parser.isSet(verbeux))
            Diagnostic::toutAfficher();
    }
};

void erreur(const QString& texte)
{
    std::fprintf(stderr, "vovizude: %s\n", qPrintable(texte));
}

// Help, version, the log creation, the test mail and the ERP jobs need no
// display: they must work on a machine without one.
bool sansFenetre(int argc, char* argv[])
{
    static const char* const options[] = { "-h", "--help", "--help-all", "-v", "--version", "--creer-journal", "--test-email",
        "--exporter", "--importer", "--importer-erp", "--renvoyer-idoc", "--etat-nuit" };
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            const size_t n = std::strlen(option);
            if (std::strncmp(argv[i], option, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
                return true;
        }
    }
    return false;
}

void initialiserApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("vovizude"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Application::Version));
}

QString dossierStation(const QCommandLineParser& parser, const Options& options)
{
    if (parser.isSet(options.demo))
        return parser.value(options.demo);
    if (parser.isSet(options.dossier))
        return parser.value(options.dossier);
    return QCoreApplication::applicationDirPath();
}

// An installed program keeps the simulators in simulateurs/ beside it, away
// from the drivers; a build has them next to the program.
QString dossierSimulateurs()
{
    const QDir programme(QCoreApplication::applicationDirPath());
    const QString simulateurs = programme.filePath(QStringLiteral("simulateurs"));
    return QFileInfo(simulateurs).isDir() ? simulateurs : programme.path();
}

// Where the station loads its device libraries from. The demo drives the
// simulators it copies into its own folder, which belongs to whoever runs
// it; a station loads only what root alone could have put there.
void choisirBibliotheques(const QCommandLineParser& parser, const Options& options)
{
    if (parser.isSet(options.demo)) {
        ProvenanceBibliotheques::accepterDossiersModifiables(true);
        return;
    }
    const QString dossier = parser.isSet(options.bibliotheques)
        ? parser.value(options.bibliotheques)
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("drivers"));
    ProvenanceBibliotheques::definirDossier(QDir(dossier).absolutePath());
    qCInfo(diagApp).noquote() << "device libraries from" << QDir(dossier).absolutePath();
}

int creerJournal(const QString& dossier)
{
    const JournalErreurs journal(FnVeradav::CheminAvecBackslash(QDir(dossier).absolutePath()));
    if (!QDir(dossier).exists() || !journal.creer()) {
        erreur(QStringLiteral("cannot create the error log %1 in %2").arg(QLatin1String(JournalErreurs::NomFichier), dossier));
        return 1;
    }
    qCInfo(diagApp).noquote() << "error log created in" << dossier;
    return 0;
}

int executerSansFenetre(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    initialiserApplication();
    QCommandLineParser parser;
    const Options options;
    options.declarer(parser);
    parser.process(application);
    options.appliquer(parser);
    const QString dossier = dossierStation(parser, options);
    if (parser.isSet(options.creerJournal))
        return creerJournal(dossier);
    if (!QDir(dossier).exists()) {
        erreur(QStringLiteral("no station folder %1").arg(dossier));
        return 1;
    }
    if (parser.isSet(options.testEmail))
        return CommandeTestEmail::executer(dossier);
    if (parser.isSet(options.exporter))
        return CommandesErp::executer(dossier, CommandesErp::Commande::Exporter);
    if (parser.isSet(options.importer))
        return CommandesErp::executer(dossier, CommandesErp::Commande::ImporterClasseur, parser.value(options.importer));
    if (parser.isSet(options.importerErp))
        return CommandesErp::executer(dossier, CommandesErp::Commande::ImporterErp);
    if (parser.isSet(options.etatNuit))
        return CommandesErp::executer(dossier, CommandesErp::Commande::EtatNuit);
    return CommandesErp::executer(dossier, CommandesErp::Commande::RenvoyerIDoc);
}

// --verbose: the stall meter on the GUI thread, each long stall as it
// ends, the longest one at exit.
std::unique_ptr<MesureBlocages> mesurerBlocages(bool verbeux)
{
    if (!verbeux)
        return nullptr;
    auto mesure = std::make_unique<MesureBlocages>();
    mesure->setSeuilSignalementMs(BlocageSignaleMs);
    QObject::connect(mesure.get(), &MesureBlocages::blocageSignale, mesure.get(),
        [](qint64 dureeMs) { qCInfo(diagApp) << "GUI thread stalled for" << dureeMs << "ms"; });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, mesure.get(), [mesure = mesure.get()] {
        qCInfo(diagApp) << "longest GUI thread stall:" << mesure->plusLongBlocageMs() << "ms";
    });
    return mesure;
}

void planifierCapture(FrmPrincipal& fenetre, const QString& fichier)
{
    QTimer::singleShot(DelaiCaptureMs, &fenetre, [&fenetre, fichier] {
        const bool enregistre = fenetre.grab().save(fichier);
        if (!enregistre)
            erreur(QStringLiteral("cannot save the picture %1").arg(fichier));
        QCoreApplication::exit(enregistre ? 0 : 1);
    });
}

int executerStation(QApplication& application, const QString& dossier, const QCommandLineParser& parser, const Options& options)
{
    // Before anything else is opened: a second station on the same folder ends at once, silently.
    InstanceUnique instance(dossier);
    if (!instance.acquerir())
        return 0;

    // The demo's badge reader is driven by the simulator panel.
    std::unique_ptr<LecteurDemo> lecteurDemo;
    if (parser.isSet(options.demo)) {
        const FabriqueLecteurBadge::Genre* genre = LecteurDemo::genreDemande(parser.value(options.lecteur));
        if (!genre) {
            erreur(QStringLiteral("--lecteur takes a reader kind: %1").arg(FabriqueLecteurBadge::liste()));
            return 1;
        }
        lecteurDemo = std::make_unique<LecteurDemo>(static_cast<TypeLecteur>(genre->numero));
        QString raison;
        if (!PreparationDemo::preparer(dossier, dossierSimulateurs(), *lecteurDemo, raison,
                parser.isSet(options.tactile))) {
            erreur(raison);
            return 1;
        }
    }

    const std::unique_ptr<MesureBlocages> mesure = mesurerBlocages(parser.isSet(options.verbeux));
    choisirBibliotheques(parser, options);

    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    // The window is laid out for the kind of cabinet (keypad or touch
    // screen); the start-up reads the settings again as its own step.
    station.parametres = LecteurParametres::lire(FnVeradav::CheminExistant(station.cheminIni()), &station.journal());
    Ecran ecran(station.journal());
    ArretStation arret(station, ecran, [](int code) { QCoreApplication::exit(code); });
    Clavier clavier(station);
    ActionsStation actions(station, arret);
    clavier.setActions(&actions);
    FrmPrincipal fenetre(station, clavier);
    fenetre.setPleinEcran(!parser.isSet(options.fenetre) && !lecteurDemo);
    actions.setFenetre(&fenetre);

    std::unique_ptr<PanneauSimulateur> panneau;
    if (lecteurDemo) {
        panneau = std::make_unique<PanneauSimulateur>(station.dossier(), *lecteurDemo, PreparationDemo::badges(lecteurDemo->type()));
        // Beside the station's 800x600 window, for screens without a window manager.
        panneau->move(fenetre.x() + 810, fenetre.y());
        panneau->show();
    }
    if (parser.isSet(options.capture))
        planifierCapture(fenetre, parser.value(options.capture));

    // Every way out of a running station is the same orderly end.
    SignauxArret signaux;
    QObject::connect(&signaux, &SignauxArret::arretDemande, &fenetre, [&arret] { arret.demander(false); });
    QObject::connect(&fenetre, &FrmPrincipal::fermetureDemandee, &fenetre, [&arret] { arret.demander(false); });

    // The start-up runs inside the event loop, so that a stop asked for
    // during its waits (exit key, signal, stop request) ends it in order.
    AssemblageStation assemblage(station, fenetre, arret, actions, ecran);
    QTimer::singleShot(0, &fenetre, [&] {
        if (assemblage.demarrer() == Demarrage::Issue::ErreurConfiguration) {
            QCoreApplication::exit(1);
            return;
        }
        if (lecteurDemo)
            PreparationDemo::attribuerBadges(station, lecteurDemo->type());
        if (panneau)
            panneau->suivreRemplissage(station);
        fenetre.donnerFocus();
    });
    return application.exec();
}

int executerAvecFenetre(int argc, char* argv[])
{
    QApplication application(argc, argv);
    initialiserApplication();
    QCommandLineParser parser;
    const Options options;
    options.declarer(parser);
    parser.process(application);
    options.appliquer(parser);

    if (parser.isSet(options.demo) && parser.isSet(options.dossier)) {
        erreur(QStringLiteral("--demo and --dossier both name the station folder: give only one"));
        return 1;
    }
    if (parser.isSet(options.demo) && parser.isSet(options.bibliotheques)) {
        erreur(QStringLiteral("--bibliotheques does not go with --demo, which drives the simulators of its own folder"));
        return 1;
    }
    const QString dossier = dossierStation(parser, options);
    // A demo folder is made once; later runs keep what the demo user changed.
    if (parser.isSet(options.demo) && !FnVeradav::FichierExiste(dossier, QStringLiteral("automat.ini"))) {
        QString raison;
        if (!DonneesDemo::creerDossier(dossier, &raison)) {
            erreur(QStringLiteral("cannot create the demo station folder %1: %2").arg(dossier, raison));
            return 1;
        }
    }
    if (!QDir(dossier).exists()) {
        erreur(QStringLiteral("no station folder %1").arg(dossier));
        return 1;
    }
    return executerStation(application, dossier, parser, options);
}

} // namespace

int Application::executer(int argc, char* argv[])
{
    // The database, its backups, the exports, the IDoc documents and the
    // logs name employees: files 0640 and folders 0750 at most, whatever
    // umask the station was started with (a stricter one is kept).
    ::umask(::umask(0) | S_IWGRP | S_IRWXO);
    // libcurl's process-wide state, before any thread can transfer.
    ClientCurl::initialiser();
    if (sansFenetre(argc, argv))
        return executerSansFenetre(argc, argv);
    return executerAvecFenetre(argc, argv);
}
