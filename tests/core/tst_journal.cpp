/*
 * Tests JournalErreurs and the conversion helpers of FonctionUtilitaires. JournalErreurs appends
 * rows of date, source and message to an error table in the station's MAINTEN.MDB, a file that
 * QSQLITE can open. Each test works in a throwaway DossierStation folder: it creates or plants the
 * file, writes through the journal, then reads the rows back with erreursJournal or inspects the
 * folder. The cases cover an absent, deleted, lower-case, corrupt, table-less or locked file, and
 * a folder with an unusual name. Writing never creates the file (creer does) and leaves no
 * database connection open.
 */
#include "support/DossierStation.h"

#include "core/FonctionUtilitaires.h"
#include "core/HorlogeVirtuelle.h"
#include "core/JournalErreurs.h"

#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace FonctionUtilitaires;

class TestJournal : public QObject
{
    Q_OBJECT

private:
    // Start of the virtual clock; 10:15:30 appears verbatim in the first row's timestamp.
    const QDateTime depart { QDate(2026, 3, 2), QTime(10, 15, 30) };

private slots:
    // With a clock passed in, each row is stamped with its virtual time: the second write comes
    // after avancer(2000), so 10:15:30 becomes 10:15:32.
    void ligneEcriteAvecSesColonnes()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        HorlogeVirtuelle horloge(depart);
        const JournalErreurs journal(station.dossier(), &horloge);

        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("Starting machine"));
        horloge.avancer(2000);
        // EnregistrerErreur folds the number into the message as "N°: -2147217843 Échec de
        // connexion" and leaves the source column as given.
        journal.EnregistrerErreur(QStringLiteral("SelectionProduit"), -2147217843, QStringLiteral("Échec de connexion"));

        const QList<QStringList> lignes = station.erreursJournal();
        QCOMPARE(lignes.size(), 2);
        QCOMPARE(lignes.at(0), (QStringList { "2026-03-02 10:15:30", "Init", "Starting machine" }));
        QCOMPARE(lignes.at(1), (QStringList { "2026-03-02 10:15:32", "SelectionProduit", QStringLiteral("N°: -2147217843 Échec de connexion") }));
        // actif is true here because the file exists; the next test shows it false without one.
        QVERIFY(journal.actif());
    }

    // Without MAINTEN.MDB the journal is inactive and neither write method creates anything, so
    // the folder stays empty.
    void fichierAbsentRienNEstCree()
    {
        DossierStation station;
        const JournalErreurs journal(station.dossier());
        QVERIFY(!journal.actif());
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("Starting machine"));
        journal.EnregistrerErreur(QStringLiteral("Main"), 3343, QStringLiteral("Format de base de données non reconnu"));
        QVERIFY(station.fichiers().isEmpty());
    }

    void supprimerLeFichierArreteLeJournal()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        journal.EcrireErreur(QStringLiteral("A"), QStringLiteral("1"));
        // Deleting the file after a first write stops the journal: the next write does not
        // recreate it, and the folder ends empty.
        QVERIFY(QFile::remove(station.chemin(QStringLiteral("MAINTEN.MDB"))));
        journal.EcrireErreur(QStringLiteral("B"), QStringLiteral("2"));
        QVERIFY(station.fichiers().isEmpty());
    }

    // The file is found whatever its case: renamed to lower case, it receives the row and no
    // upper-case copy appears; it is renamed back before erreursJournal reads it.
    void nomDeFichierEnMinuscules()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        QVERIFY(QFile::rename(station.chemin(QStringLiteral("MAINTEN.MDB")), station.chemin(QStringLiteral("mainten.mdb"))));
        const JournalErreurs journal(station.dossier());
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("Starting machine"));
        QCOMPARE(station.fichiers(), QStringList { QStringLiteral("mainten.mdb") });
        QVERIFY(QFile::rename(station.chemin(QStringLiteral("mainten.mdb")), station.chemin(QStringLiteral("MAINTEN.MDB"))));
        QCOMPARE(station.erreursJournal().size(), 1);
    }

    // Spaces, '#', an accented letter and '?' in the folder path must not stop creer or the write;
    // the path ends with '/', so the file name is simply appended.
    void dossierAuNomParticulier()
    {
        DossierStation racine;
        const QString dossier = racine.chemin(QStringLiteral("poste #1 été?/"));
        QVERIFY(QDir().mkpath(dossier));
        const JournalErreurs journal(dossier);
        QVERIFY(journal.creer());
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("ok"));
        QCOMPARE(QDir(dossier).entryList(QDir::Files), QStringList { QStringLiteral("MAINTEN.MDB") });
        // The file is copied into a plain DossierStation so erreursJournal can count its single
        // row.
        DossierStation copie;
        QFile source(dossier + QStringLiteral("MAINTEN.MDB"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(copie.ecrire(QStringLiteral("MAINTEN.MDB"), source.readAll()));
        QCOMPARE(copie.erreursJournal().size(), 1);
    }

    // Three files that are not usable databases: text, an empty file and a truncated SQLite header
    // of 20 bytes.
    void fichierCorrompuSansPlantage_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("texte") << QByteArray("ceci n'est pas une base\r\n");
        QTest::newRow("vide") << QByteArray();
        QTest::newRow("en-tete sqlite tronque") << QByteArray("SQLite format 3\0\x10\0\x01\x01", 20);
    }

    void fichierCorrompuSansPlantage()
    {
        QFETCH(QByteArray, contenu);
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("MAINTEN.MDB"), contenu));
        const JournalErreurs journal(station.dossier());
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("Starting machine"));
        // Non-empty content must come back byte for byte, so a failed write leaves the file
        // untouched; the empty row is not checked this way.
        if (!contenu.isEmpty())
            QCOMPARE(station.lire(QStringLiteral("MAINTEN.MDB")), contenu);
        // No connection whose name contains "journal" may remain after the failed attempt.
        QVERIFY(!QSqlDatabase::connectionNames().join(QLatin1Char(',')).contains(QStringLiteral("journal")));
    }

    void baseSansTableErreurs()
    {
        DossierStation station;
        {
            // A real database without the error table is built under its own connection name; the
            // handle leaves scope before removeDatabase, since Qt expects no QSqlDatabase copy to
            // be alive then.
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("autre"));
            base.setDatabaseName(station.chemin(QStringLiteral("MAINTEN.MDB")));
            QVERIFY(base.open());
            QVERIFY(QSqlQuery(base).exec(QStringLiteral("CREATE TABLE Autre (x INTEGER)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("autre"));
        const JournalErreurs journal(station.dossier());
        // With no table the first row is silently lost; creer then adds the table to the existing
        // file, so only "garde" is stored.
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("perdu"));
        QVERIFY(journal.creer()); // adds the table to the existing file
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("garde"));
        QCOMPARE(station.erreursJournal().size(), 1);
        QCOMPARE(station.erreursJournal().at(0).at(2), QStringLiteral("garde"));
    }

    void fichierVerrouillePerdSansBloquer()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        const QString nom = QStringLiteral("verrou");
        {
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            base.setDatabaseName(station.chemin(QStringLiteral("MAINTEN.MDB")));
            QVERIFY(base.open());
            QSqlQuery verrou(base);
            // BEGIN EXCLUSIVE holds a lock across the journal's write, so "perdu" is lost; after
            // COMMIT and removeDatabase the next write stores "garde" normally.
            QVERIFY(verrou.exec(QStringLiteral("BEGIN EXCLUSIVE")));

            journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("perdu"));

            QVERIFY(verrou.exec(QStringLiteral("COMMIT")));
        }
        QSqlDatabase::removeDatabase(nom);
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("garde"));
        const QList<QStringList> lignes = station.erreursJournal();
        QCOMPARE(lignes.size(), 1);
        QCOMPARE(lignes.at(0).at(2), QStringLiteral("garde"));
    }

    void aucuneConnexionNeReste()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        const QStringList avant = QSqlDatabase::connectionNames();
        for (int i = 0; i < 5; ++i)
            journal.EcrireErreur(QStringLiteral("Boucle"), QString::number(i));
        // Five writes leave the list of connection names exactly as before, so no write leaves a
        // connection behind.
        QCOMPARE(QSqlDatabase::connectionNames(), avant);
        QCOMPARE(station.erreursJournal().size(), 5);
    }

    // creer on an existing journal returns true and keeps its rows: the row written between the
    // two calls is still the only one.
    void creerGardeUnJournalExistant()
    {
        DossierStation station;
        const JournalErreurs journal(station.dossier());
        QVERIFY(journal.creer());
        journal.EcrireErreur(QStringLiteral("Init"), QStringLiteral("un"));
        QVERIFY(journal.creer());
        QCOMPARE(station.erreursJournal().size(), 1);
    }

    // creer on a file that is not a database fails and leaves its bytes as they were.
    void creerSurFichierCorrompuEchoue()
    {
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("MAINTEN.MDB"), "pas une base"));
        QVERIFY(!JournalErreurs(station.dossier()).creer());
        QCOMPARE(station.lire(QStringLiteral("MAINTEN.MDB")), QByteArray("pas une base"));
    }

    // Null values and convertible ones give text without logging; a QRect, which QVariant does not
    // turn into a string, gives "" and logs one row whose source is "ConvertNullStr".
    void convertNullStr_data()
    {
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<QString>("attendu");
        QTest::addColumn<bool>("journalise");
        QTest::newRow("null") << QVariant() << "" << false;
        // Built from the QString meta type, this variant holds a null QString, unlike the untyped
        // QVariant of the row above.
        QTest::newRow("chaine nulle typee") << QVariant(QMetaType::fromType<QString>()) << "" << false;
        QTest::newRow("texte") << QVariant(QStringLiteral("Dupont")) << "Dupont" << false;
        QTest::newRow("entier") << QVariant(42) << "42" << false;
        QTest::newRow("non convertible") << QVariant(QRect(1, 2, 3, 4)) << "" << true;
    }

    void convertNullStr()
    {
        QFETCH(QVariant, valeur);
        QFETCH(QString, attendu);
        QFETCH(bool, journalise);
        DossierStation station;
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        QCOMPARE(ConvertNullStr(valeur, &journal), attendu);
        const QList<QStringList> lignes = station.erreursJournal();
        QCOMPARE(lignes.size(), journalise ? 1 : 0);
        if (journalise)
            QCOMPARE(lignes.at(0).at(1), QStringLiteral("ConvertNullStr"));
    }

    // Null becomes an empty QString, blanks are kept, and 7.5 turns into "7.5".
    void nullVersChaine()
    {
        QCOMPARE(NullVersChaine(QVariant()), QString());
        QCOMPARE(NullVersChaine(QVariant(QStringLiteral(" a "))), QStringLiteral(" a "));
        QCOMPARE(NullVersChaine(QVariant(7.5)), QStringLiteral("7.5"));
    }

    // A comma or a point is accepted as decimal separator and blanks are trimmed: "-0,75" gives
    // -0.75; null, an empty string and non-numeric text such as "abc" give 0.
    void nullVersNombre_data()
    {
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<double>("attendu");
        QTest::newRow("null") << QVariant() << 0.0;
        QTest::newRow("chaine vide") << QVariant(QString()) << 0.0;
        QTest::newRow("entier") << QVariant(12) << 12.0;
        QTest::newRow("reel") << QVariant(2.25) << 2.25;
        QTest::newRow("virgule francaise") << QVariant(QStringLiteral("12,5")) << 12.5;
        QTest::newRow("point") << QVariant(QStringLiteral("12.5")) << 12.5;
        QTest::newRow("negatif a virgule") << QVariant(QStringLiteral("-0,75")) << -0.75;
        QTest::newRow("blancs") << QVariant(QStringLiteral(" 3 ")) << 3.0;
        QTest::newRow("texte") << QVariant(QStringLiteral("abc")) << 0.0;
    }

    void nullVersNombre()
    {
        QFETCH(QVariant, valeur);
        QFETCH(double, attendu);
        QCOMPARE(NullVersNombre(valeur), attendu);
    }

    // Only the space character is removed: "12 34 " gives "1234", while the tab in "a\tb c" stays.
    void supprimerEspaces_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("chiffres") << "12 34 "
                                  << "1234";
        QTest::newRow("tabulation gardee") << "a\tb c"
                                           << "a\tbc";
        QTest::newRow("vide") << ""
                              << "";
    }

    void supprimerEspaces()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        QCOMPARE(SupprimerEspaces(texte), attendu);
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
