/*
 * Exercises the ERP jobs of the station: consumption export over FTP, staff import from a
 * workbook, the night sequence, posting a sale over HTTP, and stops in mid-transfer. Most cases
 * run the built vovizude program as a child process on a demo folder, with PairErp providing local
 * FTP and HTTP peers. nuitSurLaStationServeur and venteCorvoPostee instead assemble Station, Base
 * and the jobs in process on a virtual clock. SiteDemo builds the folder and leaves exactly three
 * sale lines pending. Its sql and valeur helpers open and drop a named SQLite connection on each
 * call, so they never hold the database while the program runs.
 */
#include "support/DossierStation.h"

#include "app/ExportIDocSap.h"
#include "app/TachesStation.h"
#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "data/Sauvegarde.h"
#include "distribution/EnregistrementVente.h"
#include "distribution/LigneEmplacement.h"
#include "integration/PairsErp.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

#include <csignal>

namespace {

// The demo station folder with a few sale lines not yet exported.
struct SiteDemo
{
    // racine is built from dossier, which works because dossier is declared first. Every existing
    // DetailVente line is marked as transferred, and the three inserted here are left without
    // TransfertOK, so the tests count pending lines with TransfertOK IS NULL.
    SiteDemo()
        : racine(dossier.chemin(QStringLiteral("site")))
    {
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(racine, &raison, QDateTime(QDate(2026, 12, 6), QTime(9, 0))), qPrintable(raison));
        QVERIFY(sql(QStringLiteral("UPDATE DetailVente SET TransfertOK = 1")));
        for (int i = 0; i < 3; ++i) {
            // arg(i) fills both %1 markers, so i = 2 gives sale 9002 at 10:02:00. The staff column
            // is bound to demo badge 3.
            QVERIFY(sql(QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom) "
                                       "VALUES (900%1, '2026-12-06T10:0%1:00.000', ?, 'Demo', 'Vente')")
                            .arg(i),
                { DonneesDemo::badge(3) }));
            QVERIFY(sql(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, NoMachine) "
                                       "VALUES (900%1, 1, 'Article %1', 1, 1)")
                            .arg(i)));
        }
    }

    // Each call opens the connection "site-demo" in an inner scope, so the QSqlDatabase and
    // QSqlQuery are gone before removeDatabase, which Qt requires to drop it without a warning.
    // Values bind to the '?' markers in order. On failure the SQL error is logged and the call
    // returns false.
    bool sql(const QString& texte, const QVariantList& valeurs = {}) const
    {
        bool reussi = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("site-demo"));
            db.setDatabaseName(racine + QStringLiteral("/EPI.db"));
            QSqlQuery q(db);
            reussi = db.open() && q.prepare(texte);
            for (const QVariant& v : valeurs)
                q.addBindValue(v);
            reussi = reussi && q.exec();
            if (!reussi)
                qWarning() << q.lastError().text();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("site-demo"));
        return reussi;
    }

    // Returns an invalid QVariant when the database does not open, the query fails or no row comes
    // back; toInt on it then gives 0.
    QVariant valeur(const QString& texte) const
    {
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("site-demo"));
            db.setDatabaseName(racine + QStringLiteral("/EPI.db"));
            QSqlQuery q(db);
            if (db.open() && q.exec(texte) && q.next())
                v = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("site-demo"));
        return v;
    }

    // QVERIFY only leaves this helper on failure: the failure is recorded, but the calling test
    // keeps running.
    void regler(const char* section, const char* cle, const QString& valeur) const
    {
        QVERIFY(FnVeradav::EcrireIniString(racine + QStringLiteral("/automat.ini"), QString::fromUtf8(section), QLatin1String(cle), valeur));
    }

    // The credentials match those that each test gives its PairErp FTP peer.
    void meridianeVers(int portFtp) const
    {
        regler("Machine", "MERIDIANE", QStringLiteral("OUI"));
        regler("Export ", "FTP.RemoteAddress", QStringLiteral("127.0.0.1:%1").arg(portFtp));
        regler("Export ", "FTP.UserName ", QStringLiteral("erp"));
        regler("Export ", "FTP.Password", QStringLiteral("motdepasse"));
    }

    DossierStation dossier;
    QString racine;
};

struct Resultat
{
    // -1 stands for a timeout or an abnormal exit.
    int code = -1;
    QString sortie;
    QString erreurs;
};

