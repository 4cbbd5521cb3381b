#include "data/StationDeTest.h"
#include "integration/ExportConsommation.h"
#include "integration/PairsErp.h"

#include "core/FnVeradav.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

namespace {

const QByteArray EnteteValdorian = "LaDate;RefFournisseur;Designation;Taille;Quantite;PrixAchatUnit;MatriculeSalarie;Nom;Prenom\r\n";
const QByteArray EnteteMeridiane = "NumVente;LaDate;Utilisateur;Reference;RefFournisseur;Designation;Quantite;NoMachine;Location\r\n";

// A server station on 7 December with a few sale lines in every export state.
struct StationExport : StationDeTest
{
    StationExport()
        : StationDeTest(QDateTime(QDate(2026, 12, 7), QTime(2, 30, 5)))
    {
        ouvrirBase();
        executer("INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Prenom) VALUES ('1001', '0042', 'Dupont', 'Jean')");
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

    void executer(const char* sql, const QVariantList& valeurs = {})
    {
        QSqlQuery q = base->executer(QString::fromUtf8(sql), valeurs);
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    }

    void vente(int numVente, const char* date, const char* badge, int reference, const char* refFournisseur,
        const char* designation, const QVariant& taille, int quantite, double prix, int noMachine, const QVariant& transfert)
    {
        executer("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom) VALUES (?, ?, ?, 'Dupont', 'Jean')",
            { numVente, QString::fromLatin1(date), QString::fromLatin1(badge) });
        executer("INSERT INTO DetailVente (NumVente, Reference, RefFournisseur, Designation, Taille, Quantite, PrixAchatUnit, "
                 "NoMachine, TransfertOK) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { numVente, reference, QString::fromUtf8(refFournisseur), QString::fromUtf8(designation), taille, quantite, prix,
                noMachine, transfert });
    }

    // TransfertOK per sale, in sale order ("-" for NULL).
    QString marques() const
    {
        QString texte;
        QSqlQuery q = base->executer(QStringLiteral("SELECT TransfertOK FROM DetailVente ORDER BY NumVente"));
        while (q.next())
            texte += q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString();
        return texte;
    }

    QByteArray fichier(const QString& nom = QStringLiteral("ExportSAP/ExportSAP.CSV")) const { return dossier.lire(nom); }

    void ecrireIni(const QString& texte) { QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"), texte)); }
};

QByteArray windows1252(const char* utf8)
{
    return QString::fromUtf8(utf8).toLatin1();
}

} // namespace

class TestExportConsommation : public QObject
{
    Q_OBJECT

private slots:
    void nomArchive_data()
    {
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<QString>("nom");
        QTest::newRow("7 décembre") << QDate(2026, 12, 7) << QStringLiteral("ExportSAP127.csv");
        QTest::newRow("12 janvier") << QDate(2027, 1, 12) << QStringLiteral("ExportSAP112.csv");
        QTest::newRow("2 novembre, même nom que le 12 janvier") << QDate(2026, 11, 2) << QStringLiteral("ExportSAP112.csv");
        QTest::newRow("1er décembre") << QDate(2026, 12, 1) << QStringLiteral("ExportSAP121.csv");
        QTest::newRow("31 octobre") << QDate(2026, 10, 31) << QStringLiteral("ExportSAP1031.csv");
    }

    void nomArchive()
    {
        QFETCH(QDate, jour);
        QFETCH(QString, nom);
        QCOMPARE(ExportConsommation::nomArchive(jour), nom);
    }

    void valdorian_fichierEtMarques()
    {
        StationExport t;
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(),
            EnteteValdorian + "06/12/2026 14:03:22;4711;Gants nitrile, taille 9;9;2;12,5;0042;Dupont;Jean\r\n"
                + windows1252("06/12/2026;AB-12;Chaussures sécurité;42;1;40;0042;Dupont;Jean\r\n"));
        // The line of the unknown badge was not written: it stays to export.
        QCOMPARE(t.marques(), QStringLiteral("11-1"));
        QVERIFY(t.lignesJournal().isEmpty());
    }

