#include "app/Application.h"

#include "app/ActionsStation.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/JournalErreurs.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "data/DonneesDemo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int LecteurSaisieMatricule = 4;
constexpr int MessageSaisieCode = 5;
// Lets the window paint its idle screen before a capture.
constexpr int DelaiCaptureMs = 700;

struct Options
{
    QCommandLineOption dossier { QStringLiteral("dossier"),
        QStringLiteral("Station folder (automat.ini, MAINTEN.MDB, image...). Default: the program's folder."),
        QStringLiteral("DIR") };
    QCommandLineOption creerJournal { QStringLiteral("creer-journal"),
        QStringLiteral("Create an empty error log MAINTEN.MDB in the station folder and exit.") };
    QCommandLineOption demo { QStringLiteral("demo"),
        QStringLiteral("Run the station on the demo station folder DIR, created first unless it already holds a station."),
        QStringLiteral("DIR") };
    QCommandLineOption fenetre { QStringLiteral("fenetre"),
        QStringLiteral("Show the station in an 800x600 window instead of full screen.") };
    QCommandLineOption capture { QStringLiteral("capture"), QStringLiteral("Save a picture of the window to FILE and exit."),
        QStringLiteral("FILE") };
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
        parser.addOptions({ dossier, creerJournal, demo, fenetre, capture, plateforme });
    }
};

void erreur(const QString& texte)
{
    std::fprintf(stderr, "vovizude: %s\n", qPrintable(texte));
}

// Help, version and the log creation need no display: they must work on a
// machine without one.
bool sansFenetre(int argc, char* argv[])
{
    static const char* const options[] = { "-h", "--help", "--help-all", "-v", "--version", "--creer-journal" };
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0)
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

int creerJournal(const QString& dossier)
{
    const JournalErreurs journal(FnVeradav::CheminAvecBackslash(QDir(dossier).absolutePath()));
    if (!QDir(dossier).exists() || !journal.creer()) {
        erreur(QStringLiteral("cannot create the error log %1 in %2").arg(QLatin1String(JournalErreurs::NomFichier), dossier));
        return 1;
    }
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
    return creerJournal(dossierStation(parser, options));
}

int executerStation(QApplication& application, const QString& dossier, const QCommandLineParser& parser, const Options& options)
{
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    station.parametres = LecteurParametres::lire(FnVeradav::CheminExistant(station.cheminIni()), &station.journal());
    station.ChaineConnexion = LecteurParametres::ChaineConnexion(station.parametres);
    station.catalogue.ChargerMessages(station.parametres.Langue);
    if (station.parametres.TypeLecteurBadge == LecteurSaisieMatricule)
        station.catalogue.setMessageAttente(station.catalogue.message(MessageSaisieCode));

    Ecran ecran(station.journal());
    ArretStation arret(station, ecran, [](int code) { QCoreApplication::exit(code); });
    Clavier clavier(station);
    ActionsStation actions(station, arret);
    clavier.setActions(&actions);
    FrmPrincipal fenetre(station, clavier);
    actions.setFenetre(&fenetre);

    if (parser.isSet(options.fenetre))
        fenetre.show();
    else
        fenetre.montrer();
    fenetre.donnerFocus();
    fenetre.demarrerAttente();

    if (parser.isSet(options.capture)) {
        const QString fichier = parser.value(options.capture);
        QTimer::singleShot(DelaiCaptureMs, &fenetre, [&fenetre, fichier] {
            const bool enregistre = fenetre.grab().save(fichier);
            if (!enregistre)
                erreur(QStringLiteral("cannot save the picture %1").arg(fichier));
            QCoreApplication::exit(enregistre ? 0 : 1);
        });
    }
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

    if (parser.isSet(options.demo) && parser.isSet(options.dossier)) {
        erreur(QStringLiteral("--demo and --dossier both name the station folder: give only one"));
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
    if (sansFenetre(argc, argv))
        return executerSansFenetre(argc, argv);
    return executerAvecFenetre(argc, argv);
}
