/*
 * Checks the nightly schedule and the backup copies of Sauvegarde on a test station, with no real
 * job, drive or database server involved. TachesEnregistrees takes the place of the nightly jobs:
 * it records each start under a short name and ends it as the test sets. Systeme writes a fake
 * mounts file and sysfs tree, so removable-drive detection sees only the disks a test describes,
 * and ServeurSimule makes the embedded engine act as a server that writes the backup itself. Tests
 * move the station clock with reglerHeure, call VerifierSauvegarde or SauvegarderBase, then read
 * the recorded calls, the EtatNuit record and the journal contexts. Each Sauvegarde is pointed at
 * fake system sources first, through isoler or setSourcesSysteme, so the host's own drives never
 * count.
 */
#include "StationDeTest.h"

#include "core/FnVeradav.h"
#include "data/EtatNuit.h"
#include "data/Sauvegarde.h"
#include "data/sqlite/DialecteSqlite.h"
#include "data/TachesQuotidiennes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records the jobs started, in order, and ends them as told: done at once
// by default, failed, throwing, or left running until `finir`.
class TachesEnregistrees : public TachesQuotidiennes
{
public:
    // How a recorded job ends. Reussie calls fin at once with success, and Echouee with a failure
    // and a reason. BadAlloc throws out of lancer, and EnCours keeps fin until finir is called.
    enum class Issue
    {
        Reussie,
        Echouee,
        BadAlloc,
        EnCours,
    };

    // The short name is appended before the outcome, so a job that throws still counts as called.
    // A name with no entry in issues succeeds.
    void lancer(Tache tache, Fin fin) override
    {
        // Short names the tests use in appels and issues. A Tache missing from this table records
        // an empty name.
        static const QHash<Tache, QString> courts { { Tache::VerifierAlertStock, QStringLiteral("alerte") },
            { Tache::TransfertSAPValdorian, QStringLiteral("transfertValdorian") }, { Tache::ImportSalarieSAP, QStringLiteral("importSAP") },
            { Tache::ExportConsommationMeridiane, QStringLiteral("exportMeridiane") },
            { Tache::ImportSalarieMeridiane, QStringLiteral("importMeridiane") } };
        const QString nom = courts.value(tache);
        appels << nom;
        switch (issues.value(nom, Issue::Reussie)) {
        case Issue::Reussie:
            fin(true, {});
            break;
        case Issue::Echouee:
            fin(false, QStringLiteral("serveur FTP muet"));
            break;
        case Issue::BadAlloc:
            // The exception leaves lancer before fin is ever called. Sauvegarde survives it, as
            // tacheQuiLeveEssayeeAvecDesPausesCroissantes checks.
            throw std::bad_alloc();
        case Issue::EnCours:
            // Only one pending job is kept; a second EnCours job would replace the first one's
            // fin.
            enAttente = fin;
            break;
        }
    }

    // Ends the pending job. A failure carries the reason "coupure", which
    // tacheEnCoursPuisEchecPuisReussite reads back from the record.
    void finir(bool reussi)
    {
        // enAttente is emptied before fin runs. So if fin starts another job that stays pending,
        // that job's new fin is kept rather than cleared afterwards.
        const Fin fin = std::exchange(enAttente, {});
        fin(reussi, reussi ? QString() : QStringLiteral("coupure"));
    }

    // Short names of every started job in call order, repeated attempts included.
    QStringList appels;
    // Outcome per short name; names absent from it succeed.
    QHash<QString, Issue> issues;
    // Callback of the job left running; empty when none is pending.
    Fin enAttente;
};

const QString SectionBase = QStringLiteral("Base de donn\u00e9e");

// An instant at the given time on a day of the one month these tests use.
QDateTime le(int jour, const QTime& heure)
{
    return QDateTime(QDate(2026, 3, jour), heure);
}

// A fake /proc/mounts and /sys describing the block devices.
struct Systeme
{
    // Root of the fake tree, removed along with the Systeme object.
    QTemporaryDir dossier;

    // Path of the fake mounts file. Its lines follow /proc/mounts: device, mount point, type,
    // options and two numbers.
    QString montages() const { return dossier.filePath(QStringLiteral("mounts")); }
    // Root of the fake sysfs tree, with block and class/block folders as under /sys.
    QString sys() const { return dossier.filePath(QStringLiteral("sys")); }

    // Describes one disk the way sysfs does. block/<nom>/removable holds 1 or 0, and
    // class/block/<nom> links to that folder. Each partition is a subfolder holding a partition
    // file, linked from class/block under its own name, so sdb1 can be traced back to its disk
    // sdb.
    void disque(const QString& nom, bool amovible, const QStringList& partitions = {}) const
    {
        const QString racine = sys() + QStringLiteral("/block/") + nom;
        QDir().mkpath(racine);
        ecrire(racine + QStringLiteral("/removable"), amovible ? "1\n" : "0\n");
        QDir().mkpath(sys() + QStringLiteral("/class/block"));
        QFile::link(racine, sys() + QStringLiteral("/class/block/") + nom);
        for (const QString& partition : partitions) {
            QDir().mkpath(racine + QLatin1Char('/') + partition);
            ecrire(racine + QLatin1Char('/') + partition + QStringLiteral("/partition"), "1\n");
            QFile::link(racine + QLatin1Char('/') + partition, sys() + QStringLiteral("/class/block/") + partition);
        }
    }

