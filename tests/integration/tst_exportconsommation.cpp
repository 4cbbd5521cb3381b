/*
 * Integration tests that run ExportConsommation against a seeded station database and check what
 * it leaves behind: the CSV bytes, the TransfertOK marks on DetailVente, the archived earlier
 * files, the log, and the upload to a local FTP peer. Each test builds a fresh StationExport and
 * may write automat.ini. It then calls TransfertSAPValdorian or ExportConsommationMeridiane once
 * or more and reads the results back through fichier, marques, lignesJournal and contextesJournal.
 * Before any run the seeded marks read "-0-1", one sale for each export state.
 */
#include "data/StationDeTest.h"
#include "integration/ExportConsommation.h"
#include "integration/PairsErp.h"

#include "core/FnVeradav.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

namespace {

// Every expected Valdorian file starts with these bytes, CRLF included; an export with no lines to
// write yields exactly this header.
const QByteArray EnteteValdorian = "LaDate;RefFournisseur;Designation;Taille;Quantite;PrixAchatUnit;MatriculeSalarie;Nom;Prenom\r\n";
// Unlike the Valdorian header, this one carries the sale number, the raw badge and the machine
// location instead of the employee columns.
const QByteArray EnteteMeridiane = "NumVente;LaDate;Utilisateur;Reference;RefFournisseur;Designation;Quantite;NoMachine;Location\r\n";

// A server station on 7 December with a few sale lines in every export state.
struct StationExport : StationDeTest
{
    // The clock is fixed at 7 December 2026, 02:30:05, so today's archive name is
    // ExportSAP20261207.csv and the seeded sales fall on earlier days.
    StationExport()
        : StationDeTest(QDateTime(QDate(2026, 12, 7), QTime(2, 30, 5)))
    {
        // The base must be open before the inserts below, since executer goes through base.
        ouvrirBase();
        // Badge 1001 supplies MatriculeSalarie 0042 and the names in Valdorian lines; no row
        // exists for badge 9999.
        executer("INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Prenom) VALUES ('1001', '0042', 'Dupont', 'Jean')");
        // Machine 1's Location becomes the last Meridiane column; deleting this row leaves that
        // column empty.
        executer("INSERT INTO Machines (NoMachine, Location) VALUES (1, 'Hall A')");
        // 1: not exported yet; a ";" and a price with decimals.
        vente(1, "2026-12-06T14:03:22.000", "1001", 101, "4711", "Gants nitrile; taille 9", "9", 2, 12.5, 1, QVariant());
        // 2: at midnight, exported once and put back (0); accented designation.
        vente(2, "2026-12-06T00:00:00.000", "1001", 102, "AB-12", "Chaussures sécurité", "42", 1, 40, 3, 0);
        // 3: a badge no user has: the inner join leaves it out.
        vente(3, "2026-12-06T09:15:00.000", "9999", 103, "77", "Masque", QVariant(), 1, 1.25, 1, QVariant());
        // 4: already exported.
        vente(4, "2026-12-05T10:00:00.000", "1001", 104, "88", "Lunettes", QVariant(), 1, 3, 1, 1);
    }

    // On failure, QVERIFY2 marks the test failed and returns from this helper only; the calling
    // test keeps running.
    void executer(const char* sql, const QVariantList& valeurs = {})
    {
        QSqlQuery q = base->executer(QString::fromUtf8(sql), valeurs);
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    }

    // Writes one Ventes row and one DetailVente row under the same NumVente; an empty QVariant for
    // taille or transfert stores NULL.
    void vente(int numVente, const char* date, const char* badge, int reference, const char* refFournisseur,
        const char* designation, const QVariant& taille, int quantite, double prix, int noMachine, const QVariant& transfert)
    {
        // Dates are stored as ISO text with milliseconds; badge and date are plain ASCII, so
        // Latin-1 decoding is enough.
        executer("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom) VALUES (?, ?, ?, 'Dupont', 'Jean')",
            { numVente, QString::fromLatin1(date), QString::fromLatin1(badge) });
        // The designation is decoded as UTF-8 so accented text reaches the base intact.
        executer("INSERT INTO DetailVente (NumVente, Reference, RefFournisseur, Designation, Taille, Quantite, PrixAchatUnit, "
                 "NoMachine, TransfertOK) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { numVente, reference, QString::fromUtf8(refFournisseur), QString::fromUtf8(designation), taille, quantite, prix,
                noMachine, transfert });
    }

