/*
 * Drives the station start-up sequence against the scenario fakes and checks which issue Main
 * returns: in service, out of order or configuration error. Demarreur wires a Demarrage to the
 * scenario's display, loop, format, network, automaton and badge reader, and adds a spy window.
 * Each test then reads back the simulated clock, the display lines, the automaton call log, the
 * error journal and the Running key of RUNAUTO.INI. Failures are provoked through simulateur.ini,
 * INI sections, test libraries, or a directory put where a file is expected. Recovery is checked
 * by advancing the simulated clock so the service loop retries.
 */
#include "support/ScenarioStation.h"

#include "core/FnVeradav.h"
#include "cycle/Demarrage.h"
#include "cycle/FenetreStation.h"
#include "cycle/InstanceUnique.h"
#include "peripherals/abi/inpout.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// Spy window that counts montrer calls, keeps the last text for each status index, and records the
// keyboard and lamp state, so tests can check what start-up showed without a display; donnerFocus
// is ignored.
class FenetreEspion : public FenetreStation
{
public:
    void montrer() override { ++montree; }
    void afficherStatut(int index, const QString& texte) override { statuts[index] = texte; }
    void activerClavierEcran(bool actif) override { clavierActif = actif; }
    void allumerLampe() override { lampe = true; }
    void donnerFocus() override {}

    int montree = 0;
    QMap<int, QString> statuts;
    bool clavierActif = false;
    bool lampe = false;
};

struct Demarreur
{
    // With avecAutomate the scenario's simulated automaton is loaded; without it, a real
    // AutomateGrafcet on the station is stored in the scenario, so tests that install or omit a
    // library go through the real loading path.
    explicit Demarreur(ScenarioStation& s, bool avecAutomate = true)
        : scenario(s)
    {
        if (avecAutomate)
            automate = &s.chargerAutomate();
        else
            automate = (s.automate = std::make_unique<AutomateGrafcet>(s.station)).get();
        s.demarrerBoucle();
        // The card-reading timer is stopped here so that only Main can start it again; tests check
        // isActive afterwards to see whether start-up reached the service loop.
        s.boucle->TimerLectureCarte()->stop();
        Demarrage::Elements elements;
        elements.fenetre = &fenetre;
        elements.ecran = &s.ecranBureau;
        elements.boucle = s.boucle.get();
        elements.format = &s.format;
        elements.reseau = &s.reseau;
        elements.automate = automate;
        // Every reader type maps to the scenario's fake reader, so TypeLecteurBadge in the INI
        // changes the behaviour but never the device.
        elements.lecteurBadge = [&s](TypeLecteur) { return &s.lecteur; };
        demarrage = std::make_unique<Demarrage>(s.station, elements);
    }

    // Reads Running from the Application section of RUNAUTO.INI; the default absent tells a
    // start-up that never wrote the key apart from one that wrote NON.
    QString running() const
    {
        return FnVeradav::LireIniString(scenario.station.chemin(QStringLiteral("RUNAUTO.INI")), QStringLiteral("Application"),
            QStringLiteral("Running"), QStringLiteral("absent"));
    }

    ScenarioStation& scenario;
    Automate* automate = nullptr;
    FenetreEspion fenetre;
    std::unique_ptr<Demarrage> demarrage;
};

} // namespace

class TestDemarrage : public QObject
{
    Q_OBJECT

private slots:
    void moteurQuiEchoueUneFoisPuisReussit()
    {
        ScenarioStation s;
        // InitMoteur returns 5 on its first call only, so Main must retry the motor initialisation
        // and succeed on the second try.
        QVERIFY(s.dossier.ecrireTexte(QStringLiteral("simulateur.ini"), QStringLiteral("[EchecsUneFois]\nInitMoteur=5\n")));
        Demarreur d(s);
        const QDateTime debut = s.horloge.maintenant();

        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);

