/*
 * Tests AutomateGrafcet against a simulated cabinet library copied into a temporary station
 * folder. The Cabinet fixture prepares the folder, its journal and optional simulator settings,
 * and only then builds the automaton on a Station. Each test drives entry points and checks four
 * things: the return codes, the door state in porte.ini, the simulator's call log and the
 * station's error journal. Two tests build their own station instead, one with no library at all
 * and one with a library that lacks the entry points.
 */
#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "hardware/AutomateGrafcet.h"

#include <QTest>

#include <memory>

namespace {

// Fixed start time for every virtual clock, so each station in these tests begins at the same
// instant.
const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

// A station folder holding the simulated cabinet's library.
struct Cabinet
{
    // Members are built in declaration order before this body runs, so the station already points
    // at the folder. An empty argument writes no simulateur.ini, and the "aucun" row relies on
    // that.
    explicit Cabinet(const QString& simulateurIni = {})
    {
        // Kept so a test can check the copy succeeded before trusting anything else.
        installe = installerBibliothequeSimulee(dossier, QStringLiteral("libgrafcet.so"));
        dossier.creerJournal();
        if (!simulateurIni.isEmpty())
            dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateurIni);
        // Built last, after the library and settings are in the folder it reads.
        automate = std::make_unique<AutomateGrafcet>(station);
    }

    QString porte() const
    {
        // Returns "(absent)" when the file or key is missing, so an unwritten door is told apart
        // from "NON".
        return FnVeradav::LireIniString(dossier.chemin(QStringLiteral("porte.ini")), QStringLiteral("Porte"),
            QStringLiteral("Ouverte"), QStringLiteral("(absent)"));
    }

    // The call log, without the time stamps.
    QStringList appels() const
    {
        QStringList lignes;
        // A trailing newline yields an empty piece, which the blank-line check below drops.
        const QList<QByteArray> brutes = dossier.lire(QStringLiteral("simulateur.log")).split('\n');
        for (const QByteArray& brute : brutes) {
            const QString ligne = QString::fromLatin1(brute).trimmed();
            if (!ligne.isEmpty())
                lignes.append(ligne.section(QLatin1Char(' '), 2));
        }
        return lignes;
    }

    DossierStation dossier;
    bool installe = false;
    HorlogeVirtuelle horloge { Depart };
    Afficheur afficheur;
    // Must stay declared after dossier, horloge and afficheur, since it is initialised from them.
    Station station { dossier.dossier(), horloge, afficheur };
    std::unique_ptr<AutomateGrafcet> automate;
};

} // namespace

class TestAutomateGrafcet : public QObject
{
    Q_OBJECT

private slots:
    // Cleared once before all tests so a value set in the run's environment does not reach the
    // code under test.
    void initTestCase() { qunsetenv("VOVIZUDE_DOSSIER"); }

    void distributionTambourOuvreLaTrappeEtJournaliseChaqueAppel()
    {
        Cabinet cabinet;
        QVERIFY(cabinet.installe);
        AutomateGrafcet& automate = *cabinet.automate;
        QVERIFY(automate.estComplet());

        QCOMPARE(automate.init_grafcet(0), 0);
        QCOMPARE(automate.InitMoteur(), 0);
        // The door is forced to NON first, so the change to OUI can only come from SortieArticle.
        FnVeradav::EcrireIniString(cabinet.dossier.chemin(QStringLiteral("porte.ini")), QStringLiteral("Porte"),
            QStringLiteral("Ouverte"), QStringLiteral("NON"));
        QCOMPARE(automate.raz_tpv(1), 0);
        QCOMPARE(automate.MiseEnPlaceTambour(1, 40, 3), 0);
        // Positioning the drum alone does not open the door.
        QCOMPARE(cabinet.porte(), QStringLiteral("NON"));
        QCOMPARE(automate.SortieArticle(1, 40, 3), 0);

        QCOMPARE(cabinet.porte(), QStringLiteral("OUI"));
        QCOMPARE(automate.lecPosColonneDEBES(), 4);
        // The simulator logs every call in order with its arguments and return value, including
        // the read of the column.
        QCOMPARE(cabinet.appels(),
            QStringList({ "init_grafcet(0) = 0", "InitMoteur() = 0", "raz_tpv(1) = 0",
                "MiseEnPlaceTambour(1, 40, 3) = 0", "SortieArticle(1, 40, 3) = 0", "lecPosColonneDEBES() = 4" }));
        QVERIFY(cabinet.dossier.erreursJournal().isEmpty());
    }