    // TransfertOK per sale, in sale order ("-" for NULL).
    QString marques() const
    {
        // Concatenates one character per sale, e.g. "-0-1" for the fixture as seeded.
        QString texte;
        QSqlQuery q = base->executer(QStringLiteral("SELECT TransfertOK FROM DetailVente ORDER BY NumVente"));
        while (q.next())
            texte += q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString();
        return texte;
    }

    // The default is the path both export methods write their current file to.
    QByteArray fichier(const QString& nom = QStringLiteral("ExportSAP/ExportSAP.CSV")) const { return dossier.lire(nom); }

    // The section name "[Export ]" keeps its trailing space in every test that writes the ini.
    void ecrireIni(const QString& texte) { QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"), texte)); }
};

// é has the same single-byte code in Latin-1 and windows-1252, so this gives the bytes expected
// for accented designations.
QByteArray windows1252(const char* utf8)
{
    return QString::fromUtf8(utf8).toLatin1();
}

} // namespace

class TestExportConsommation : public QObject
{
    Q_OBJECT

private slots:
    // Names are ExportSAP plus yyyyMMdd; rank 1 has no suffix and rank 2 adds "-2". Without zero
    // padding, month then day would give "112" for both 2 November and 12 January, and the year
    // keeps the same day of two years apart.
    void nomArchive_data()
    {
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<int>("rang");
        QTest::addColumn<QString>("nom");
        QTest::newRow("7 décembre") << QDate(2026, 12, 7) << 1 << QStringLiteral("ExportSAP20261207.csv");
        QTest::newRow("12 janvier") << QDate(2027, 1, 12) << 1 << QStringLiteral("ExportSAP20270112.csv");
        QTest::newRow("2 novembre, autre nom que le 12 janvier") << QDate(2026, 11, 2) << 1 << QStringLiteral("ExportSAP20261102.csv");
        QTest::newRow("7 décembre de l'an d'avant") << QDate(2025, 12, 7) << 1 << QStringLiteral("ExportSAP20251207.csv");
        QTest::newRow("deuxième du jour") << QDate(2026, 12, 7) << 2 << QStringLiteral("ExportSAP20261207-2.csv");
    }

    void nomArchive()
    {
        QFETCH(QDate, jour);
        QFETCH(int, rang);
        QFETCH(QString, nom);
        QCOMPARE(ExportConsommation::nomArchive(jour, rang), nom);
    }

