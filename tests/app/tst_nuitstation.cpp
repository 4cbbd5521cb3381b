/*
 * One test runs a night of the server station with its clock moved to midday: the settings put the
 * backup hour a minute in the past, point the export at a slow local FTP peer and the import at a
 * folder holding a truncated workbook. Three pending sales are seeded, then badge 9 is presented
 * again and again while the export task is in progress, timing each answer. The test then waits
 * for the export and the backup to be done and the import to have failed. It checks the uploaded
 * file, the transfer flags, the attempt counts, the archive rotation and a clean stop with exit
 * code 0.
 */
#include "support/DossierStation.h"
#include "support/StationDemo.h"

#include "data/Base.h"
#include "data/EtatNuit.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "integration/PairsErp.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

namespace {

// A workbook cut short: a zip whose directory never comes.
bool classeurHostile(const QString& fichier)
{
    // The explicit length of 10 keeps the embedded zero bytes, which the plain char-pointer
    // constructor would cut at the first one; the result is false when the file cannot be opened
    // or nothing is written.
    QFile f(fichier);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(1500, '\xff')) > 0;
}

} // namespace

// One night of the server station as its program assembles it, on the
// system clock moved to midday, with a real FTP server and a hostile workbook, while an
// employee keeps badging.
class TestNuitStation : public QObject
{
    Q_OBJECT

private slots:
    void nuitAvecUnClasseurHostile()
    {
        StationDemo demo;
        // The clock is moved before it is read, so debut is the shifted time and HeureSauvegarde
        // becomes debut minus 60 s, a time of day that has already passed when the station starts.
        demo.horloge.decalerVers(QTime(12, 0));
        const QTime debut = demo.horloge.maintenant().time();
        QString raison;
        QVERIFY2(demo.preparer(raison), qPrintable(raison));
        DossierStation serveur;
        // A slow server: the upload lasts several badge cycles.
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), QStringLiteral("erp"), QStringLiteral("motdepasse"), QStringLiteral("lent-10") });
        QVERIFY(ftp.port() > 0);
        const QList<std::array<QString, 3>> reglages {
            { QStringLiteral("Machine"), QStringLiteral("MachineServeur"), QStringLiteral("OUI") },
            { QStringLiteral("Machine"), QStringLiteral("MERIDIANE"), QStringLiteral("OUI") },
            { QStringLiteral("Base de donn\u00e9e"), QStringLiteral("HeureSauvegarde"), debut.addSecs(-60).toString(QStringLiteral("HH:mm:ss")) },
            { QStringLiteral("Export "), QStringLiteral("FTP.RemoteAddress"), QStringLiteral("127.0.0.1:%1").arg(ftp.port()) },
            { QStringLiteral("Export "), QStringLiteral("FTP.UserName "), QStringLiteral("erp") },
            { QStringLiteral("Export "), QStringLiteral("FTP.Password"), QStringLiteral("motdepasse") },
            { QStringLiteral("Import "), QStringLiteral("Repertoire"), demo.dossier },
        };
        QVERIFY(demo.regler(reglages));
        // The import folder is demo.dossier, so the import task meets this file; nuitFinie expects
        // that task to end in Echec because of it.
        QVERIFY(classeurHostile(demo.dossier + QStringLiteral("/Effectif PNC Distributeur.xls")));
        // Last year's archive of the same day, and the file of the previous export.
        const QDate aujourdhui = demo.horloge.maintenant().date();
        const QString archives = demo.dossier + QStringLiteral("/ExportSAP/Archives/");
        QVERIFY(QDir().mkpath(archives));
        const QString anDernier = archives + QStringLiteral("ExportSAP") + aujourdhui.addYears(-1).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv");
        for (const auto& [fichier, contenu] : { std::pair { anDernier, QByteArray("l'an dernier\r\n") },
                 std::pair { demo.dossier + QStringLiteral("/ExportSAP/ExportSAP.CSV"), QByteArray("hier\r\n") } }) {
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenu);
        }

        demo.assembler();
        QCOMPARE(demo.assemblage->demarrer(), Demarrage::Issue::EnService);
        Base& base = *demo.station->base();
        QVERIFY(base.executer(QStringLiteral("UPDATE DetailVente SET TransfertOK = 1")).isActive());
        for (int i = 0; i < 3; ++i) {
            // Sales 9100, 9101 and 9102 are dated one hour back and belong to badge 3; their
            // detail rows leave TransfertOK unset, which makes them pending.
            QVERIFY(base.executer(QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom) VALUES (?, ?, ?, 'Demo', 'Nuit')"),
                            { 9100 + i, demo.horloge.maintenant().addSecs(-3600), DonneesDemo::badge(3) })
                        .isActive());
            QVERIFY(base.executer(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, NoMachine) "
                                                 "VALUES (?, 1, ?, 1, 1)"),
                            { 9100 + i, QStringLiteral("Article de nuit %1").arg(i) })
                        .isActive());
        }
        QTest::qWait(1000);

        PresentateurBadges* presentateur = demo.lecteur.presentateur();
        // A new EtatNuit is built on each call, for today's date, so every check reads the task's
        // state afresh.
        auto fiche = [&](const char* tache) {
            return EtatNuit(demo.station->chemin(QLatin1String(EtatNuit::NomFichier))).fiche(QLatin1String(tache), aujourdhui);
        };
        auto nuitFinie = [&] {
            return fiche("ExportConsommationMeridiane").etat == EtatNuit::Etat::Fait
                && fiche("ImportSalarieMeridiane").etat == EtatNuit::Etat::Echec && fiche("SauvegarderBase").etat == EtatNuit::Etat::Fait;
        };
        // Badges are answered while the export waits on the server.
        QVERIFY(QTest::qWaitFor([&] { return fiche("ExportConsommationMeridiane").etat == EtatNuit::Etat::EnCours; }, 90000));
        int pendantExport = 0;
        qint64 plusLongueReponseMs = 0;
        QElapsedTimer duree;
        duree.start();
        // Each turn presents badge 9, waits for it to be shown and keeps the slowest answer, then
        // waits for the idle message before the next badge; the 90 s bound stops the loop if the
        // export never leaves EnCours.
        while (fiche("ExportConsommationMeridiane").etat == EtatNuit::Etat::EnCours && duree.elapsed() < 90000) {
            demo.ecran.vider();
            QElapsedTimer reponse;
            reponse.start();
            QVERIFY(presentateur->presenter(DonneesDemo::badge(9)));
            QVERIFY2(QTest::qWaitFor([&] { return demo.ecran.aAffiche(DonneesDemo::badge(9), QString()); }, 15000), "badge not answered");
            plusLongueReponseMs = qMax(plusLongueReponseMs, reponse.elapsed());
            // The bool adds 1 only when the export was still running after the answer, so a badge
            // answered after the upload ended is not counted.
            pendantExport += fiche("ExportConsommationMeridiane").etat == EtatNuit::Etat::EnCours;
            QVERIFY(QTest::qWaitFor([&] { return demo.afficheur.ligne1() == demo.station->catalogue.MessageAttente(); }, 30000));
        }
        const EtatNuit::Fiche export_ = fiche("ExportConsommationMeridiane");
        qInfo("%d badges answered while the export ran (%lld s), the slowest in %lld ms", pendantExport,
            static_cast<long long>(export_.debut.secsTo(export_.fin)), static_cast<long long>(plusLongueReponseMs));
        QVERIFY(pendantExport > 0);
        // The import and the backup follow at the next checks.
        static_cast<void>(QTest::qWaitFor(nuitFinie, 120000));
        QFile etat(demo.station->chemin(QLatin1String(EtatNuit::NomFichier)));
        // The file is opened only to supply that failure text, so the result of open is not
        // checked.
        etat.open(QIODevice::ReadOnly);
        QVERIFY2(nuitFinie(), etat.readAll().constData());

        // The export reached the server once, complete, under its name.
        QCOMPARE(serveur.fichiers(), QStringList { QStringLiteral("ExportSAP.CSV") });
        QFile local(demo.dossier + QStringLiteral("/ExportSAP/ExportSAP.CSV"));
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray envoye = serveur.lire(QStringLiteral("ExportSAP.CSV"));
        // The uploaded bytes must equal the local file, so the slow upload is known to be
        // complete.
        QCOMPARE(envoye, local.readAll());
        QCOMPARE(envoye.count("Article de nuit"), 3);
        QSqlQuery restants = base.executer(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE TransfertOK IS NULL"));
        QVERIFY(restants.next());
        QCOMPARE(restants.value(0).toInt(), 0);
        // One attempt for each task: the slow export was not retried, and the failed import was
        // not tried again within the wait.
        QCOMPARE(fiche("ExportConsommationMeridiane").essais, 1);
        QCOMPARE(fiche("ImportSalarieMeridiane").essais, 1);
        // Archives: last year's intact, the previous file under today's name.
        QFile ancienne(anDernier);
        QVERIFY(ancienne.open(QIODevice::ReadOnly));
        QCOMPARE(ancienne.readAll(), QByteArray("l'an dernier\r\n"));
        // The previous export file, holding "hier", must now be archived under today's date.
        QFile hier(archives + QStringLiteral("ExportSAP") + aujourdhui.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv"));
        QVERIFY(hier.open(QIODevice::ReadOnly));
        QCOMPARE(hier.readAll(), QByteArray("hier\r\n"));

        demo.arret->demander(false);
        // fins receives the exit code of the stop; a single 0 is required.
        QVERIFY(QTest::qWaitFor([&] { return !demo.fins.isEmpty(); }, 5000));
        QCOMPARE(demo.fins, QList<int> { 0 });
    }
};

QTEST_MAIN(TestNuitStation)
#include "tst_nuitstation.moc"