    void colonneDuTambour_data()
    {
        QTest::addColumn<int>("emplacement");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("colonne");
        // Type 1 has 9 columns, so slot 12 is on the second level: 12 - 9 = 3.
        QTest::newRow("type 1, 9 colonnes, 2e etage") << 12 << 1 << 3;
        QTest::newRow("type 2, 18 colonnes") << 18 << 2 << 18;
        // Type 6 has 36 columns, so slot 37 wraps to 37 - 36 = 1.
        QTest::newRow("type 6, 36 colonnes") << 37 << 6 << 1;
        // A type the library has no plan for reports the slot number itself.
        QTest::newRow("type sans plan: le numero") << 5 << 7 << 5;
    }

    void colonneDuTambour()
    {
        QFETCH(int, emplacement);
        QFETCH(int, type);
        QFETCH(int, colonne);
        Cabinet cabinet;
        // Before any positioning the column reads 0.
        QCOMPARE(cabinet.automate->lecPosColonneDEBES(), 0);
        QCOMPARE(cabinet.automate->MiseEnPlaceTambour(1, emplacement, type), 0);
        QCOMPARE(cabinet.automate->lecPosColonneDEBES(), colonne);
        // The drum stays where it is when the station starts again.
        AutomateGrafcet relance(cabinet.station);
        QCOMPARE(relance.lecPosColonneDEBES(), colonne);
    }

    void automateAControleurFermeLaTrappeSurCommande()
    {
        Cabinet cabinet;
        AutomateGrafcet& automate = *cabinet.automate;
        // The English-named entry points drive the same door: CheckDoor answers 1 while open and 0
        // once closed.
        QCOMPARE(automate.init_grafcet(30), 0);
        QCOMPARE(automate.InitMotor(), 0);
        QCOMPARE(automate.DrumPosition(1, 3, 1), 0);
        QCOMPARE(automate.OpenDoor(1, 3, 1), 0);
        QCOMPARE(cabinet.porte(), QStringLiteral("OUI"));
        QCOMPARE(automate.CheckDoor(), 1);
        QCOMPARE(automate.CloseDoor(1, 3, 1), 0);
        QCOMPARE(automate.CheckDoor(), 0);
        QCOMPARE(automate.VerifPorteFerme(), 0);
        QCOMPARE(automate.close_grafcet(), 0);
    }

