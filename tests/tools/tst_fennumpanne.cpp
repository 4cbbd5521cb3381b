/*
 * Tests the fault manual window FenNumPanne and the two parsers behind it: EtatsAutomate, which
 * finds the step whose state code matches a fault code in a grafcvar.h text, and JournalPannes,
 * which turns panne.txt into list entries. Manuel builds a station folder holding the state file,
 * the fault log and a SQLite panne.mdb table with one row per step. A lookup goes from fault code
 * to step through the state file, then to that step's row in the table, whose columns fill the
 * labels. Window tests schedule their actions on the virtual clock and run executer, which returns
 * when the window closes.
 */
#include "support/Capture.h"
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "tools/EtatsAutomate.h"
#include "tools/FenNumPanne.h"
#include "tools/JournalPannes.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Start of the virtual clock; tests compare horloge.maintenant against it to prove when the window
// closed, such as exactly 2 s or 900 ms later.
const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

// Tab layout: the step right after STATE_, the code after the tab; blank
// layout: the step in four characters, the code after the first blank.
const QByteArray Etats = "/* states */\r\n"
                         "#define STATE_INIT\t7\r\n"
                         "#define STATE_12\t345\r\n"
                         "#define STATE_0040 7\r\n"
                         "#define STATE_0041 46 /* lock */\r\n"
                         "#define STATE_0050 99\r\n";

// A header line, then pairs of a date line and a code line; the header's machine name is appended
// only to the entry that follows it, as " - ARM01".
const QByteArray Journal = "Machine    ARM01 \r\n"
                           "Mon Mar  2 09:15:01 2026\r\n"
                           "0345 drum blocked\r\n"
                           "Mon Mar  2 09:20:44 2026\r\n"
                           "0007 hatch open\r\n";

struct Manuel
{
    // The window test passes "Manuel panne" with a lowercase p, and the window still finds its
    // files under that name.
    explicit Manuel(const QString& dossierManuel = QStringLiteral("Manuel Panne"))
    {
        station.parametres.EcranTactile = true;
        dossier.creerJournal();
        QDir().mkpath(dossier.chemin(dossierManuel));
        dossier.ecrire(dossierManuel + QStringLiteral("/grafcvar.h"), Etats);
        dossier.ecrire(QStringLiteral("panne.txt"), Journal);
        // panne.mdb is created as a SQLite file; the window opens it through the same QSQLITE
        // driver.
        creerManuel(dossier.chemin(dossierManuel + QStringLiteral("/panne.mdb")));
    }

    // Rows for steps 12, 7 and 41: step 41 has every text column NULL, and no row exists for step
    // 40, which code 7 maps to.
    static void creerManuel(const QString& fichier)
    {
        const QString nom = QStringLiteral("creation-manuel");
        {
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            base.setDatabaseName(fichier);
            QVERIFY(base.open());
            QSqlQuery requete(base);
            QVERIFY(requete.exec(QStringLiteral("CREATE TABLE panne (ETAPE INTEGER, Commentaires TEXT, Statut TEXT, RELAIS TEXT, CAPTEURS TEXT)")));
            QVERIFY(requete.exec(QStringLiteral("INSERT INTO panne VALUES (12, 'Tambour bloqué', 'Arrêt', 'KM1', 'S3'), "
                                                "(7, 'Trappe ouverte', 'Attente', NULL, 'FC2'), (41, NULL, NULL, NULL, NULL)")));
        }
        QSqlDatabase::removeDatabase(nom);
    }

    // Column 1 of each logged error, the place that logged it, such as "fennumpanne Find".
    QStringList erreurs() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes.append(ligne[1]);
        return lignes;
    }

    DossierStation dossier;
    HorlogeVirtuelle horloge { Depart };
    Afficheur afficheur;
    Station station { dossier.dossier(), horloge, afficheur };
};

// Item texts in display order, for comparison with a whole expected list.
QStringList texte(const QListWidget& liste)
{
    QStringList lignes;
    for (int i = 0; i < liste.count(); ++i)
        lignes.append(liste.item(i)->text());
    return lignes;
}

} // namespace