        // The retry waits on the simulated clock, and at least 60 simulated seconds pass between
        // the failed attempt and the successful one.
        QVERIFY(debut.secsTo(s.horloge.maintenant()) >= 60);
        QVERIFY(s.ecran.aAffiche(QStringLiteral("2ème tentative "), QStringLiteral("en cours... ")));
        QVERIFY(!s.station.MachineEnPanne);
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.MessageAttente());
        // There are exactly two motor calls, the failing one and the retry, and none after the
        // success.
        QCOMPARE(s.appelsAutomate().filter(QStringLiteral("InitMoteur")),
            (QStringList { QStringLiteral("InitMoteur() = 5"), QStringLiteral("InitMoteur() = 0") }));
        QCOMPARE(d.running(), QStringLiteral("OUI"));
        QVERIFY(s.boucle->TimerLectureCarte()->isActive());
        QVERIFY(d.fenetre.lampe);
        QCOMPARE(s.indicateur.etats, QList<bool> { true });
        QCOMPARE(d.fenetre.montree, 1);
        QVERIFY(d.fenetre.statuts.value(0).endsWith(QStringLiteral("  - Base: 011")));
        QVERIFY(!d.fenetre.statuts.contains(1));
        QVERIFY(s.dossier.existe(QStringLiteral("Model.ini")));
    }

    // The unlimited profile is the site's "ILLIMIT..." profile, whatever its
    // number and whatever TOUS says; one is added when the site has none.
    void profilIllimite_data()
    {
        QTest::addColumn<QString>("profils");
        QTest::addColumn<int>("attendu");
        // Both 'ILLIMITÉ' and 'Illimité bis' start with ILLIMIT once upper-cased, and the row
        // expects 7, not 9. With profiles 3 and 5 the added profile gets 6, and on an empty table
        // it gets 1.
        QTest::newRow("profil du site") << "(3, 'Opérateur'), (7, 'ILLIMITÉ'), (9, 'Illimité bis')" << 7;
        QTest::newRow("aucun: ajoute apres le dernier") << "(3, 'Opérateur'), (5, 'Visiteur')" << 6;
        QTest::newRow("table vide") << "" << 1;
    }

    void profilIllimite()
    {
        QFETCH(QString, profils);
        QFETCH(int, attendu);
        // TOUS=83 matches none of the rows, which shows the unlimited profile is not taken from
        // TOUS.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Profile"), QStringLiteral("TOUS=83\n")));
        if (!profils.isEmpty())
            QVERIFY(s.executer(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES ") + profils));
        Demarreur d(s);
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);
        QCOMPARE(s.station.ProfilIllimite, attendu);
        // left(7) and toUpper let the check accept accented and suffixed names alike; for example,
        // 'ILLIMITÉ' gives ILLIMIT.
        QCOMPARE(s.valeur(QStringLiteral("SELECT Profile FROM ProfileQuota WHERE NoQuota = ?"), { attendu }).toString().left(7).toUpper(),
            QStringLiteral("ILLIMIT"));
    }

    void automateEnPanne_data()
    {
        QTest::addColumn<QString>("simulateur");
        // The simulator, nothing, or a faulty library of the tests.
        QTest::addColumn<QString>("bibliotheque");
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("journal");

        const QString simulee = QStringLiteral("simulateur");
        // [Echecs] fails every call, unlike [EchecsUneFois], so the retry fails too and the
        // station stays out of order.
        QTest::newRow("moteur deux fois") << "[Echecs]\nInitMoteur=7\n"
                                          << simulee << "Erreur Init moteur "
                                          << "Init noteur not ok: erreur grafcet no: 7";
        QTest::newRow("init_grafcet") << "[Echecs]\ninit_grafcet=3\n"
                                      << simulee << "Erreur Init Grafcet "
                                      << "Init grafcet not ok: erreur grafcet no: 3";
        // With no library installed and the real loader, init_grafcet is reported as error -1.
        QTest::newRow("bibliotheque absente") << "" << QString() << "Erreur Init Grafcet "
                                              << "Init grafcet not ok: erreur grafcet no: -1";
        // The refusal names the library of the station folder ({dossier}) and both versions.
        QTest::newRow("bibliotheque d'une autre version")
            << ""
            << "libinpout_version_suivante.so"
            << "Erreur Init Grafcet "
            << QStringLiteral("grafcet: Version d'interface %1 de {dossier}libgrafcet.so, attendue %2: bibliothèque refusée")
                   .arg(INPOUT_ABI_VERSION + 1)
                   .arg(GRAFCET_ABI_VERSION);
        QTest::newRow("bibliotheque sans version")
            << ""
            << "libinpout_sans_version.so"
            << "Erreur Init Grafcet "
            << QStringLiteral("grafcet: Version d'interface absente de {dossier}libgrafcet.so (vovizude_version_abi), "
                              "attendue %1: bibliothèque refusée")
                   .arg(GRAFCET_ABI_VERSION);
    }

    void automateEnPanne()
    {
        QFETCH(QString, simulateur);
        QFETCH(QString, bibliotheque);
        QFETCH(QString, ligne1);
        QFETCH(QString, journal);
        ScenarioStation s;
        if (!simulateur.isEmpty())
            QVERIFY(s.dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateur));
        // The word simulateur selects the simulated automaton; any other non-empty name is copied
        // into the station folder under the library name AutomateGrafcet loads.
        if (!bibliotheque.isEmpty() && bibliotheque != QLatin1String("simulateur"))
            QVERIFY(installerBibliothequeDeTest(s.dossier, bibliotheque, QLatin1String(AutomateGrafcet::NomFichier)));
        // The expected journal line contains the station folder, which is only known once the
        // scenario exists.
        journal.replace(QLatin1String("{dossier}"), s.dossier.dossier());
        Demarreur d(s, bibliotheque == QLatin1String("simulateur"));

        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnPanne);
        QVERIFY(s.station.MachineEnPanne);
        QCOMPARE(s.afficheur.ligne1(), ligne1);
        QCOMPARE(s.afficheur.ligne2(), QStringLiteral("EN PANNE !"));
        // On failure the message lists the whole journal, to show what was logged instead.
        QVERIFY2(s.lignesJournal().contains(journal), qPrintable(s.lignesJournal().join(QLatin1Char('\n'))));
        QCOMPARE(d.running(), QStringLiteral("NON"));

        // Out of order: a badge is not even read.
        s.lecteur.trames.enqueue(QStringLiteral("0000007B"));
        // Three simulated seconds with a frame waiting, and zero reads, show that no badge is
        // taken while the automaton is down.
        s.horloge.avancer(3000);
        QCOMPARE(s.lecteur.lectures, 0);
    }

    void controleurSps()
    {
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Machine"), QStringLiteral("SPS=OUI\n")));
        Demarreur d(s);
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);
        const QStringList appels = s.appelsAutomate();
        // With SPS=OUI the controller is initialised with init_grafcet(30) and InitMotor, and
        // InitMoteur is never called.
        QVERIFY(appels.contains(QStringLiteral("init_grafcet(30) = 0")));
        QVERIFY(appels.contains(QStringLiteral("InitMotor() = 0")));
        QVERIFY(appels.filter(QStringLiteral("InitMoteur")).isEmpty());
        // A hatch a crash left open is closed before anybody is served.
        QCOMPARE(appels.filter(QRegularExpression(QStringLiteral("^CloseDoor\\(1, 0, \\d+\\) = 0$"))).size(), 1);
    }

    void erreurDeConfiguration_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("journal");

        // NbMachine=0 and a missing automat.ini give the same journal text, while the last row's
        // text differs slightly, so each row names its own.
        QTest::newRow("NbMachine 0") << "[Machine]\nNbMachine=0\n[Type]\nMachine1=1\n"
                                     << "Init: Erreur de configuration AUTOMAT.INI";
        QTest::newRow("sans automat.ini") << ""
                                          << "Init: Erreur de configuration AUTOMAT.INI";
        QTest::newRow("type de la machine 2 absent") << "[Machine]\nNbMachine=1\n[Type]\nMachine1=1\n"
                                                     << "Init: Erreur configuration AUTOMAT.INI";
    }

    void erreurDeConfiguration()
    {
        QFETCH(QString, ini);
        QFETCH(QString, journal);
        ScenarioStation s;
        // The station INI is removed first so that only the row's automat.ini, or none at all, is
        // seen.
        QFile::remove(s.station.cheminIni());
        if (!ini.isEmpty())
            QVERIFY(s.dossier.ecrireTexte(QStringLiteral("automat.ini"), ini));
        Demarreur d(s);

        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::ErreurConfiguration);
        QVERIFY(s.lignesJournal().contains(QStringLiteral("Init: Starting machine")));
        QVERIFY(s.lignesJournal().contains(journal));
        QVERIFY(s.ecran.aAffiche(QStringLiteral("Erreur configuration AUTOMAT.INI"), QString()));
        // Running stays absent, the window is never shown and the automaton is never called: the
        // configuration check stops Main before any of them.
        QCOMPARE(d.running(), QStringLiteral("absent"));
        QCOMPARE(d.fenetre.montree, 0);
        QVERIFY(s.appelsAutomate().isEmpty());
    }

    void plusieursMachines()
    {
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Machine"), QStringLiteral("NbMachine=3\nNumero Machine=2\n")));
        Demarreur d(s);
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);
        QCOMPARE(d.fenetre.statuts.value(1), QStringLiteral("Machine No: 2 - Nbre Machine: 3"));
    }

    void lecteurSansPilote()
    {
        // TypeLecteurBadge=6 is set, and Main runs on a Demarrage whose Elements have no
        // lecteurBadge, window, screen or network; it reports the reader failure.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=6\n")));
        Demarreur d(s);
        Demarrage::Elements sansLecteur;
        sansLecteur.boucle = s.boucle.get();
        sansLecteur.format = &s.format;
        sansLecteur.automate = d.automate;
        // d's own Demarrage is never run; d only supplies the started loop and the simulated
        // automaton.
        Demarrage demarrage(s.station, sansLecteur);
        QCOMPARE(demarrage.Main(), Demarrage::Issue::EnPanne);
        QVERIFY(s.station.MachineEnPanne);
        QCOMPARE(s.afficheur.ligne1(), QStringLiteral("ERREUR INIT LECTEUR "));
        QCOMPARE(s.afficheur.ligne2(), QStringLiteral("BADGE"));
        QVERIFY(s.lignesJournal().contains(QStringLiteral("LecteurBadge: ERREUR INIT LECTEUR BADGE")));
        // The motors were still initialised.
        QVERIFY(s.appelsAutomate().contains(QStringLiteral("InitMoteur() = 0")));
    }

    void saisieDuMatricule()
    {
        // TypeLecteurBadge=4 makes the station ask for a typed code: the waiting message becomes
        // TapezVotreCode and the on-screen keyboard is enabled.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=4\n")));
        Demarreur d(s);
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);
        QCOMPARE(s.station.catalogue.MessageAttente(), s.station.catalogue.message(Catalogue::TapezVotreCode));
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.message(Catalogue::TapezVotreCode));
        QVERIFY(d.fenetre.clavierActif);
    }

    void tempoDeDemarrage()
    {
        // TempoDemmarrage=OUI adds a wait of at least 30 simulated seconds, with PatientezSvp on
        // screen.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Machine"), QStringLiteral("TempoDemmarrage=OUI\n")));
        Demarreur d(s);
        const QDateTime debut = s.horloge.maintenant();
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnService);
        QVERIFY(debut.secsTo(s.horloge.maintenant()) >= 30);
        QVERIFY(s.ecran.aAffiche(s.station.catalogue.message(Catalogue::PatientezSvp), QString()));
    }

    // A database that cannot be opened at start-up (server late at boot)
    // leaves the station out of order, its service loop alive: once the
    // database answers, the station goes into service by itself.
    void baseInaccessiblePuisRetrouvee()
    {
        ScenarioStation s;
        // A folder where the database file should be: it cannot be opened.
        s.base.reset();
        // Dropping the scenario's database and clearing the station's pointer makes Main open the
        // database itself.
        s.station.setBase(nullptr);
        const QString fichier = s.station.chemin(QStringLiteral("EPI.db"));
        const QString copie = s.station.chemin(QStringLiteral("EPI.copie"));
        QVERIFY(QFile::rename(fichier, copie));
        // The file is moved aside and replaced by a directory of the same name, so opening fails
        // until both steps are undone.
        QVERIFY(QDir().mkdir(fichier));
        Demarreur d(s);
        // The loop's reprendreBase hook is pointed at this Demarrage, which gives the loop the
        // call it makes to retry the start-up.
        s.boucle->services().reprendreBase = [&] { d.demarrage->reprendreBase(); };

        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnPanne);
        QVERIFY(s.station.MachineEnPanne);
        QVERIFY(s.ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        QCOMPARE(s.afficheur.ligne1(), QStringLiteral("Problème de base de donnée"));
        QCOMPARE(d.running(), QStringLiteral("NON"));
        QVERIFY(s.boucle->TimerLectureCarte()->isActive());
        QVERIFY(!d.fenetre.lampe);

        // A full minute passes with the directory still in place, so retries keep failing and the
        // station stays out of order.
        s.horloge.avancer(60000);
        QVERIFY(s.station.MachineEnPanne);

        QVERIFY(QDir().rmdir(fichier));
        QVERIFY(QFile::rename(copie, fichier));
        // Once the file is back, 31 more seconds let the loop retry; the station then opens the
        // database, writes Running=OUI, lights the lamp and shows the waiting message.
        s.horloge.avancer(31000);
        QVERIFY(!s.station.MachineEnPanne);
        QVERIFY(s.station.base() && s.station.base()->estOuverte());
        QCOMPARE(d.running(), QStringLiteral("OUI"));
        QVERIFY(d.fenetre.lampe);
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.MessageAttente());
    }

    // A delivery journal that cannot be opened keeps the station out of
    // order, naming what failed on the display and in the error log; the
    // service loop tries it again and the station goes into service once it
    // opens.
    void journalDesLivraisonsIllisible()
    {
        ScenarioStation s;
        Demarreur d(s);
        s.boucle->services().reprendreBase = [&] { d.demarrage->reprendreBase(); };
        bool lisible = false;
        int essais = 0;
        // The journal opener counts its calls, always fills in the error text, and succeeds only
        // once lisible is set.
        const auto ouvrir = [&](QString& erreur) {
            ++essais;
            erreur = QStringLiteral("livraisons.db: file is not a database");
            return lisible;
        };

        // verifierJournal receives Main's issue, here in service, together with the opener; a
        // failing opener turns the result into EnPanne.
        QCOMPARE(d.demarrage->verifierJournal(d.demarrage->Main(), ouvrir), Demarrage::Issue::EnPanne);
        QVERIFY(s.station.MachineEnPanne);
        QCOMPARE(s.afficheur.ligne1(), QStringLiteral("Journal livraisons "));
        QCOMPARE(s.afficheur.ligne2(), QStringLiteral("EN PANNE !"));
        QCOMPARE(d.running(), QStringLiteral("NON"));
        QVERIFY(!s.lignesJournal().filter(QStringLiteral("Main: hors service tant que le journal des livraisons ne s'ouvre pas : "
                                                         "livraisons.db: file is not a database"))
                     .isEmpty());
        QVERIFY(s.boucle->TimerLectureCarte()->isActive());

        s.horloge.avancer(60000);
        QVERIFY(s.station.MachineEnPanne);
        // More than one call shows the loop retried the opener during the minute.
        QVERIFY(essais > 1);

        lisible = true;
        s.horloge.avancer(31000);
        QVERIFY(!s.station.MachineEnPanne);
        QCOMPARE(d.running(), QStringLiteral("OUI"));
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.MessageAttente());
    }

    // The stop request is read while the station is out of order too.
    void stopPendantLaPanne()
    {
        ScenarioStation s;
        s.base.reset();
        s.station.setBase(nullptr);
        const QString fichier = s.station.chemin(QStringLiteral("EPI.db"));
        // Here the database file is removed outright before the directory takes its name.
        QVERIFY(QFile::remove(fichier));
        QVERIFY(QDir().mkdir(fichier));
        Demarreur d(s);
        QCOMPARE(d.demarrage->Main(), Demarrage::Issue::EnPanne);

        // STOP=OUI in the Machine section of the station INI is the stop request; within 31 s the
        // loop records exit code 0 even though the station is out of order.
        QVERIFY(FnVeradav::EcrireIniString(s.station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("STOP"), QStringLiteral("OUI")));
        s.horloge.avancer(31000);
        QCOMPARE(s.codesSortie, QList<int> { 0 });
    }

    // InstanceUnique locks per folder: a second lock on the same folder fails, another folder is
    // independent, and liberer frees the first folder for the second instance.
    void uneSeuleInstanceParDossier()
    {
        DossierStation dossier;
        InstanceUnique premiere(dossier.dossier());
        QVERIFY(premiere.acquerir());
        InstanceUnique seconde(dossier.dossier());
        QVERIFY(!seconde.acquerir());
        DossierStation autre;
        InstanceUnique ailleurs(autre.dossier());
        QVERIFY(ailleurs.acquerir());
        premiere.liberer();
        QVERIFY(seconde.acquerir());
    }
};

QTEST_GUILESS_MAIN(TestDemarrage)
#include "tst_demarrage.moc"