    // Replaces the whole file with the given lines, each one ended by a newline, the last
    // included.
    void monter(const QStringList& lignes) const { ecrire(montages(), lignes.join(QLatin1Char('\n')).toUtf8() + '\n'); }

    // A failing QVERIFY here fails the running test and returns from ecrire only, so the calling
    // code carries on.
    static void ecrire(const QString& chemin, const QByteArray& octets)
    {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(octets);
    }
};

// Returns the row count of one table in a backup file, or -1 when the file will not open, fails
// its integrity check or lacks the table. The 200-site backup in copieCoherenteVersLesDeuxCibles
// gives 200.
int compterLignes(const QString& fichier, const QString& table)
{
    int nombre = -1;
    const QString nom = QStringLiteral("lecture-sauvegarde");
    {
        QSqlDatabase copie = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        copie.setDatabaseName(fichier);
        // The file is opened read-only, so counting never changes the file under test.
        copie.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (copie.open()) {
            QSqlQuery integrite(QStringLiteral("PRAGMA integrity_check"), copie);
            // integrity_check answers with the single row "ok" for a sound file. Any other answer
            // leaves the count at -1.
            if (integrite.next() && integrite.value(0).toString() == QLatin1String("ok")) {
                QSqlQuery requete(QStringLiteral("SELECT COUNT(*) FROM ") + table, copie);
                if (requete.next())
                    nombre = requete.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(nom);
    return nombre;
}

// SQL Server's side of a backup, played by the embedded engine: the file
// lands in the folder shared with the station, as a share would show it.
class ServeurSimule : public DialecteSqlite
{
public:
    // Tells Sauvegarde that the server, not the station, writes the backup file.
    bool sauvegardeSurServeur() const override { return true; }
    // Records the path the station passes. When a share folder is set, it writes a short text
    // there as SauvegardeEPI.dat, the way the server's file would appear through the share. It
    // reports success in every case, so only the station's own copy step can fail.
    bool sauvegarder(QSqlDatabase&, const QString&, const QString& fichier, Horloge&, QString&) const override
    {
        recu = fichier;
        if (!partage.isEmpty())
            Systeme::ecrire(QDir(partage).filePath(QStringLiteral("SauvegardeEPI.dat")), "copie du serveur");
        return true;
    }
    // mutable because sauvegarder is const; holds the last path received.
    mutable QString recu;
    // Folder the station sees as the server's backup folder; empty when the share cannot be seen.
    QString partage;
};

} // namespace

// Each slot builds its own station with StationDeTest and its own Sauvegarde; only m_sansCle is
// shared.
class TestSauvegarde : public QObject
{
    Q_OBJECT

private:
    // A machine without removable drives, whatever this one has plugged in.
    Systeme m_sansCle;

    // Points a Sauvegarde at m_sansCle's files, so the host's own mounts and devices play no part.
    void isoler(Sauvegarde& sauvegarde) const { sauvegarde.setSourcesSysteme(m_sansCle.montages(), m_sansCle.sys()); }

private slots:
    // One mount of / on sda1, but no sysfs entry for any disk, so no mounted device can turn out
    // removable.
    void initTestCase() { m_sansCle.monter({ QStringLiteral("/dev/sda1 / ext4 rw 0 0") }); }

    void fenetre_data()
    {
        QTest::addColumn<QTime>("heure");
        QTest::addColumn<bool>("du");
        // With 02:30 as the set time, the window excludes 02:30:00.000 itself and includes
        // 02:40:04.800. Each row lies one millisecond inside or outside one of those bounds.
        QTest::newRow("a l'heure pile") << QTime(2, 30, 0) << false;
        QTest::newRow("juste apres") << QTime(2, 30, 0, 1) << true;
        QTest::newRow("fin de fenetre") << QTime(2, 40, 4, 800) << true;
        QTest::newRow("apres la fenetre") << QTime(2, 40, 4, 801) << false;
        QTest::newRow("avant") << QTime(2, 29, 59, 999) << false;
    }
    void fenetre()
    {
        QFETCH(QTime, heure);
        QFETCH(bool, du);
        // estDu is a static check on the time of day alone; no clock or record takes part.
        QCOMPARE(Sauvegarde::estDu(heure, QTime(2, 30)), du);
    }

    void travailDeNuitUneFoisParJourDansLaFenetre()
    {
        // The clock starts one minute before the window. The station is the server with MERIDIANE
        // on, so its nightly jobs are exportMeridiane and importMeridiane.
        StationDeTest t(le(2, QTime(2, 29, 0)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.MERIDIANE = true;
        t.ouvrirBase();
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        // Path where the local backup of database EPI is expected.
        const QString fichier = t.station.chemin(Sauvegarde::nomFichier(QStringLiteral("EPI")));

        // Exactly 02:30 is not yet due, so neither job nor backup runs.
        t.horloge.reglerHeure(le(2, QTime(2, 30, 0)));
        sauvegarde.VerifierSauvegarde();
        QVERIFY(taches.appels.isEmpty());
        QVERIFY(!QFile::exists(fichier));

        // One millisecond later, both jobs run in order, export then import, and the backup file
        // appears in the same check.
        t.horloge.reglerHeure(le(2, QTime(2, 30, 0, 1)));
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList({ "exportMeridiane", "importMeridiane" }));
        QVERIFY(QFile::exists(fichier));

        // A later check in the same window starts nothing, since each job already ran once that
        // day.
        t.horloge.reglerHeure(le(2, QTime(2, 35)));
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels.size(), 2);

        // The next day, at the very end of its window.
        t.horloge.reglerHeure(le(3, QTime(2, 40, 4, 800)));
        // The new day runs both jobs again: 2 + 2 gives 4 calls.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels.size(), 4);

        // A day checked only after its window is skipped.
        t.horloge.reglerHeure(le(4, QTime(2, 40, 4, 801)));
        // Day 4 is first checked one millisecond after its window, so nothing runs that day and
        // the count stays at 4.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels.size(), 4);
        // None of these checks logged anything.
        QVERIFY(t.contextesJournal().isEmpty());
    }

    // An import that throws (std::bad_alloc from a hostile workbook) fails
    // alone: the export and the backup run once, the import gets its
    // attempts after growing pauses, never one per check.
    void tacheQuiLeveEssayeeAvecDesPausesCroissantes()
    {
        // The clock starts 30 s into the window.
        StationDeTest t(le(2, QTime(2, 30, 30)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.MERIDIANE = true;
        t.ouvrirBase();
        TachesEnregistrees taches;
        // The import throws std::bad_alloc on every attempt.
        taches.issues[QStringLiteral("importMeridiane")] = TachesEnregistrees::Issue::BadAlloc;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        const QString fichier = t.station.chemin(Sauvegarde::nomFichier(QStringLiteral("EPI")));

        // A check every 30 s, as the service loop does, until the evening.
        QList<QTime> essais;
        // Checks every 30 s from 02:30:30 until 20:00, noting each time at which a new import call
        // appears.
        for (QDateTime instant = le(2, QTime(2, 30, 30)); instant < le(2, QTime(20, 0)); instant = instant.addSecs(30)) {
            t.horloge.reglerHeure(instant);
            // Counting calls before and after each check tells which checks started an import.
            const qsizetype avant = taches.appels.count(QStringLiteral("importMeridiane"));
            sauvegarde.VerifierSauvegarde();
            if (taches.appels.count(QStringLiteral("importMeridiane")) > avant)
                essais << instant.time();
            // The first check already writes the backup, even though the import threw during it.
            if (instant == le(2, QTime(2, 30, 30)))
                QVERIFY(QFile::exists(fichier));
        }
        // The pauses between attempts double: 1, 2, then 4 minutes. The fourth attempt is the
        // last; the record's count equals EssaisMax below.
        QCOMPARE(essais, QList<QTime>({ QTime(2, 30, 30), QTime(2, 31, 30), QTime(2, 33, 30), QTime(2, 37, 30) }));
        QCOMPARE(taches.appels.count(QStringLiteral("exportMeridiane")), 1);
        // The loop also reaches the daily stock alert, which starts exactly once.
        QCOMPARE(taches.appels.count(QStringLiteral("alerte")), 1);

        // The day's record for the import: failed after EssaisMax attempts, with a reason naming
        // bad_alloc.
        const EtatNuit::Fiche import = sauvegarde.etat().fiche(QStringLiteral("ImportSalarieMeridiane"), QDate(2026, 3, 2));
        QCOMPARE(import.etat, EtatNuit::Etat::Echec);
        QCOMPARE(import.essais, EtatNuit::EssaisMax);
        QVERIFY2(import.raison.contains(QLatin1String("bad_alloc")), qPrintable(import.raison));
        // Export and backup both end as done, so one failing job does not stop the others.
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("ExportConsommationMeridiane"), QDate(2026, 3, 2)).etat, EtatNuit::Etat::Fait);
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("SauvegarderBase"), QDate(2026, 3, 2)).etat, EtatNuit::Etat::Fait);
        // Each attempt logs one line under the import's name. The last line records that the
        // import was given up.
        QCOMPARE(t.contextesJournal().count(QStringLiteral("ImportSalarieMeridiane")), EtatNuit::EssaisMax);
        QVERIFY(t.lignesJournal().last().startsWith(QStringLiteral("VerifierSauvegarde|ImportSalarieMeridiane abandonné")));

        // The next night starts afresh.
        taches.issues.clear();
        t.horloge.reglerHeure(le(3, QTime(2, 31)));
        sauvegarde.VerifierSauvegarde();
        // Four calls on day 2 plus one on day 3 gives EssaisMax + 1. The export, done on day 2,
        // runs again on day 3 because each day has its own record.
        QCOMPARE(taches.appels.count(QStringLiteral("importMeridiane")), EtatNuit::EssaisMax + 1);
        QCOMPARE(taches.appels.count(QStringLiteral("exportMeridiane")), 2);
    }

    // The record outlives the process: a restart the same night runs only
    // what did not end, and what a crash cut short counts as an attempt.
    void redemarrageLaMemeNuit()
    {
        StationDeTest t(le(2, QTime(2, 31)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.MERIDIANE = true;
        t.ouvrirBase();
        {
            TachesEnregistrees taches;
            // The import is left running, so this first Sauvegarde never learns its outcome.
            taches.issues[QStringLiteral("importMeridiane")] = TachesEnregistrees::Issue::EnCours;
            Sauvegarde sauvegarde(t.station, taches);
            isoler(sauvegarde);
            sauvegarde.VerifierSauvegarde();
            QCOMPARE(taches.appels, QStringList({ "exportMeridiane", "importMeridiane" }));
            // Nothing else starts while a job runs.
            t.horloge.reglerHeure(le(2, QTime(2, 32)));
            // A check one minute later starts nothing while the import is pending.
            sauvegarde.VerifierSauvegarde();
            QCOMPARE(taches.appels.size(), 2);
            // enCours names the running job by its record name, not by its short test name.
            QCOMPARE(sauvegarde.enCours(), QStringLiteral("ImportSalarieMeridiane"));
            // The process ends here, the import never reported.
        }
        TachesEnregistrees taches;
        // A second Sauvegarde on the same station folder reads the record the first one left.
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        // The interrupted import is still EnCours on disk, and it counts as attempt 1.
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("ImportSalarieMeridiane"), QDate(2026, 3, 2)).etat, EtatNuit::Etat::EnCours);
        // Before the pause of its first attempt is over: nothing.
        t.horloge.reglerHeure(le(2, QTime(2, 31, 59)));
        // The clock is moved back to 02:31:59, under a minute after the 02:31 attempt. The
        // one-minute pause is not over, so nothing starts.
        sauvegarde.VerifierSauvegarde();
        QVERIFY(taches.appels.isEmpty());
        // After the window too, the import gets its second attempt, then the backup runs; the export does not.
        t.horloge.reglerHeure(le(2, QTime(3, 15)));
        // At 03:15, after the window, only the unfinished import is retried; the export, already
        // done, is not.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList({ "importMeridiane" }));
        // This is the second attempt, because the run cut short counted as the first.
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("ImportSalarieMeridiane"), QDate(2026, 3, 2)).essais, 2);
        QVERIFY(QFile::exists(t.station.chemin(Sauvegarde::nomFichier(QStringLiteral("EPI")))));
        // That night's backup is done once the import has ended.
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("SauvegarderBase"), QDate(2026, 3, 2)).etat, EtatNuit::Etat::Fait);

        // A third process the same day runs nothing at all.
        TachesEnregistrees apres;
        // The jobs and the backup are all done for the day, so a third Sauvegarde starts nothing,
        // even inside the window.
        Sauvegarde troisieme(t.station, apres);
        isoler(troisieme);
        t.horloge.reglerHeure(le(2, QTime(2, 35)));
        troisieme.VerifierSauvegarde();
        QVERIFY(apres.appels.isEmpty());
    }

    // A job on a worker: the next ones wait for its outcome; a failure is
    // retried after its pause, a success never again that day.
    void tacheEnCoursPuisEchecPuisReussite()
    {
        StationDeTest t(le(2, QTime(2, 31)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.MERIDIANE = true;
        t.ouvrirBase();
        TachesEnregistrees taches;
        // The export stays running until finir. The import, which would succeed at once, does not
        // start while the export is pending.
        taches.issues[QStringLiteral("exportMeridiane")] = TachesEnregistrees::Issue::EnCours;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList({ "exportMeridiane" }));
        // Failing the pending export stores the reason "coupure" in its record.
        taches.finir(false);
        QCOMPARE(sauvegarde.etat().fiche(QStringLiteral("ExportConsommationMeridiane"), QDate(2026, 3, 2)).raison, QStringLiteral("coupure"));
        t.horloge.reglerHeure(le(2, QTime(2, 31, 30)));
        // At 02:31:30 the export's one-minute pause is not over, but the import is now free to run
        // and succeeds.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList({ "exportMeridiane", "importMeridiane" }));
        t.horloge.reglerHeure(le(2, QTime(2, 32, 0)));
        // At 02:32 the export is retried and again stays pending, making the third call.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels.size(), 3);
        // Its success ends it. The checks every minute from 02:33 to 02:58 then start nothing
        // more.
        taches.finir(true);
        for (int minute = 33; minute < 59; ++minute) {
            t.horloge.reglerHeure(le(2, QTime(2, minute)));
            sauvegarde.VerifierSauvegarde();
        }
        QCOMPARE(taches.appels, QStringList({ "exportMeridiane", "importMeridiane", "exportMeridiane" }));
        const EtatNuit::Fiche fiche = sauvegarde.etat().fiche(QStringLiteral("ExportConsommationMeridiane"), QDate(2026, 3, 2));
        QCOMPARE(fiche.etat, EtatNuit::Etat::Fait);
        // Two attempts in all, and the success clears the earlier reason.
        QCOMPARE(fiche.essais, 2);
        QVERIFY(fiche.raison.isEmpty());
    }

    void etatIlliblePasDeRelanceDansLeProcessus()
    {
        StationDeTest t(le(2, QTime(2, 31)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.MERIDIANE = true;
        t.ouvrirBase();
        // The record cannot be written (a folder in its place): the jobs
        // still run once in this process, and the failure is logged.
        QVERIFY(QDir().mkpath(t.station.chemin(QLatin1String(EtatNuit::NomFichier))));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        // The first check runs both jobs even though there is no record to save them in.
        sauvegarde.VerifierSauvegarde();
        t.horloge.reglerHeure(le(2, QTime(2, 33)));
        // Two minutes later nothing reruns, because this process keeps the outcomes in memory.
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList({ "exportMeridiane", "importMeridiane" }));
        // The failed record write is logged under VerifierSauvegarde.
        QVERIFY(t.contextesJournal().contains(QStringLiteral("VerifierSauvegarde")));
    }

    void heureDeSauvegardeLueDansAutomatIni()
    {
        // The clock is 30 s after 23:00, which is due only if HeureSauvegarde from the ini
        // replaces 02:30.
        StationDeTest t(le(2, QTime(23, 0, 30)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.TransfertSAP = true;
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), SectionBase, QStringLiteral("HeureSauvegarde"), QStringLiteral("23:00")));
        t.ouvrirBase();
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.VerifierSauvegarde();
        // TransfertSAP on its own starts importSAP, here at 23:00:30.
        QCOMPARE(taches.appels, QStringList { QStringLiteral("importSAP") });
    }

    void variantesDuTravailDeNuit_data()
    {
        QTest::addColumn<bool>("transfertSap");
        QTest::addColumn<bool>("valdorian");
        QTest::addColumn<bool>("meridiane");
        QTest::addColumn<QStringList>("appels");
        QTest::addColumn<QStringList>("journal");
        // With TransfertSAP and VALDORIAN on, transfertValdorian runs in place of both importSAP
        // and the Meridiane jobs. It logs one transfertSAP line stamped with the clock's time.
        QTest::newRow("SAP Valdorian") << true << true << true << QStringList { "transfertValdorian" } << QStringList { "transfertSAP|02/03/2026 02:31:00" };
        QTest::newRow("SAP sans variante") << true << false << false << QStringList { "importSAP" } << QStringList();
        // MERIDIANE alone gives the export, then the import.
        QTest::newRow("Meridiane") << false << false << true << QStringList { "exportMeridiane", "importMeridiane" } << QStringList();
        // VALDORIAN without TransfertSAP starts nothing.
        QTest::newRow("aucune") << false << true << false << QStringList() << QStringList();
    }
    void variantesDuTravailDeNuit()
    {
        QFETCH(bool, transfertSap);
        QFETCH(bool, valdorian);
        QFETCH(bool, meridiane);
        QFETCH(QStringList, appels);
        QFETCH(QStringList, journal);
        StationDeTest t(le(2, QTime(2, 31)));
        t.station.parametres.MachineServeur = true;
        t.station.parametres.TransfertSAP = transfertSap;
        t.station.parametres.VALDORIAN = valdorian;
        t.station.parametres.MERIDIANE = meridiane;
        t.ouvrirBase();
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, appels);
        QCOMPARE(t.lignesJournal(), journal);
        // Whatever the variant, the backup file is written.
        QVERIFY(QFile::exists(t.station.chemin(QStringLiteral("SauvegardeEPI.dat"))));
    }

    void alerteDeStockSelonLeNumeroDeMachine()
    {
        StationDeTest t(le(2, QTime(17, 13, 0)));
        // Numero Machine is 2 in the Machine section, and MachineServeur stays unset.
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), QStringLiteral("2")));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.VerifierSauvegarde();
        // At 17:13:00 the alert is not yet due for this machine number.
        QVERIFY(taches.appels.isEmpty());
        t.horloge.reglerHeure(le(2, QTime(17, 13, 1)));
        // One second later it is due, and two checks in a row still start it only once.
        sauvegarde.VerifierSauvegarde();
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList { QStringLiteral("alerte") });
        // Not the server: no nightly job even in its window.
        t.horloge.reglerHeure(le(3, QTime(2, 31)));
        sauvegarde.VerifierSauvegarde();
        QCOMPARE(taches.appels, QStringList { QStringLiteral("alerte") });
        t.horloge.reglerHeure(le(3, QTime(17, 20)));
        sauvegarde.VerifierSauvegarde();
        // Each day's alert starts once, so day 3 adds the second call.
        QCOMPARE(taches.appels.size(), 2);
    }

    void numeroDeMachineTropGrandJournaliseAChaqueAppel()
    {
        StationDeTest t(le(2, QTime(2, 31)));
        t.station.parametres.MachineServeur = true;
        // With machine number 49, neither check starts a job, and each of the two checks logs its
        // own line.
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), QStringLiteral("49")));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.VerifierSauvegarde();
        sauvegarde.VerifierSauvegarde();
        QVERIFY(taches.appels.isEmpty());
        QCOMPARE(t.contextesJournal(), QStringList({ "VerifierSauvegarde", "VerifierSauvegarde" }));
    }

    void copieCoherenteVersLesDeuxCibles()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        // 200 committed sites; the backup must hold exactly these.
        for (int i = 1; i <= 200; ++i)
            QVERIFY(base.executer(QStringLiteral("INSERT INTO Sites VALUES (?, ?)"), { i, QStringLiteral("Site %1").arg(i) }).isActive());
        // Another station process is in the middle of a write: the backup holds only committed rows.
        const std::unique_ptr<Base> autre = base.nouvelleConnexion();
        // The other connection's insert of site 999 stays uncommitted for the whole backup and is
        // rolled back after it.
        QVERIFY(autre->commencerTransaction());
        QVERIFY(autre->executer(QStringLiteral("INSERT INTO Sites VALUES (999, 'pas encore')")).isActive());

        Systeme systeme;
        QTemporaryDir cle;
        QTemporaryDir chemin;
        // sda is a fixed disk holding /. sdb is removable and its partition sdb1 is mounted on
        // cle, so cle becomes the removable target.
        systeme.disque(QStringLiteral("sda"), false, { QStringLiteral("sda1") });
        systeme.disque(QStringLiteral("sdb"), true, { QStringLiteral("sdb1") });
        systeme.monter({ QStringLiteral("/dev/sda1 / ext4 rw 0 0"), QStringLiteral("/dev/sdb1 %1 vfat rw 0 0").arg(cle.path()) });
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), SectionBase, QStringLiteral("CheminSauvegarde"), chemin.path()));
        // Old files sit at the local target and in CheminSauvegarde; the backup replaces both.
        QVERIFY(t.dossier.ecrire(QStringLiteral("SauvegardeEPI.dat"), "ancienne sauvegarde"));
        Systeme::ecrire(chemin.filePath(QStringLiteral("SauvegardeEPI.dat")), "ancienne copie");

        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        // These fake system files are used instead of m_sansCle, so the removable drive is seen.
        sauvegarde.setSourcesSysteme(systeme.montages(), systeme.sys());
        // Should the backup wait at any point, nothing may be missing meanwhile.
        bool manquante = false;
        // The callback, scheduled on the test clock, notes whether the local backup or the
        // CheminSauvegarde copy is ever absent.
        t.horloge.programmer(1, [&] {
            for (const QString& copie : { t.station.chemin(QStringLiteral("SauvegardeEPI.dat")), chemin.filePath(QStringLiteral("SauvegardeEPI.dat")) })
                manquante = manquante || !QFile::exists(copie);
        });
        sauvegarde.SauvegarderBase();
        // The rollback comes only after the backup, so the uncommitted row existed throughout.
        autre->annulerTransaction();

        const QString locale = t.station.chemin(QStringLiteral("SauvegardeEPI.dat"));
        // compterLignes also runs integrity_check, so 200 means a sound file holding only the
        // committed rows.
        QCOMPARE(compterLignes(locale, QStringLiteral("Sites")), 200);
        const QByteArray octets = t.dossier.lire(QStringLiteral("SauvegardeEPI.dat"));
        // The key copy has the same size and bytes as the local backup.
        QCOMPARE(QFile(cle.filePath(QStringLiteral("SauvegardeEPI.dat"))).size(), octets.size());
        QFile copieCle(cle.filePath(QStringLiteral("SauvegardeEPI.dat")));
        QVERIFY(copieCle.open(QIODevice::ReadOnly));
        QCOMPARE(copieCle.readAll(), octets);
        QFile copieChemin(chemin.filePath(QStringLiteral("SauvegardeEPI.dat")));
        QVERIFY(copieChemin.open(QIODevice::ReadOnly));
        QCOMPARE(copieChemin.readAll(), octets);
        // The old copies were replaced in place, never deleted first.
        QVERIFY(!manquante);
        QVERIFY(t.contextesJournal().isEmpty());
        // No temporary file is left beside the local backup.
        QVERIFY(!QFile::exists(locale + QStringLiteral(".tmp")));
    }

    // A database another process keeps locked ends the backup after a
    // bounded wait; yesterday's backup stays.
    void baseVerrouilleeAbandonneeSansBloquer()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.dossier.ecrire(QStringLiteral("SauvegardeEPI.dat"), "sauvegarde d'hier"));
        // A rollback journal lets a writer shut readers out, as a station
        // of the original system in the middle of a long write does.
        QVERIFY(base.executer(QStringLiteral("PRAGMA journal_mode=DELETE")).isActive());
        // A separate raw connection to the station's SQLite file, outside Base.
        QSqlDatabase verrou = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verrou"));
        verrou.setDatabaseName(Base::fichierSqlite(t.station));
        QVERIFY(verrou.open());
        // In rollback-journal mode, BEGIN EXCLUSIVE takes the file's exclusive lock at once, so no
        // other connection can read until the transaction ends.
        QVERIFY(QSqlQuery(verrou).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(QSqlQuery(verrou).exec(QStringLiteral("INSERT INTO Sites VALUES (1, 'verrou')")));
        // The guard closes the connection and drops the last handle before removeDatabase, also
        // when a QVERIFY returns early.
        const auto fermer = qScopeGuard([&] {
            verrou.close();
            verrou = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("verrou"));
        });
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        QElapsedTimer duree;
        duree.start();
        sauvegarde.SauvegarderBase();
        // 60 s is only an upper bound, showing the wait ends by itself.
        QVERIFY2(duree.elapsed() < 60000, "the backup waited without bound");
        // The abandoned backup logs once, and yesterday's file keeps its content.
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
        QCOMPARE(t.dossier.lire(QStringLiteral("SauvegardeEPI.dat")), QByteArray("sauvegarde d'hier"));
    }

    // SQL Server writes the backup on its own host, in the folder set for
    // it; the station takes its copies from where it sees that folder.
    void sauvegardeEcriteParLeServeur_data()
    {
        QTest::addColumn<QString>("dossierServeur");
        QTest::addColumn<QString>("fichierServeur");
        QTest::addColumn<bool>("partageVisible");
        // Windows server: the file is joined to the folder with a backslash.
        QTest::newRow("serveur windows") << "D:\\Sauvegardes"
                                         << "D:\\Sauvegardes\\SauvegardeEPI.dat" << true;
        // Linux server: the folder's trailing slash is not doubled.
        QTest::newRow("serveur linux") << "/var/opt/mssql/backup/"
                                       << "/var/opt/mssql/backup/SauvegardeEPI.dat" << true;
        // The same Windows paths, but the share cannot be seen from the station.
        QTest::newRow("partage introuvable") << "D:\\Sauvegardes"
                                             << "D:\\Sauvegardes\\SauvegardeEPI.dat" << false;
    }

    void sauvegardeEcriteParLeServeur()
    {
        QFETCH(QString, dossierServeur);
        QFETCH(QString, fichierServeur);
        QFETCH(bool, partageVisible);
        StationDeTest t;
        t.ouvrirBase();
        QTemporaryDir partage;
        QTemporaryDir chemin;
        // The simulated server dialect backs a Base on the station's own SQLite file, and that
        // Base becomes the station's.
        auto serveur = std::make_shared<ServeurSimule>();
        serveur->partage = partageVisible ? partage.path() : QString();
        Base base(serveur, Base::fichierSqlite(t.station));
        QVERIFY(base.ouvrirConnexion());
        // base lives in this stack frame and outlasts every use below.
        t.station.setBase(&base);
        const QString ini = t.station.cheminIni();
        // DossierSauvegardeServeur is the folder as the server names it, and
        // DossierSauvegardeLocal is where the station sees it. CheminSauvegarde is the station's
        // copy target.
        QVERIFY(FnVeradav::EcrireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeServeur"), dossierServeur));
        QVERIFY(FnVeradav::EcrireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeLocal"), partage.path()));
        QVERIFY(FnVeradav::EcrireIniString(ini, SectionBase, QStringLiteral("CheminSauvegarde"), chemin.path()));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.SauvegarderBase();
        // The server receives its own folder joined with the file name, in that folder's path
        // style.
        QCOMPARE(serveur->recu, fichierServeur);
        // The copy reaches CheminSauvegarde only when the share shows the server's file. Otherwise
        // one journal entry reports the problem.
        QCOMPARE(QFile::exists(chemin.filePath(QStringLiteral("SauvegardeEPI.dat"))), partageVisible);
        QCOMPARE(t.contextesJournal().isEmpty(), partageVisible);
    }

    void cibleNonInscriptibleJournaliseeSansBloquerLAutre()
    {
        StationDeTest t;
        t.ouvrirBase();
        Systeme systeme;
        QTemporaryDir cle;
        // Only a removable sdb1 mounted on cle; no fixed disk is described.
        systeme.disque(QStringLiteral("sdb"), true, { QStringLiteral("sdb1") });
        systeme.monter({ QStringLiteral("/dev/sdb1 %1 vfat rw 0 0").arg(cle.path()) });
        // A path that names a file is no folder to write into.
        QVERIFY(t.dossier.ecrire(QStringLiteral("pas-un-dossier"), "x"));
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), SectionBase, QStringLiteral("CheminSauvegarde"),
            t.dossier.chemin(QStringLiteral("pas-un-dossier"))));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        sauvegarde.setSourcesSysteme(systeme.montages(), systeme.sys());
        sauvegarde.SauvegarderBase();
        // The key copy is still made even though CheminSauvegarde cannot take one.
        QVERIFY(QFile::exists(cle.filePath(QStringLiteral("SauvegardeEPI.dat"))));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
        // The file named by CheminSauvegarde is left as it was.
        QCOMPARE(t.dossier.lire(QStringLiteral("pas-un-dossier")), QByteArray("x"));
    }

    void copieImpossibleGardeLaCopiePrecedente()
    {
        StationDeTest t;
        t.ouvrirBase();
        QTemporaryDir chemin;
        // Yesterday's copy in CheminSauvegarde.
        Systeme::ecrire(chemin.filePath(QStringLiteral("SauvegardeEPI.dat")), "copie d'hier");
        // Something in the way of the copy's temporary name.
        QVERIFY(QDir(chemin.path()).mkpath(QStringLiteral("SauvegardeEPI.dat.tmp/occupe")));
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), SectionBase, QStringLiteral("CheminSauvegarde"), chemin.path()));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.SauvegarderBase();
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
        QFile copie(chemin.filePath(QStringLiteral("SauvegardeEPI.dat")));
        QVERIFY(copie.open(QIODevice::ReadOnly));
        // The copy keeps yesterday's content while the local backup is still written.
        QCOMPARE(copie.readAll(), QByteArray("copie d'hier"));
        QVERIFY(t.dossier.existe(QStringLiteral("SauvegardeEPI.dat")));
    }

    void sauvegardeEchoueeGardeLaPrecedente()
    {
        StationDeTest t;
        t.ouvrirBase();
        QVERIFY(t.dossier.ecrire(QStringLiteral("SauvegardeEPI.dat"), "sauvegarde d'hier"));
        // The database file vanishes under the open connection.
        QVERIFY(QFile::remove(t.dossier.chemin(QStringLiteral("EPI.db"))));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        // The failure logs once, yesterday's backup keeps its content, and no temporary file
        // remains.
        sauvegarde.SauvegarderBase();
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
        QCOMPARE(t.dossier.lire(QStringLiteral("SauvegardeEPI.dat")), QByteArray("sauvegarde d'hier"));
        QVERIFY(!t.dossier.existe(QStringLiteral("SauvegardeEPI.dat.tmp")));
    }

    // The station stops while the online backup copies its pages: the copy
    // ends at the next step and yesterday's backup stays, nothing beside it.
    void arretPendantLaCopieGardeLaPrecedente()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        // 3000 rows, each with a 2000-character text (the hex of 1000 random bytes), make about 6
        // MB. The online copy therefore needs many steps.
        QVERIFY(base.executer(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                             "INSERT INTO Sites SELECT i, hex(randomblob(1000)) FROM n"))
                    .isActive());
        QVERIFY(t.dossier.ecrire(QStringLiteral("SauvegardeEPI.dat"), "sauvegarde d'hier"));
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        // A zero-delay timer fires only once the event loop runs. That happens inside
        // SauvegarderBase, so the stop arrives during the copy.
        QTimer::singleShot(0, &t.horloge, &Horloge::demanderArret);
        sauvegarde.SauvegarderBase();
        // The stop was requested while the backup ran. The backup then logged once and left
        // yesterday's file as it was.
        QVERIFY(t.horloge.arretDemande());
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
        QCOMPARE(t.dossier.lire(QStringLiteral("SauvegardeEPI.dat")), QByteArray("sauvegarde d'hier"));
        QVERIFY(!t.dossier.existe(QStringLiteral("SauvegardeEPI.dat.tmp")));
    }

    void sansSauvegardeAutomatiqueRienNEstEcrit()
    {
        StationDeTest t;
        // With SauvegardeAutomatique off, SauvegarderBase writes no file at all.
        t.station.parametres.SauvegardeAutomatique = false;
        t.ouvrirBase();
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.SauvegarderBase();
        QVERIFY(!t.dossier.existe(QStringLiteral("SauvegardeEPI.dat")));
    }

    void baseFermeeJournalisee()
    {
        // The base is never opened, so SauvegarderBase has nothing to copy and logs one line.
        StationDeTest t;
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.SauvegarderBase();
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("SauvegarderBase") });
    }

    void dossierLocalSansBlancs_data()
    {
        QTest::addColumn<bool>("sansBlancsExiste");
        QTest::addColumn<QString>("attendu");
        // The station folder "poste 1" contains a blank. A sibling folder "poste1" without the
        // blank, when it exists, receives the backup.
        QTest::newRow("dossier sans blancs present") << true << "poste1/SauvegardeEPI.dat";
        // Without that folder, the backup lands in the station's own folder.
        QTest::newRow("absent: le dossier du poste") << false << "poste 1/SauvegardeEPI.dat";
    }
    void dossierLocalSansBlancs()
    {
        QFETCH(bool, sansBlancsExiste);
        QFETCH(QString, attendu);
        StationDeTest t(le(2, QTime(10, 0)), QStringLiteral("poste 1"));
        if (sansBlancsExiste)
            QVERIFY(QDir().mkpath(t.dossier.chemin(QStringLiteral("poste1"))));
        t.ouvrirBase();
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        isoler(sauvegarde);
        sauvegarde.SauvegarderBase();
        QVERIFY(t.dossier.existe(attendu));
        // The new database's TypeMouvement holds one row, so the file found is a readable copy of
        // it.
        QCOMPARE(compterLignes(t.dossier.chemin(attendu), QStringLiteral("TypeMouvement")), 1);
    }

    void lecteurAmovible_data()
    {
        QTest::addColumn<QStringList>("montages");
        QTest::addColumn<bool>("trouve");
        QTest::addColumn<QString>("cible");
        // sdb1 and sdc sit on removable disks, while tmpfs and the sda partitions do not. The last
        // removable mount in the list wins: sdc, mounted whole on /media/autre.
        QTest::newRow("le dernier l'emporte")
            << QStringList { "/dev/sda1 / ext4 rw 0 0", "/dev/sdb1 /media/cle\\040USB vfat rw 0 0", "tmpfs /tmp tmpfs rw 0 0",
                   "/dev/sdc /media/autre vfat rw 0 0", "/dev/sda2 /home ext4 rw 0 0" }
            << true << "/media/autre";
        // The mounts file writes a blank as \040, and the target comes back as "/media/cle USB".
        QTest::newRow("nom avec blanc") << QStringList { "/dev/sdb1 /media/cle\\040USB vfat rw 0 0" } << true << "/media/cle USB";
        // fd0 is marked removable, yet it is not taken as a target.
        QTest::newRow("disquette seule") << QStringList { "/dev/fd0 /media/floppy vfat rw 0 0" } << false << "";
        // With fixed disks only, there is no target and the path is empty.
        QTest::newRow("disques fixes seuls") << QStringList { "/dev/sda1 / ext4 rw 0 0" } << false << "";
    }
    void lecteurAmovible()
    {
        QFETCH(QStringList, montages);
        QFETCH(bool, trouve);
        QFETCH(QString, cible);
        StationDeTest t;
        Systeme systeme;
        // Every row sees the same four devices; only the mount lines change.
        systeme.disque(QStringLiteral("sda"), false, { QStringLiteral("sda1"), QStringLiteral("sda2") });
        systeme.disque(QStringLiteral("sdb"), true, { QStringLiteral("sdb1") });
        systeme.disque(QStringLiteral("sdc"), true);
        systeme.disque(QStringLiteral("fd0"), true);
        systeme.monter(montages);
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        sauvegarde.setSourcesSysteme(systeme.montages(), systeme.sys());
        // InitSauvegardeSurCleUSB reports whether a target was found, and cibleAmovible gives its
        // mount point.
        QCOMPARE(sauvegarde.InitSauvegardeSurCleUSB(), trouve);
        QCOMPARE(sauvegarde.cibleAmovible(), cible);
    }

    void montagesIlliblesJournalises()
    {
        StationDeTest t;
        TachesEnregistrees taches;
        Sauvegarde sauvegarde(t.station, taches);
        // The mounts file does not exist, so the call returns false and logs once under
        // InitSauvegardeSurCleUSB.
        sauvegarde.setSourcesSysteme(t.dossier.chemin(QStringLiteral("absent")), t.dossier.chemin(QStringLiteral("sys")));
        QVERIFY(!sauvegarde.InitSauvegardeSurCleUSB());
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("InitSauvegardeSurCleUSB") });
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so timers and the event loop run without a GUI.
QTEST_GUILESS_MAIN(TestSauvegarde)
#include "tst_sauvegarde.moc"