class TestFenNumPanne : public QObject
{
    Q_OBJECT

private slots:
    void etats_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("etape");
        QTest::newRow("tabulation") << Etats << 345 << 12;
        QTest::newRow("blanc") << Etats << 99 << 50;
        QTest::newRow("commentaire apres le code") << Etats << 46 << 41;
        // STATE_INIT carries code 7 too, but only the numbered step is returned.
        QTest::newRow("STATE_INIT jamais pris") << QByteArray("#define STATE_INIT\t7\n#define STATE_0040 7\n") << 7 << 40;
        QTest::newRow("seul STATE_INIT") << QByteArray("#define STATE_INIT\t7\n") << 7 << EtatsAutomate::NonTrouve;
        QTest::newRow("absent") << Etats << 1234 << EtatsAutomate::NonTrouve;
        // With a code on several lines, the first match is returned.
        QTest::newRow("premiere ligne gagne") << QByteArray("STATE_0001 5\nSTATE_0002 5\n") << 5 << 1;
        // Lines without STATE_, even ones that are not valid text, are skipped without an error.
        QTest::newRow("lignes sans STATE_ ignorees") << QByteArray("junk\n\xff\xfe\n#define X 5\nSTATE_0003 5") << 5 << 3;
        QTest::newRow("vide") << QByteArray() << 0 << EtatsAutomate::NonTrouve;
    }

    void etats()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(int, code);
        QFETCH(int, etape);
        const EtatsAutomate::Recherche recherche = EtatsAutomate::rechercher(contenu, code);
        QCOMPARE(recherche.etape, etape);
        // A code that is not found is not an error: erreur stays empty on every row.
        QVERIFY(recherche.erreur.isEmpty());
    }

    // A line that cannot be read stops the search: later lines are not seen.
    void etatIllisible()
    {
        const auto recherche = EtatsAutomate::rechercher("STATE_0001 5\nSTATE_abcd x\nSTATE_0002 9\n", 9);
        QCOMPARE(recherche.etape, EtatsAutomate::NonTrouve);
        QVERIFY(recherche.erreur.contains(QLatin1String("2")));
        QCOMPARE(EtatsAutomate::rechercher("STATE_0001 5\nSTATE_abcd x\n", 5).etape, 1);
    }

    void journal_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QStringList>("entrees");
        QTest::addColumn<bool>("complet");
        // Dates are rewritten as day, month, year and time, the day padded to two characters, with
        // the code line after a tab.
        QTest::newRow("avec et sans en-tete") << Journal
                                              << QStringList { QStringLiteral(" 2 Mar 2026  09:15:01\t0345 drum blocked - ARM01"),
                                                     QStringLiteral(" 2 Mar 2026  09:20:44\t0007 hatch open") }
                                              << true;
        QTest::newRow("fin de ligne LF, sans dernier saut") << QByteArray("Tue Mar 10 23:01:02 2026\n0001 x")
                                                            << QStringList { QStringLiteral("10 Mar 2026  23:01:02\t0001 x") } << true;
        // A header and date with no code line after them leave the entry out and mark the reading
        // incomplete.
        QTest::newRow("coupe au milieu d'un groupe") << QByteArray("Tue Mar 10 23:01:02 2026\n0001 x\nMachine    B\nWed Mar 11 01:00:00 2026\n")
                                                     << QStringList { QStringLiteral("10 Mar 2026  23:01:02\t0001 x") } << false;
        // Lines too short to hold the date fields still give an entry, with the date part blank.
        QTest::newRow("lignes courtes") << QByteArray("abc\n1\n") << QStringList { QStringLiteral("   \t1") } << true;
        QTest::newRow("vide") << QByteArray() << QStringList {} << true;
    }

    void journal()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QStringList, entrees);
        QFETCH(bool, complet);
        const JournalPannes::Lecture lecture = JournalPannes::lire(contenu);
        QCOMPARE(lecture.entrees, entrees);
        QCOMPARE(lecture.complet, complet);
    }

    // Newest first; a selected entry is looked up once, a NULL column
    // never shows the previous fault's text.
    void fenetre()
    {
        Manuel manuel(QStringLiteral("Manuel panne"));
        FenNumPanne fenetre(manuel.station);
        // The list is newest first, so row 1 is the older 0345 entry.
        manuel.horloge.programmer(200, [&] {
            QCOMPARE(texte(*fenetre.List1()),
                (QStringList { QStringLiteral(" 2 Mar 2026  09:20:44\t0007 hatch open"),
                    QStringLiteral(" 2 Mar 2026  09:15:01\t0345 drum blocked - ARM01") }));
            fenetre.List1()->setCurrentRow(1);
        });
        manuel.horloge.programmer(400, [&] {
            // 345 gives step 12 in the state file, whose row supplies the comment and relay
            // labels.
            QCOMPARE(fenetre.Text1()->text(), QStringLiteral("0345"));
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("12"));
            QCOMPARE(fenetre.labelCommentaires()->text(), QStringLiteral("Tambour bloqué"));
            QCOMPARE(fenetre.labelRelais()->text(), QStringLiteral("KM1"));
            capturerSiDemande(fenetre, QStringLiteral("manuel-pannes"));
            // Typed over, the same selection is not looked up again.
            fenetre.Text1()->setText(QStringLiteral("7"));
        });
        manuel.horloge.programmer(600, [&] {
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("12"));
            // After Command3 the window shows the 0007 entry: code 7 maps to step 40, which has no
            // row in the table, hence "Not found".
            QTest::mouseClick(fenetre.Command3(), Qt::LeftButton);
        });
        manuel.horloge.programmer(800, [&] {
            QCOMPARE(fenetre.Text1()->text(), QStringLiteral("0007"));
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("Not found"));
        });
        manuel.horloge.programmer(900, [&] {
            // 46 gives step 41, whose NULL columns leave the labels empty instead of keeping the
            // texts of step 12.
            fenetre.Text1()->setText(QStringLiteral("46"));
            QTest::mouseClick(fenetre.Command1(), Qt::LeftButton);
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("41"));
            QCOMPARE(fenetre.labelCommentaires()->text(), QString());
            QCOMPARE(fenetre.labelRelais()->text(), QString());
            // 1234 is in no state line.
            fenetre.Text1()->setText(QStringLiteral("1234"));
            QTest::mouseClick(fenetre.Command1(), Qt::LeftButton);
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("Not found"));
            // Command2 closes the window; with nothing more scheduled the clock stops at 900 ms.
            QTest::mouseClick(fenetre.Command2(), Qt::LeftButton);
        });
        fenetre.executer();
        QVERIFY(!fenetre.isVisible());
        QCOMPARE(manuel.horloge.maintenant(), Depart.addMSecs(900));
    }

    // Code 7 is step 40 in the state file; the manual has no row 40.
    void etapeSansLigne()
    {
        Manuel manuel;
        FenNumPanne fenetre(manuel.station);
        manuel.horloge.programmer(100, [&] {
            // Code 7 goes through the state file to step 40, but the table has no step 40, so the
            // labels stay empty.
            fenetre.Text1()->setText(QStringLiteral("7"));
            QTest::mouseClick(fenetre.Command1(), Qt::LeftButton);
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("Not found"));
            QCOMPARE(fenetre.labelCommentaires()->text(), QString());
            fenetre.close();
        });
        fenetre.executer();
    }

    // An entry of the log whose code is not digits finds nothing: the
    // previous fault's texts go, they are not shown as its own.
    void entreeSansCodeNumerique()
    {
        Manuel manuel;
        // The new entry is the newest, so it becomes row 0 and the 0345 entry moves to row 2.
        manuel.dossier.ecrire(QStringLiteral("panne.txt"), Journal + "Mon Mar  2 09:30:00 2026\r\nE?12 unknown\r\n");
        FenNumPanne fenetre(manuel.station);
        manuel.horloge.programmer(200, [&] { fenetre.List1()->setCurrentRow(2); });
        manuel.horloge.programmer(400, [&] {
            QCOMPARE(fenetre.labelCommentaires()->text(), QStringLiteral("Tambour bloqué"));
            fenetre.List1()->setCurrentRow(0);
        });
        manuel.horloge.programmer(600, [&] {
            QCOMPARE(fenetre.Text1()->text(), QStringLiteral("E?12"));
            QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("Not found"));
            QCOMPARE(fenetre.labelCommentaires()->text(), QString());
            QCOMPARE(fenetre.labelStatut()->text(), QString());
            QCOMPARE(fenetre.labelRelais()->text(), QString());
            QCOMPARE(fenetre.labelCapteurs()->text(), QString());
            // The message names the code the window could not read.
            QVERIFY(fenetre.labelMessage()->text().contains(QLatin1String("E?12")));
            fenetre.close();
        });
        fenetre.executer();
    }

    // Without the state file every code is "Not found": the window says
    // why each time and the log has one line for the opening.
    void etatsAbsents()
    {
        Manuel manuel;
        // Removing the state file leaves the table intact, so each failure is due to the state
        // lookup alone.
        QVERIFY(QFile::remove(manuel.dossier.chemin(QStringLiteral("Manuel Panne/grafcvar.h"))));
        FenNumPanne fenetre(manuel.station);
        manuel.horloge.programmer(100, [&] {
            for (const QString& code : { QStringLiteral("345"), QStringLiteral("7") }) {
                fenetre.Text1()->setText(code);
                QTest::mouseClick(fenetre.Command1(), Qt::LeftButton);
                QCOMPARE(fenetre.labelEtape()->text(), QStringLiteral("Not found"));
                QVERIFY2(fenetre.labelMessage()->text().contains(QLatin1String("grafcvar.h")), qPrintable(fenetre.labelMessage()->text()));
            }
            fenetre.close();
        });
        fenetre.executer();
        // Two failed lookups leave only one log line.
        QCOMPARE(manuel.erreurs(), QStringList { QStringLiteral("fennumpanne Find") });
    }

    void fichiersManquants_data()
    {
        QTest::addColumn<QString>("aEffacer");
        QTest::addColumn<QByteArray>("remplacement");
        QTest::addColumn<QStringList>("erreurs");
        QTest::newRow("manuel absent") << QStringLiteral("Manuel Panne/panne.mdb") << QByteArray() << QStringList {};
        // A file that exists but is not a database is logged once; a missing manual or a missing
        // log is only reported in the window.
        QTest::newRow("manuel pas une base") << QStringLiteral("Manuel Panne/panne.mdb") << QByteArray("not a database at all, just text")
                                             << QStringList { QStringLiteral("fennumpanne Form_Activate") };
        QTest::newRow("journal absent") << QStringLiteral("panne.txt") << QByteArray() << QStringList {};
    }

    // The window says why and closes itself after 2 seconds.
    void fichiersManquants()
    {
        QFETCH(QString, aEffacer);
        QFETCH(QByteArray, remplacement);
        QFETCH(QStringList, erreurs);
        Manuel manuel;
        // The file is removed, then replaced only when the row gives a content, which turns a
        // missing file into an unreadable one.
        QVERIFY(QFile::remove(manuel.dossier.chemin(aEffacer)));
        if (!remplacement.isEmpty())
            manuel.dossier.ecrire(aEffacer, remplacement);
        FenNumPanne fenetre(manuel.station);
        // No action is scheduled: executer returns because the window closes itself.
        fenetre.executer();
        QVERIFY(!fenetre.isVisible());
        QCOMPARE(manuel.horloge.maintenant(), Depart.addSecs(2));
        QCOMPARE(manuel.erreurs(), erreurs);
    }

    void journalCoupe()
    {
        Manuel manuel;
        // A trailing header with no date or code makes the log incomplete.
        manuel.dossier.ecrire(QStringLiteral("panne.txt"), Journal + "Machine    ARM02\r\n");
        FenNumPanne fenetre(manuel.station);
        manuel.horloge.programmer(100, [&] {
            // The two complete entries are still listed.
            QCOMPARE(fenetre.List1()->count(), 2);
            fenetre.close();
        });
        fenetre.executer();
        QCOMPARE(manuel.erreurs(), QStringList { QStringLiteral("fennumpanne Form_Activate") });
    }
};

// Creates the application and runs each private slot, feeding each _data slot's rows to its test;
// the moc include is needed for the class declared in this file.
QTEST_MAIN(TestFenNumPanne)
#include "tst_fennumpanne.moc"