// The offscreen platform lets the GUI program run without a display. After 60 seconds the process
// is killed and a default Resultat is returned: code -1 and empty outputs.
Resultat lancer(const QStringList& arguments)
{
    QProcess processus;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    processus.setProcessEnvironment(environnement);
    processus.start(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude"), arguments);
    if (!processus.waitForFinished(60000)) {
        processus.kill();
        processus.waitForFinished();
        return {};
    }
    return { processus.exitStatus() == QProcess::NormalExit ? processus.exitCode() : -1,
        QString::fromLocal8Bit(processus.readAllStandardOutput()), QString::fromLocal8Bit(processus.readAllStandardError()) };
}

// A header row and two staff rows; the import must report "rows: 2 / 2".
QJsonArray effectif()
{
    return QJsonArray {
        QJsonArray { "Matricule", "Nom", "Prénom", "nom_profil" },
        QJsonArray { "30001", "Neuf", "Un", "Rien" },
        QJsonArray { "30002", "Neuf", "Deux", "Rien" },
    };
}

} // namespace

// The ERP jobs as the station runs them: by hand from a shell, at night
// from the backup check, and at each sale on a CORVO site.
class TestErp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in the class.
        if (!QFileInfo::exists(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude")))
            QSKIP("the vovizude program is not built in VOVIZUDE_BIN");
    }

    void exporterEnLigneDeCommande()
    {
        SiteDemo site;
        DossierStation serveur;
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("motdepasse") });
        QVERIFY(ftp.port() > 0);
        site.meridianeVers(ftp.port());

        const Resultat r = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--exporter") });
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        // The three pending lines from SiteDemo must all be sent.
        QVERIFY2(r.sortie.contains(QLatin1String("lines: 3 / 3")), qPrintable(r.sortie));
        const QByteArray local = site.dossier.lire(QStringLiteral("site/ExportSAP/ExportSAP.CSV"));
        // Three sale lines give four CRLF line ends in the local file. The server copy must be the
        // same bytes, and no line may stay pending.
        QCOMPARE(local.count("\r\n"), 4);
        QCOMPARE(serveur.lire(QStringLiteral("ExportSAP.CSV")), local);
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL")).toInt(), 0);

        // Nothing configured: a clear message, not a silent success.
        site.regler("Machine", "MERIDIANE", QStringLiteral("NON"));
        const Resultat rien = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--exporter") });
        // Once the export is turned off, the same command must fail with code 1 and an explicit
        // message.
        QCOMPARE(rien.code, 1);
        QVERIFY(rien.erreurs.contains(QLatin1String("no consumption export configured")));
    }

    void importerEnLigneDeCommande()
    {
        SiteDemo site;
        const QString classeur = site.dossier.chemin(QStringLiteral("effectif.xlsx"));
        // Writes a real xlsx workbook whose sheet is named "Rapport 1".
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), classeur, QStringLiteral("Rapport 1"), effectif()));

        const Resultat r = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--importer"), classeur });
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        QVERIFY2(r.sortie.contains(QLatin1String("rows: 2 / 2")), qPrintable(r.sortie));
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs WHERE NoBadge IN ('30001', '30002') AND Site = 6968")).toInt(), 2);

        // A text file with an .xls name must be refused with code 1, and the error must name the
        // import job.
        QVERIFY(site.dossier.ecrire(QStringLiteral("pas-un-classeur.xls"), "texte"));
        const Resultat refus = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--importer"),
            site.dossier.chemin(QStringLiteral("pas-un-classeur.xls")) });
        QCOMPARE(refus.code, 1);
        QVERIFY2(refus.erreurs.contains(QLatin1String("ImportSalarieMeridiane")), qPrintable(refus.erreurs));
    }

    // At the backup time the server station exports, then imports, then backs up.
    void nuitSurLaStationServeur()
    {
        SiteDemo site;
        DossierStation serveur;
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("motdepasse") });
        QVERIFY(ftp.port() > 0);
        site.meridianeVers(ftp.port());
        // The server station role, together with the import folder that holds the workbook, lets
        // the night check run the import as well as the export.
        site.regler("Machine", "MachineServeur", QStringLiteral("OUI"));
        site.regler("Import ", "Repertoire", site.dossier.dossier());
        QVERIFY(PairErp::classeur(QStringLiteral("xls"), site.dossier.chemin(QStringLiteral("Effectif PNC Distributeur.xls")),
            QStringLiteral("Rapport 1"), effectif()));

        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 12, 7), QTime(2, 30, 5)));
        Afficheur afficheur;
        Station station(site.racine, horloge, afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        std::unique_ptr<Base> base = Base::ouvrir(station);
        station.setBase(base.get());
        // TachesStation gets an empty callback here.
        TachesStation taches(station, [] {});
        Sauvegarde sauvegarde(station, taches);
        // No removable drive on the test machine.
        sauvegarde.setSourcesSysteme(site.dossier.chemin(QStringLiteral("mounts")), site.dossier.chemin(QStringLiteral("sys")));

        // The transfers run on a worker; each check starts what is due next.
        for (int i = 0; i < 3; ++i) {
            // One check per job: export, import, then backup. The next check waits until no
            // transfer is running.
            sauvegarde.VerifierSauvegarde();
            QTRY_VERIFY_WITH_TIMEOUT(sauvegarde.enCours().isEmpty(), 30000);
        }

        QVERIFY(serveur.lire(QStringLiteral("ExportSAP.CSV")).contains("Article 2"));
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL")).toInt(), 0);
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs WHERE NoBadge IN ('30001', '30002')")).toInt(), 2);
        QVERIFY(site.dossier.existe(QStringLiteral("site/SauvegardeEPI.dat")));

        // The night state is read back through the program; each of the three jobs must be done on
        // the first of 4 attempts.
        const Resultat etat = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--etat-nuit") });
        QCOMPARE(etat.code, 0);
        for (const char* tache : { "ExportConsommationMeridiane", "ImportSalarieMeridiane", "SauvegarderBase" }) {
            QVERIFY2(etat.sortie.contains(QStringLiteral("%1: fait on 2026-12-07, attempt 1 of 4").arg(QLatin1String(tache))),
                qPrintable(etat.sortie));
        }
        // The job that was not configured must still be listed, as never run.
        QVERIFY2(etat.sortie.contains(QLatin1String("TransfertSAPValdorian: never run")), qPrintable(etat.sortie));
    }

    // SIGTERM while the night's upload hangs on a server that accepts and
    // never answers: the station ends in order at once, marks nothing, and
    // its record leaves the export to run again.
    void arretPendantUnDepotBloque()
    {
        // The station runs on the wall clock: the last two minutes of a day
        // are waited out, so the window opens and the export starts on one day.
        if (QTime::currentTime() > QTime(23, 58))
            QTest::qWait(QTime::currentTime().msecsTo(QTime(23, 59, 59, 999)) + 1000);
        const QTime maintenant = QTime::currentTime();
        // The backup time is set one minute before now, or at midnight just after midnight, so the
        // window is already open when the station starts.
        const QTime heure = maintenant < QTime(0, 1) ? QTime(0, 0) : maintenant.addSecs(-60);
        SiteDemo site;
        // The server listens but never sends anything, so the upload connects and then blocks.
        QTcpServer muet;
        QVERIFY(muet.listen(QHostAddress::LocalHost));
        site.meridianeVers(muet.serverPort());
        site.regler("Machine", "MachineServeur", QStringLiteral("OUI"));
        site.regler("Base de donn\u00e9e", "HeureSauvegarde", heure.toString(QStringLiteral("HH:mm:ss")));

        QProcess station;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        station.setProcessEnvironment(environnement);
        station.start(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude"), { QStringLiteral("--demo"), site.racine });
        QVERIFY(station.waitForStarted());
        // EtatNuit.ini records each job's state; "en cours" means the export has started and not
        // finished.
        const QString etat = site.racine + QStringLiteral("/EtatNuit.ini");
        const auto exportEnCours = [&] {
            return FnVeradav::LireIniString(etat, QStringLiteral("ExportConsommationMeridiane"), QStringLiteral("Etat"), QString())
                == QLatin1String("en cours");
        };
        QVERIFY(QTest::qWaitFor(exportEnCours, 90000));
        // Gives the upload a second to block on the silent server.
        QTest::qWait(1000);

        QElapsedTimer duree;
        duree.start();
        ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
        const bool fini = station.waitForFinished(10000);
        if (!fini)
            station.kill();
        QVERIFY(fini);
        qInfo("ended %lld ms after SIGTERM", static_cast<long long>(duree.elapsed()));
        // An orderly end must come within 2 seconds, not after a network timeout.
        QVERIFY2(duree.elapsed() < 2000, qPrintable(QString::number(duree.elapsed())));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        // Running=NON in RUNAUTO.INI shows that the station went through its orderly stop.
        QCOMPARE(FnVeradav::LireIniString(site.racine + QStringLiteral("/RUNAUTO.INI"), QStringLiteral("Application"), QStringLiteral("Running"), QString()),
            QStringLiteral("NON"));
        // The three lines stay pending and the export stays "en cours", so the next run sends them
        // again.
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL")).toInt(), 3);
        QVERIFY(exportEnCours());
    }

    // The process killed once the file is complete on the server but before
    // its lines are marked: the next run sends the same lines again.
    void tueEntreDepotEtMarquage()
    {
        SiteDemo site;
        DossierStation serveur;
        {
            // The extra argument names the station database. The checks below rely on the file
            // appearing on the server while the lines are still unmarked.
            PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("motdepasse"),
                QStringLiteral("verrou:") + site.racine + QStringLiteral("/EPI.db") });
            QVERIFY(ftp.port() > 0);
            site.meridianeVers(ftp.port());
            QProcess station;
            station.start(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude"),
                { QStringLiteral("--dossier"), site.racine, QStringLiteral("--exporter") });
            // The process is killed as soon as the file exists on the server.
            QVERIFY(QTest::qWaitFor([&] { return serveur.existe(QStringLiteral("ExportSAP.CSV")); }, 30000));
            station.kill();
            QVERIFY(station.waitForFinished(10000));
        } // the server ends, and its lock with it
        const QByteArray premier = serveur.lire(QStringLiteral("ExportSAP.CSV"));
        QCOMPARE(premier.count("Article"), 3);
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL")).toInt(), 3);

        // The first file is removed so that the comparison below sees only the second upload.
        QVERIFY(QFile::remove(serveur.chemin(QStringLiteral("ExportSAP.CSV"))));
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("motdepasse") });
        QVERIFY(ftp.port() > 0);
        site.meridianeVers(ftp.port());
        const Resultat r = lancer({ QStringLiteral("--dossier"), site.racine, QStringLiteral("--exporter") });
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        // The second run sends the same three lines, byte for byte.
        QCOMPARE(serveur.lire(QStringLiteral("ExportSAP.CSV")), premier);
        QCOMPARE(site.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL")).toInt(), 0);
    }

    // A CORVO site posts each sale line once it is recorded.
    void venteCorvoPostee()
    {
        SiteDemo site;
        DossierStation recu;
        PairErp http({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(http.port() > 0);
        // The station's posting address and port point at the local HTTP peer.
        site.regler("SAP", "Adresse", QStringLiteral("127.0.0.1"));
        site.regler("SAP", "Port", QString::number(http.port()));

        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 12, 7), QTime(11, 0)));
        Afficheur afficheur;
        Station station(site.racine, horloge, afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        // These flags are set after the ini file is read, so they override it.
        station.parametres.TransfertSAP = true;
        station.parametres.CORVO = true;
        // The service name must come out as the cost centre in the posted document.
        station.UtilisateurCourant.NomService = QStringLiteral("PNC");
        std::unique_ptr<Base> base = Base::ouvrir(station);
        station.setBase(base.get());
        ExportIDocSap idoc(station);
        EnregistrementVente vente(station);
        vente.setExportIDoc(&idoc);
        LigneEmplacement article;
        article.Reference = 1;
        article.Designation = QStringLiteral("Gants");
        article.RefFournisseur = QStringLiteral("4711");

        // posteTermine is emitted when a background post ends; its first argument is true on
        // success.
        QSignalSpy fins(&idoc.envois(), &ExportSAPCorvoDiffere::posteTermine);
        QVERIFY(vente.EnregistrerVente(article, 1, 1));

        // The sale is recorded; the document follows in the background.
        QVERIFY(horloge.attendreQue([&] { return !fins.isEmpty(); }, 30000));
        QCOMPARE(fins.constFirst().constFirst().toBool(), true);
        const QByteArray document = recu.lire(QStringLiteral("requete-1.bin"));
        // The supplier reference is padded with zeros to 18 digits: "4711" becomes 14 zeros
        // followed by 4711.
        QVERIFY(document.contains("<MATNR>000000000000004711</MATNR>"));
        QVERIFY(document.contains("<KOSTL>PNC</KOSTL>"));
        QVERIFY(document.contains("<BKTXT>Gants</BKTXT>"));
    }
};

QTEST_GUILESS_MAIN(TestErp)
#include "tst_erp.moc"