    void meridiane_deposeParFtp()
    {
        StationExport t;
        DossierStation serveur;
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("s3cr;t") });
        QVERIFY(ftp.port() > 0);
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\nFTP.UserName =erp\nFTP.Password=s3cr;t\n"
                                   "NomFichierExport=conso.csv\n").arg(ftp.port()));

        QVERIFY(ExportConsommation(t.station).ExportConsommationMeridiane());

        const QByteArray attendu = EnteteMeridiane
            + "1;06/12/2026 14:03:22;1001;101;4711;Gants nitrile, taille 9;2;1;Hall A\r\n"
              "3;06/12/2026 09:15:00;9999;103;77;Masque;1;1;Hall A\r\n";
        QCOMPARE(t.fichier(), attendu);
        QCOMPARE(serveur.lire(QStringLiteral("conso.csv")), attendu);
        // The line put back to 0 is neither exported nor marked.
        QCOMPARE(t.marques(), QStringLiteral("1011"));
        QVERIFY(t.lignesJournal().isEmpty());
    }

    void meridiane_machineSansLigne_locationVide()
    {
        StationExport t;
        t.executer("DELETE FROM Machines");
        DossierStation serveur;
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("brevanton"), QStringLiteral("ve42su93") });
        QVERIFY(ftp.port() > 0);
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\n").arg(ftp.port()));
        QVERIFY(ExportConsommation(t.station).ExportConsommationMeridiane());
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
        if (serveurPresent) {
            ftp = std::make_unique<PairErp>(QStringList { QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("bon") });
            port = ftp->port();
            QVERIFY(port > 0);
        } else {
            QTcpServer libre;
            QVERIFY(libre.listen(QHostAddress::LocalHost));
            port = libre.serverPort();
        }
        t.ecrireIni(QStringLiteral("[Export ]\nFTP.RemoteAddress=127.0.0.1:%1\nFTP.UserName =erp\nFTP.Password=mauvais\n").arg(port));

        QVERIFY(!ExportConsommation(t.station).ExportConsommationMeridiane());

        QCOMPARE(t.marques(), QStringLiteral("-0-1"));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ExportConsommationMeridiane") });
        QVERIFY(!t.lignesJournal().constFirst().contains(QLatin1String("mauvais"))); // no password in the log
        QVERIFY(serveur.fichiers().isEmpty());
        // The file stays for the next run, which archives it and sends the lines again.
        QVERIFY(t.fichier().startsWith(EnteteMeridiane));
    }

    void fichierPrecedentArchive()
    {
        StationExport t;
        QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/exportsap.csv"), "ancien\r\n"));
        QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/Archives/ExportSAP127.csv"), "plus ancien\r\n"));
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(QStringLiteral("ExportSAP/Archives/ExportSAP127.csv")), QByteArray("ancien\r\n"));
        QVERIFY(!t.dossier.existe(QStringLiteral("ExportSAP/exportsap.csv")));
        QVERIFY(t.fichier().startsWith(EnteteValdorian));
        QCOMPARE(QDir(t.dossier.chemin(QStringLiteral("ExportSAP"))).entryList(QDir::Files),
            QStringList { QStringLiteral("ExportSAP.CSV") });
    }

    void sansLigne_enteteSeule()
    {
        StationExport t;
        t.executer("UPDATE DetailVente SET TransfertOK = 1");
        QVERIFY(ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(), EnteteValdorian);
    }

    void requeteEnEchec_rienEcritRienMarque()
    {
        StationExport t;
        QVERIFY(t.dossier.ecrire(QStringLiteral("ExportSAP/ExportSAP.CSV"), "precedent\r\n"));
        t.executer("ALTER TABLE Utilisateurs RENAME TO UtilisateursAilleurs");
        QVERIFY(!ExportConsommation(t.station).TransfertSAPValdorian());
        QCOMPARE(t.fichier(), QByteArray("precedent\r\n"));
        QVERIFY(!t.dossier.existe(QStringLiteral("ExportSAP/Archives/ExportSAP127.csv")));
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
        export_.setProgression([&](qint64 fait, qint64 total) {
            if (ajoutee || fait != total)
                return;
            ajoutee = true;
            std::unique_ptr<Base> autre = t.base->nouvelleConnexion();
            autre->executer(QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur) VALUES (5, '2026-12-07T02:30:06.000', '1001')"));
            autre->executer(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation) VALUES (5, 105, 'Casque')"));
        });
        QVERIFY(export_.TransfertSAPValdorian());
        QVERIFY(ajoutee);
        QVERIFY(!t.fichier().contains("Casque"));
        QCOMPARE(t.marques(), QStringLiteral("11-1-"));
    }

    void autreLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("ligne");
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
        QCOMPARE(t.fichier().split('\n').value(1).left(ligne.size()), ligne);
    }
};

QTEST_GUILESS_MAIN(TestExportConsommation)
#include "tst_exportconsommation.moc"