    void echecsConfigures_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<QList<int>>("resultats");
        // [Echecs] fails on every call, while [EchecsUneFois] fails only the first; a failure set
        // for another entry point leaves InitMoteur at 0.
        QTest::newRow("toujours") << QStringLiteral("[Echecs]\nInitMoteur=3\n") << QList<int> { 3, 3, 3 };
        QTest::newRow("une fois") << QStringLiteral("[EchecsUneFois]\nInitMoteur=3\n") << QList<int> { 3, 0, 0 };
        QTest::newRow("autre point d'entree") << QStringLiteral("[Echecs]\nSortieArticle=7\n") << QList<int> { 0, 0, 0 };
        QTest::newRow("aucun") << QString() << QList<int> { 0, 0, 0 };
    }

    void echecsConfigures()
    {
        QFETCH(QString, reglages);
        QFETCH(QList<int>, resultats);
        Cabinet cabinet(reglages);
        QList<int> obtenus;
        // One InitMoteur call per expected result, three per row.
        for (int i = 0; i < resultats.size(); ++i)
            obtenus.append(cabinet.automate->InitMoteur());
        QCOMPARE(obtenus, resultats);
    }

    void echecDuPositionnementNeBougePasLeTambour()
    {
        Cabinet cabinet(QStringLiteral("[Echecs]\nMiseEnPlaceTambour=12\n"));
        // The configured code comes back, the column stays at 0 and the failed call is still
        // logged.
        QCOMPARE(cabinet.automate->MiseEnPlaceTambour(1, 5, 3), 12);
        QCOMPARE(cabinet.automate->lecPosColonneDEBES(), 0);
        QVERIFY(cabinet.appels().contains(QStringLiteral("MiseEnPlaceTambour(1, 5, 3) = 12")));
    }

    void trappeQuiResteFermeeLaisseNON()
    {
        Cabinet cabinet(QStringLiteral("[Trappe]\nOuverture=NON\n"));
        // The door is set to OUI beforehand, so reading NON afterwards shows SortieArticle wrote
        // it.
        FnVeradav::EcrireIniString(cabinet.dossier.chemin(QStringLiteral("porte.ini")), QStringLiteral("Porte"),
            QStringLiteral("Ouverte"), QStringLiteral("OUI"));
        QCOMPARE(cabinet.automate->SortieArticle(1, 5, 3), 0);
        QCOMPARE(cabinet.porte(), QStringLiteral("NON"));
        QVERIFY(!cabinet.dossier.existe(QStringLiteral("alarme.txt")));
    }

    void alarmeDeRotationLaisseLeMarqueur()
    {
        Cabinet cabinet(QStringLiteral("[Alarme]\nRotation=OUI\n"));
        QVERIFY(!cabinet.dossier.existe(QStringLiteral("alarme.txt")));
        // The exit still returns 0; the alarm shows only as the marker file.
        QCOMPARE(cabinet.automate->SortieArticle(1, 5, 3), 0);
        QVERIFY(cabinet.dossier.existe(QStringLiteral("alarme.txt")));
    }

    void bibliothequeAbsenteRepondUneErreurEtLeJournalise()
    {
        DossierStation dossier;
        QVERIFY(dossier.creerJournal());
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);

        AutomateGrafcet automate(station);

        // With no library file, every call answers non-zero and the column reads 0.
        QVERIFY(!automate.estComplet());
        QVERIFY(automate.init_grafcet(0) != 0);
        QVERIFY(automate.InitMoteur() != 0);
        QVERIFY(automate.SortieArticle(1, 1, 1) != 0);
        QCOMPARE(automate.lecPosColonneDEBES(), 0);
        const QList<QStringList> erreurs = dossier.erreursJournal();
        // Exactly one error, naming the library path, so the failing calls add nothing to the
        // journal.
        QCOMPARE(erreurs.size(), 1);
        QVERIFY2(erreurs[0][2].contains(dossier.chemin(QStringLiteral("libgrafcet.so"))), qPrintable(erreurs[0][2]));
    }

    // Another library under the automaton's name: every missing entry point
    // is named in the log, and calls answer an error instead of crashing.
    void pointsDEntreeAbsentsNommesUnParUn()
    {
        DossierStation dossier;
        QVERIFY(dossier.creerJournal());
        // Links a library from VOVIZUDE_BIN into the folder under the automaton's library name.
        QVERIFY(QFile::link(QDir(qEnvironmentVariable("VOVIZUDE_BIN")).filePath(QStringLiteral("libinpout.so")),
            dossier.chemin(QStringLiteral("libgrafcet.so"))));
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);

        AutomateGrafcet automate(station);

        QVERIFY(!automate.estComplet());
        QVERIFY(automate.InitMoteur() != 0);
        const QList<QStringList> erreurs = dossier.erreursJournal();
        // One error per entry point, in lookup order from init_grafcet to raz_tpv, and the failing
        // InitMoteur call adds none.
        QCOMPARE(erreurs.size(), 14);
        QVERIFY(erreurs[0][2].contains(QLatin1String("init_grafcet")));
        QVERIFY(erreurs[13][2].contains(QLatin1String("raz_tpv")));
    }
};

// Runs the slots without a GUI application; the moc include is needed because the class with
// Q_OBJECT is declared in this file.
QTEST_GUILESS_MAIN(TestAutomateGrafcet)
#include "tst_automategrafcet.moc"