    void valdorian_fichierEtMarques()
    {
        StationExport t;
        // Only sales marked NULL or 0 whose badge matches a user are written. The ";" in the
        // designation becomes ",", 12.5 is written 12,5, a midnight timestamp loses its time, and
        // the accented line comes out as single-byte text.
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(),
            EnteteValdorian + "06/12/2026 14:03:22;4711;Gants nitrile, taille 9;9;2;12,5;0042;Dupont;Jean\r\n"
                + windows1252("06/12/2026;AB-12;Chaussures sécurité;42;1;40;0042;Dupont;Jean\r\n"));
        // The line of the unknown badge was not written: it stays to export,
        // and the log names its sale at every run.
        QCOMPARE(t.marques(), QStringLiteral("11-1"));
        // The skipped line is reported by its sale number, and the message counts it.
        const QStringList laissee { QStringLiteral("TransfertSAPValdorian|1 vente(s) non exportée(s), sans salarié au badge "
                                                   "enregistré (badge changé ?) : ventes 3") };
        QCOMPARE(t.lignesJournal(), laissee);
        // A second run finds nothing new: the file holds only the header, the same log line is
        // added again and the marks do not move.
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.lignesJournal(), laissee + laissee);
        QCOMPARE(t.fichier(), EnteteValdorian);
        QCOMPARE(t.marques(), QStringLiteral("11-1"));
    }

    void meridiane_deposeParFtp()
    {
        StationExport t;
        DossierStation serveur;
        // Starts a local FTP peer that serves the serveur folder and accepts this user and
        // password; a port above zero means it is listening.
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("s3cr;t") });
        QVERIFY(ftp.port() > 0);
        // The ini sets host:port, a user key with a space before "=", a password containing ";"
        // and the upload name.
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\nFTP.UserName =erp\nFTP.Password=s3cr;t\n"
                                   "NomFichierExport=conso.csv\n")
                        .arg(ftp.port()));

        QVERIFY(ExportConsommation(t.station).ExportConsommationMeridiane());

        // Sale 3 is present because Meridiane lines do not depend on a matching user; sale 2 (0)
        // and sale 4 (1) are absent.
        const QByteArray attendu = EnteteMeridiane
            + "1;06/12/2026 14:03:22;1001;101;4711;Gants nitrile, taille 9;2;1;Hall A\r\n"
              "3;06/12/2026 09:15:00;9999;103;77;Masque;1;1;Hall A\r\n";
        // The local file and the uploaded file hold the same bytes.
        QCOMPARE(t.fichier(), attendu);
        QCOMPARE(serveur.fichiers(), QStringList { QStringLiteral("conso.csv") });
        QCOMPARE(serveur.lire(QStringLiteral("conso.csv")), attendu);
        // The line put back to 0 is neither exported nor marked.
        QCOMPARE(t.marques(), QStringLiteral("1011"));
        // A successful Meridiane run writes nothing to the log.
        QVERIFY(t.lignesJournal().isEmpty());
    }

    void meridiane_machineSansLigne_locationVide()
    {
        StationExport t;
        t.executer("DELETE FROM Machines");
        DossierStation serveur;
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("brevanton"), QStringLiteral("ve42su93") });
        QVERIFY(ftp.port() > 0);
        // Without NomFichierExport, the upload keeps the local name ExportSAP.CSV.
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\n").arg(ftp.port()));
        QVERIFY(ExportConsommation(t.station).ExportConsommationMeridiane());
        // With no Machines row, the lines are still written, with an empty last field.
        QCOMPARE(serveur.lire(QStringLiteral("ExportSAP.CSV")),
            EnteteMeridiane + "1;06/12/2026 14:03:22;1001;101;4711;Gants nitrile, taille 9;2;1;\r\n"
                              "3;06/12/2026 09:15:00;9999;103;77;Masque;1;1;\r\n");
    }

    void meridiane_depotRate_lignesNonMarquees_data()
    {
        QTest::addColumn<bool>("serveurPresent");
        QTest::newRow("identifiants refusés") << true;
        QTest::newRow("serveur injoignable") << false;
    }

    void meridiane_depotRate_lignesNonMarquees()
    {
        QFETCH(bool, serveurPresent);
        StationExport t;
        DossierStation serveur;
        std::unique_ptr<PairErp> ftp;
        int port = 0;
        // The peer accepts only "bon" while the ini sends "mauvais", so the login is refused.
        if (serveurPresent) {
            ftp = std::make_unique<PairErp>(QStringList { QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("bon") });
            port = ftp->port();
            QVERIFY(port > 0);
        } else {
            // The listener is destroyed at the end of this block, leaving a port known to be free
            // with nothing listening on it.
            QTcpServer libre;
            QVERIFY(libre.listen(QHostAddress::LocalHost));
            port = libre.serverPort();
        }
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\nFTP.UserName =erp\nFTP.Password=mauvais\n").arg(port));

        // A failed upload makes the method return false.
        QVERIFY(!ExportConsommation(t.station).ExportConsommationMeridiane());

        // "-0-1" is the seeded state: a failed upload marks no line.
        QCOMPARE(t.marques(), QStringLiteral("-0-1"));
        // Exactly one log entry is written, under the method's name.
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ExportConsommationMeridiane") });
        QVERIFY(!t.lignesJournal().constFirst().contains(QLatin1String("mauvais"))); // no password in the log
        QVERIFY(serveur.fichiers().isEmpty());
        // The file stays for the next run, which archives it and sends the lines again.
        QVERIFY(t.fichier().startsWith(EnteteMeridiane));
    }

    // An archive is never replaced: not the one of the same day of last
    // year, nor one of today already there, nor one of the former naming.
    // A transfer cut part-way leaves at most the temporary name on the
    // server: the name the ERP fetches never holds a partial file.
    void meridiane_depotCoupe_rienSousLeNomFinal()
    {
        StationExport t;
        DossierStation serveur;
        // The extra "coupe" argument makes the peer break the transfer part-way.
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("bon"), QStringLiteral("coupe") });
        QVERIFY(ftp.port() > 0);
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\nFTP.UserName =erp\nFTP.Password=bon\n"
                                   "NomFichierExport=conso.csv\n")
                        .arg(ftp.port()));

        QVERIFY(!ExportConsommation(t.station).ExportConsommationMeridiane());

        QVERIFY(!serveur.existe(QStringLiteral("conso.csv")));
        // Only the .part name exists on the server, and it holds fewer bytes than the local file.
        QVERIFY(serveur.lire(QStringLiteral("conso.csv.part")).size() < t.fichier().size());
        QCOMPARE(t.marques(), QStringLiteral("-0-1"));
    }

    void fichierPrecedentArchive()
    {
        StationExport t;
        // A previous current file with a lower-case name is still treated as the previous export.
        QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/exportsap.csv"), "ancien\r\n"));
        const QList<std::pair<QString, QByteArray>> existantes { { QStringLiteral("ExportSAP127.csv"), "nommage d'avant\r\n" },
            { QStringLiteral("ExportSAP20251207.csv"), "l'an dernier\r\n" },
            { QStringLiteral("ExportSAP20261207.csv"), "ce matin\r\n" } };
        for (const auto& [nom, contenu] : existantes)
            QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/Archives/") + nom, contenu));
        // Today's rank 1 is already taken, so the old file goes to rank 2; the three existing
        // archives are left as they were.
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        for (const auto& [nom, contenu] : existantes)
            QCOMPARE(t.fichier(QStringLiteral("ExportSAP/Archives/") + nom), contenu);
        QCOMPARE(t.fichier(QStringLiteral("ExportSAP/Archives/ExportSAP20261207-2.csv")), QByteArray("ancien\r\n"));
        // Exactly one file is added to Archives.
        QCOMPARE(QDir(t.dossier.chemin(QStringLiteral("ExportSAP/Archives"))).entryList(QDir::Files).size(), existantes.size() + 1);
        QVERIFY(!t.dossier.existe(QStringLiteral("ExportSAP/exportsap.csv")));
        QVERIFY(t.fichier().startsWith(EnteteValdorian));
        // After the run, the ExportSAP folder holds only the new current file.
        QCOMPARE(QDir(t.dossier.chemin(QStringLiteral("ExportSAP"))).entryList(QDir::Files),
            QStringList { QStringLiteral("ExportSAP.CSV") });
    }

    // Three exports on one day (by hand, say): each file is kept whole,
    // every line is in exactly one of them.
    void memeJour_chaqueExportGarde()
    {
        StationExport t;
        // Each run archives the file of the previous run under the next free rank of the day: run
        // 2 stores run 1 as ExportSAP20261207.csv, and run 3 stores run 2 as -2.
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        t.vente(5, "2026-12-07T08:00:00.000", "1001", 105, "90", "Casque", QVariant(), 1, 9, 1, QVariant());
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        t.vente(6, "2026-12-07T09:00:00.000", "1001", 106, "91", "Bouchons", QVariant(), 1, 1, 1, QVariant());
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());

        const QByteArray premier = t.fichier(QStringLiteral("ExportSAP/Archives/ExportSAP20261207.csv"));
        const QByteArray second = t.fichier(QStringLiteral("ExportSAP/Archives/ExportSAP20261207-2.csv"));
        const QByteArray dernier = t.fichier();
        QVERIFY(premier.contains("Gants nitrile") && premier.contains(windows1252("Chaussures sécurité")));
        // A NULL taille gives an empty field, hence ";;".
        QCOMPARE(second, EnteteValdorian + "07/12/2026 08:00:00;90;Casque;;1;9;0042;Dupont;Jean\r\n");
        QCOMPARE(dernier, EnteteValdorian + "07/12/2026 09:00:00;91;Bouchons;;1;1;0042;Dupont;Jean\r\n");
        // Sales 5 and 6 end up marked 1, each after the run that wrote it; sale 3 stays NULL.
        QCOMPARE(t.marques(), QStringLiteral("11-111"));
    }

    void sansLigne_enteteSeule()
    {
        StationExport t;
        // With every line marked 1, including the unknown badge, nothing is left to write.
        t.executer("UPDATE DetailVente SET TransfertOK = 1");
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(), EnteteValdorian);
    }

    void requeteEnEchec_rienEcritRienMarque()
    {
        StationExport t;
        QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/ExportSAP.CSV"), "precedent\r\n"));
        // Renaming the table makes the export query fail.
        t.executer("ALTER TABLE Utilisateurs RENAME TO UtilisateursAilleurs");
        QVERIFY(!ExportConsommation(t.station).TransfertSAPValdorian());
        // The failed run leaves the previous file, the archives, the marks and all but one log
        // entry untouched.
        QCOMPARE(t.fichier(), QByteArray("precedent\r\n"));
        QVERIFY(QDir(t.dossier.chemin(QStringLiteral("ExportSAP/Archives"))).isEmpty());
        QCOMPARE(t.marques(), QStringLiteral("-0-1"));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("TransfertSAPValdorian") });
    }

    // A sale recorded by another cabinet while the file is being written is
    // not marked: it was not in the file.
    void venteArriveePendantLExport_resteAExporter()
    {
        StationExport t;
        ExportConsommation export_(t.station);
        bool ajoutee = false;
        // The callback fires once writing reaches its total. It adds sale 5 through a second
        // connection before the lines are marked, so marking by "everything unexported" would give
        // "11-11" instead of "11-1-".
        export_.setProgression([&](qint64 fait, qint64 total) {
            if (ajoutee || fait != total)
                return;
            ajoutee = true;
            // A separate connection stands for another cabinet writing at the same moment.
            std::unique_ptr<Base> autre = t.base->nouvelleConnexion();
            autre->executer(QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur) VALUES (5, '2026-12-07T02:30:06.000', '1001')"));
            autre->executer(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation) VALUES (5, 105, 'Casque')"));
        });
        QVERIFY(export_.TransfertSAPValdorian());
        QVERIFY(ajoutee);
        QVERIFY(!t.fichier().contains("Casque"));
        QCOMPARE(t.marques(), QStringLiteral("11-1-"));
        // Only the line left out by the query is named, not the newcomer.
        QCOMPARE(t.lignesJournal().size(), 1);
        QVERIFY2(t.lignesJournal().constFirst().endsWith(QLatin1String(": ventes 3")), qPrintable(t.lignesJournal().constFirst()));
    }

    void autreLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("ligne");
        // The Locale key changes only the date and number formats: dd.MM.yyyy with a decimal
        // comma, or month-first with a 12-hour clock and a decimal point.
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << QByteArray("06.12.2026 14:03:22;4711;Gants nitrile, taille 9;9;2;12,5;");
        QTest::newRow("en_GB") << QStringLiteral("en_GB") << QByteArray("06/12/2026 14:03:22;4711;Gants nitrile, taille 9;9;2;12.5;");
        QTest::newRow("en_US") << QStringLiteral("en_US") << QByteArray("12/6/2026 2:03:22 PM;4711;Gants nitrile, taille 9;9;2;12.5;");
    }

    void autreLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, ligne);
        StationExport t;
        t.ecrireIni(QStringLiteral("[Export ]\nLocale=%1\n").arg(locale));
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        // split('\n') takes the first data line, and left() compares it only through the price,
        // before the employee columns.
        QCOMPARE(t.fichier().split('\n').value(1).left(ligne.size()), ligne);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestExportConsommation)
#include "tst_exportconsommation.moc"
