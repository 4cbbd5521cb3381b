/*
 * Runs the built vovizude program as a child process on the offscreen platform and checks what a
 * user or a service manager sees: exit codes, standard output and error, and the files left in the
 * station folder. Each test makes its own folder, either a DossierStation or a demo from
 * DonneesDemo. Most tests launch the program through lancer; a test uses its own QProcess when it
 * must signal the program while it runs. Results are read back from INI files, the error journal,
 * the SQLite database or the simulator's log. initTestCase must find the program under
 * VOVIZUDE_BIN first.
 */
#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"
#include "support/ServeurSmtp.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"
#include "demo/DonneesDemo.h"
#include "demo/PreparationDemo.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

// The station program as a user starts it.
class TestApplication : public QObject
{
    Q_OBJECT

private:
    // Outcome of one run. code stays -1 when the run timed out or crashed, so a test expecting 0
    // or 1 fails in both cases.
    struct Resultat
    {
        int code = -1;
        QString sortie;
        QString erreurs;
    };

    // Full path of the program under test, set once by initTestCase.
    QString programme;

    // Runs the program to completion within one minute. QT_LOGGING_RULES is removed from the
    // inherited environment so that a developer's own rules cannot change what the diagnostic
    // tests see; it is set only when a test passes its own rules. On a timeout the process is
    // killed and a default Resultat is returned. On a crash the exit code is replaced by -1.
    Resultat lancer(const QStringList& arguments, const QString& reglesDiagnostic = {})
    {
        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environnement.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!reglesDiagnostic.isEmpty())
            environnement.insert(QStringLiteral("QT_LOGGING_RULES"), reglesDiagnostic);
        processus.setProcessEnvironment(environnement);
        processus.start(programme, arguments);
        if (!processus.waitForFinished(60000)) {
            processus.kill();
            processus.waitForFinished();
            return {};
        }
        return { processus.exitStatus() == QProcess::NormalExit ? processus.exitCode() : -1,
            QString::fromLocal8Bit(processus.readAllStandardOutput()), QString::fromLocal8Bit(processus.readAllStandardError()) };
    }

    // The run state under [Application] Running in RUNAUTO.INI. The tests expect OUI while the
    // station serves and NON after an orderly stop; the value is empty when the key cannot be
    // read.
    static QString running(const QString& dossier)
    {
        return FnVeradav::LireIniString(dossier + QStringLiteral("/RUNAUTO.INI"), QStringLiteral("Application"),
            QStringLiteral("Running"), QString());
    }

    // The heartbeat row of cabinet 1 in the demo's database: "EnService|Poste",
    // empty when there is none.
    static QString presence(const QString& dossier)
    {
        QString ligne;
        {
            // The connection lives in its own block so that every handle to it is destroyed before
            // removeDatabase, as Qt requires. The named connection stays apart from any default
            // one, and the read-only option leaves the station's file as it is.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("presence"));
            db.setDatabaseName(dossier + QStringLiteral("/EPI.db"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT EnService, Poste FROM PresenceStation WHERE NoMachine = 1")) && q.next())
                    ligne = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("presence"));
        return ligne;
    }

private slots:
    void initTestCase()
    {
        // A missing variable fails the whole case, while a build without the program only skips
        // it.
        const QString bin = qEnvironmentVariable("VOVIZUDE_BIN");
        QVERIFY2(!bin.isEmpty(), "VOVIZUDE_BIN is not set");
        programme = bin + QStringLiteral("/vovizude");
        if (!QFileInfo::exists(programme))
            QSKIP("the vovizude program is not built in VOVIZUDE_BIN");
    }

    void aideListeLesOptions()
    {
        const Resultat resultat = lancer({ QStringLiteral("--help") });
        QCOMPARE(resultat.code, 0);
        // Every option the other tests rely on must be named in the help text.
        for (const char* option : { "--dossier", "--creer-journal", "--test-email", "--demo", "--fenetre" })
            QVERIFY2(resultat.sortie.contains(QLatin1String(option)), option);
    }

    void creerJournal()
    {
        DossierStation dossier;
        // --creer-journal alone must create MAINTEN.MDB and exit 0, writing no error into the new
        // journal.
        const Resultat resultat = lancer({ QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--creer-journal") });
        QCOMPARE(resultat.code, 0);
        QVERIFY(dossier.existe(QStringLiteral("MAINTEN.MDB")));
        QVERIFY(dossier.erreursJournal().isEmpty());
    }

    // The diagnostic channel is quiet unless asked for, by option or by rules.
    void diagnosticsSurDemande_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("regles");
        QTest::addColumn<bool>("affiche");
        QTest::newRow("silencieux") << QStringList() << QString() << false;
        QTest::newRow("--verbose") << QStringList { QStringLiteral("--verbose") } << QString() << true;
        QTest::newRow("QT_LOGGING_RULES") << QStringList() << QStringLiteral("vovizude.app.info=true") << true;
        // Only the vovizude.app category carries the line looked for, so enabling another category
        // such as vovizude.data leaves it hidden.
        QTest::newRow("autre categorie") << QStringList() << QStringLiteral("vovizude.data.info=true") << false;
    }
    void diagnosticsSurDemande()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, regles);
        QFETCH(bool, affiche);
        DossierStation dossier;
        const Resultat resultat = lancer(options + QStringList { QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--creer-journal") }, regles);
        QCOMPARE(resultat.code, 0);
        // The diagnostic line goes to standard error; whether it appears is the whole check.
        QCOMPARE(resultat.erreurs.contains(QStringLiteral("error log created in")), affiche);
    }

    // A journal that already holds one entry must still hold exactly that one afterwards, so
    // creating again does not reset it.
    void creerJournalGardeUnJournalExistant()
    {
        DossierStation dossier;
        QVERIFY(dossier.creerJournal());
        JournalErreurs(dossier.dossier()).EcrireErreur(QStringLiteral("Init"), QStringLiteral("Starting machine"));
        QCOMPARE(lancer({ QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--creer-journal") }).code, 0);
        QCOMPARE(dossier.erreursJournal().size(), 1);
    }

    void creerJournalSansDossierEchoue()
    {
        DossierStation dossier;
        const QString absent = dossier.chemin(QStringLiteral("absent"));
        // With a folder that does not exist, the program exits 1, names the journal in its error,
        // and does not create the folder.
        const Resultat resultat = lancer({ QStringLiteral("--dossier"), absent, QStringLiteral("--creer-journal") });
        QCOMPARE(resultat.code, 1);
        QVERIFY(resultat.erreurs.contains(QLatin1String("MAINTEN.MDB")));
        QVERIFY(!QFileInfo::exists(absent));
    }

    void demoCreeLeDossierEtMontreLaStation()
    {
        DossierStation dossier;
        const QString demo = dossier.chemin(QStringLiteral("demo"));
        const QString image = dossier.chemin(QStringLiteral("station.png"));
        // --capture saves a picture of the demo window to the given file and the run must still
        // end with code 0. The picture must be at least 800x600.
        const Resultat resultat = lancer({ QStringLiteral("--demo"), demo, QStringLiteral("--capture"), image });
        QCOMPARE(resultat.code, 0);
        const QString ini = FnVeradav::CheminFichier(demo, QStringLiteral("automat.ini"));
        QVERIFY(!ini.isEmpty());
        QVERIFY(FnVeradav::LireIniInteger(ini, QStringLiteral("Machine"), QStringLiteral("NbMachine"), 0) >= 1);
        QVERIFY(QFileInfo::exists(demo + QStringLiteral("/MAINTEN.MDB")));
        QImage capture(image);
        QVERIFY(!capture.isNull());
        QVERIFY(capture.width() >= 800 && capture.height() >= 600);
    }

    // The stall meter runs on the real program's GUI thread with --verbose only.
    void verboseMesureLesBlocages()
    {
        DossierStation dossier;
        const QString demo = dossier.chemin(QStringLiteral("demo"));
        const QString image = dossier.chemin(QStringLiteral("station.png"));
        const QRegularExpression bilan(QStringLiteral("longest GUI thread stall: \\d+ ms"));
        const Resultat bavard = lancer({ QStringLiteral("--demo"), demo, QStringLiteral("--capture"), image, QStringLiteral("--verbose") });
        QCOMPARE(bavard.code, 0);
        QVERIFY2(bavard.erreurs.contains(bilan), qPrintable(bavard.erreurs.right(2000)));
        // The second run reuses the folder the first run created, so the stall summary must come
        // from --verbose, not from a first start.
        const Resultat silencieux = lancer({ QStringLiteral("--demo"), demo, QStringLiteral("--capture"), image });
        QCOMPARE(silencieux.code, 0);
        QVERIFY(!silencieux.erreurs.contains(bilan));
    }

    void demoGardeUnDossierExistant()
    {
        QString types;
        for (int machine = 1; machine <= 10; ++machine)
            types += QStringLiteral("Machine%1=1\n").arg(machine);
        // The folder gets its own settings: three cabinets, with types listed for ten machines.
        // After --demo, NbMachine must still be 3, so the demo does not overwrite an existing
        // station's settings.
        DossierStation dossier(QStringLiteral("[Base de donnée]\nMoteur=SQLITE\n[Machine]\nNbMachine=3\n[Type]\n") + types);
        const Resultat resultat = lancer({ QStringLiteral("--demo"), dossier.dossier(), QStringLiteral("--capture"),
            dossier.chemin(QStringLiteral("station.png")) });
        QCOMPARE(resultat.code, 0);
        QCOMPARE(FnVeradav::LireIniInteger(dossier.chemin(QStringLiteral("automat.ini")), QStringLiteral("Machine"),
                     QStringLiteral("NbMachine"), 0),
            3);
    }

    void testEmail_data()
    {
        QTest::addColumn<bool>("serveurPresent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lignes");
        // An accepted run prints each SMTP step with the relay's reply code and a summary, then
        // exits 0.
        QTest::newRow("le relais accepte") << true << 0
                                           << QStringList { QStringLiteral("Connection 220 relais.test Relais de test"),
                                                  QStringLiteral("RCPT est accepté 250 OK"),
                                                  QStringLiteral("Email accepté 250 Message accepted for delivery"),
                                                  QStringLiteral("1 of 1 messages accepted; the dialogue is in ") };
        // With nothing listening, the connection step reports 0, no message is accepted and the
        // run exits 1.
        QTest::newRow("pas de relais") << false << 1 << QStringList { QStringLiteral("Connection refused 0"), QStringLiteral("0 of 1 messages accepted") };
    }

    // The demo station's mail settings, tried from a shell.
    void testEmail()
    {
        QFETCH(bool, serveurPresent);
        QFETCH(int, code);
        QFETCH(QStringList, lignes);
        DossierStation dossier;
        const QString demo = dossier.chemin(QStringLiteral("demo"));
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(demo, &raison), qPrintable(raison));
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        quint16 port = serveur.port();
        // The port of a listener that closes at the end of this block, so nothing answers there by
        // the time the program connects.
        if (!serveurPresent) {
            QTcpServer ferme;
            QVERIFY(ferme.listen(QHostAddress::LocalHost));
            port = ferme.serverPort();
        }
        const QString ini = FnVeradav::CheminFichier(demo, QStringLiteral("automat.ini"));
        QVERIFY(FnVeradav::EcrireIniString(ini, QStringLiteral("Email"), QStringLiteral("SMTP"), QStringLiteral("127.0.0.1")));
        QVERIFY(FnVeradav::EcrireIniString(ini, QStringLiteral("Email"), QStringLiteral("Port"), QString::number(port)));

        const Resultat resultat = lancer({ QStringLiteral("--dossier"), demo, QStringLiteral("--test-email") });
        QCOMPARE(resultat.code, code);
        for (const QString& ligne : lignes)
            QVERIFY2(resultat.sortie.contains(ligne), qPrintable(resultat.sortie));
        QCOMPARE(serveur.nombreMessages(), serveurPresent ? 1 : 0);
        if (serveurPresent)
            QVERIFY(serveur.message(1).contains("Subject: DA EPI\r\n\r\nTest Email"));
        // The mail log is written whether or not the relay answered.
        QVERIFY(QFileInfo::exists(demo + QStringLiteral("/Emaillog.txt")));
    }

    // A service manager's stop (SIGTERM) or Ctrl+C (SIGINT), in service or
    // in the middle of the start-up delay: the orderly end, exit code 0,
    // run state NON, the automaton library closed once it was opened.
    void signalDArretTermineEnOrdre_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("tempoDemarrage");
        QTest::addColumn<int>("apresMs");
        // apresMs is the pause between the run state turning OUI and the signal. The 500 ms row,
        // with TempoDemmarrage on, is meant to fall inside the start-up delay.
        QTest::newRow("SIGTERM en service") << SIGTERM << false << 3000;
        QTest::newRow("SIGINT en service") << SIGINT << false << 3000;
        QTest::newRow("SIGTERM pendant la tempo de demarrage") << SIGTERM << true << 500;
    }

    void signalDArretTermineEnOrdre()
    {
        QFETCH(int, signal);
        QFETCH(bool, tempoDemarrage);
        QFETCH(int, apresMs);
        DossierStation racine;
        const QString demo = racine.chemin(QStringLiteral("demo"));
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(demo, &raison), qPrintable(raison));
        if (tempoDemarrage) {
            QVERIFY(FnVeradav::EcrireIniString(demo + QStringLiteral("/automat.ini"), QStringLiteral("Machine"),
                QStringLiteral("TempoDemmarrage"), QStringLiteral("OUI")));
        }
        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        processus.setProcessEnvironment(environnement);
        processus.start(programme, { QStringLiteral("--demo"), demo });
        QVERIFY(processus.waitForStarted());
        // Signalling only once the run state is OUI ensures the station has started and has set up
        // whatever handles the signal.
        QVERIFY(QTest::qWaitFor([&] { return running(demo) == QLatin1String("OUI"); }, 30000));
        QTest::qWait(apresMs);

        ::kill(static_cast<pid_t>(processus.processId()), signal);
        const bool fini = processus.waitForFinished(15000);
        // The process is killed before the check below can return, so a hung station never
        // outlives the test.
        if (!fini)
            processus.kill();
        QVERIFY(fini);
        QCOMPARE(processus.exitStatus(), QProcess::NormalExit);
        QCOMPARE(processus.exitCode(), 0);
        QCOMPARE(running(demo), QStringLiteral("NON"));
        // Stopped during the start-up delay, the station never opened the automaton library, so
        // there is no close to look for.
        if (tempoDemarrage)
            return;
        QFile journal(demo + QStringLiteral("/simulateur.log"));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QVERIFY(journal.readAll().contains("close_grafcet"));
        // The station told the back office it was serving, from this computer.
        QCOMPARE(presence(demo), QStringLiteral("1|") + QSysInfo::machineHostName());
    }

    // Started with the usual umask 022, the station still keeps what it
    // creates (database, error log, delivery journal, run state, pictures,
    // the folders) from other accounts, and from its group's writes.
    void fichiersDeLaStationPrives()
    {
        DossierStation racine;
        const QString demo = racine.chemin(QStringLiteral("demo"));
        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        processus.setProcessEnvironment(environnement);
        // umask is process-wide. It is set to 022 only around start, which the child inherits, and
        // restored right after.
        const mode_t umaskTest = ::umask(022);
        processus.start(programme, { QStringLiteral("--demo"), demo, QStringLiteral("--tactile") });
        ::umask(umaskTest);
        QVERIFY(processus.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return running(demo) == QLatin1String("OUI"); }, 30000));
        // A finished process has no id: kill(0) would stop this test's own group.
        if (processus.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(processus.processId()), SIGTERM);
        // The station may already have ended on its own; waitForFinished is false then, hence the
        // NotRunning alternative.
        QVERIFY(processus.waitForFinished(15000) || processus.state() == QProcess::NotRunning);

        QStringList vus;
        QDirIterator parcours(demo, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (parcours.hasNext()) {
            const QString chemin = parcours.next();
            // The device libraries are code copied with the build's modes, no data.
            if (PreparationDemo::bibliotheques().contains(parcours.fileName()))
                continue;
            struct stat etat
            {
            };
            // lstat, so a symbolic link is judged by its own entry and not by its target.
            QCOMPARE(::lstat(QFile::encodeName(chemin).constData(), &etat), 0);
            // No group write and nothing at all for others. For example, 0640 passes, 0664 fails
            // on the group write bit, and 0644 fails on the others' read bit.
            QVERIFY2((etat.st_mode & (S_IWGRP | S_IRWXO)) == 0,
                qPrintable(QStringLiteral("%1 has mode %2").arg(chemin).arg(etat.st_mode & 07777, 4, 8, QLatin1Char('0'))));
            vus << QDir(demo).relativeFilePath(chemin);
        }
        // These entries must have been walked, so an empty folder cannot pass the check above by
        // having nothing in it.
        for (const char* nom : { "EPI.db", "MAINTEN.MDB", "RUNAUTO.INI", "automat.ini", "image" })
            QVERIFY2(vus.contains(QLatin1String(nom)), nom);
        struct stat dossier
        {
        };
        QCOMPARE(::stat(QFile::encodeName(demo).constData(), &dossier), 0);
        // The demo folder itself must be exactly 0750.
        QCOMPARE(dossier.st_mode & 07777, mode_t(0750));
    }

    // A station loads its device libraries from the folder it is given
    // (--bibliotheques; by default drivers/ beside the program), never from
    // its own folder, which its account writes, and only from a folder that
    // root alone can write. The station folder holds the automaton simulator
    // each time.
    void bibliothequesDUnDossierDeRootSeulement_data()
    {
        QTest::addColumn<QString>("bibliotheques");
        QTest::addColumn<int>("modeStation");
        QTest::addColumn<QString>("erreur");
        // Without --bibliotheques, the library is looked for in drivers/ beside the program. The
        // expected error names that full path as absent, even though the station folder holds a
        // library.
        QTest::newRow("par defaut, pas le dossier de la station")
            << QString() << 0750 << QStringLiteral("Bibliothèque absente: %1").arg(QDir(qEnvironmentVariable("VOVIZUDE_BIN")).filePath(QStringLiteral("drivers/libgrafcet.so")));
        // The station folder given as library folder, opened to group writes by mode 0770, must be
        // refused.
        QTest::newRow("dossier de la station modifiable par le groupe") << "station" << 0770 << "Bibliothèque refusée: ";
        // A folder owned by root is accepted: no grafcet error, and the simulator of that folder
        // runs.
        QTest::newRow("dossier de root") << "root" << 0750 << QString();
    }

    void bibliothequesDUnDossierDeRootSeulement()
    {
        QFETCH(QString, bibliotheques);
        QFETCH(int, modeStation);
        QFETCH(QString, erreur);
        // Only a test running as root makes the temporary folder root's, so the case is skipped
        // otherwise.
        if (bibliotheques == QLatin1String("root") && ::geteuid() != 0)
            QSKIP("a folder of root is made by root");
        DossierStation station;
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(station.dossier(), &raison), qPrintable(raison));
        // Both folders get a simulated libgrafcet.so, so a log in the station folder would show
        // the library was loaded from the wrong place.
        QVERIFY(installerBibliothequeSimulee(station, QStringLiteral("libgrafcet.so")));
        QCOMPARE(::chmod(QFile::encodeName(station.chemin(QString())).constData(), mode_t(modeStation)), 0);
        DossierStation pilotes;
        QVERIFY(installerBibliothequeSimulee(pilotes, QStringLiteral("libgrafcet.so")));
        QStringList arguments { QStringLiteral("--dossier"), station.dossier() };
        if (!bibliotheques.isEmpty())
            arguments << QStringLiteral("--bibliotheques") << (bibliotheques == QLatin1String("root") ? pilotes.dossier() : station.dossier());

        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environnement.remove(QStringLiteral("VOVIZUDE_DOSSIER"));
        processus.setProcessEnvironment(environnement);
        processus.start(programme, arguments);
        QVERIFY(processus.waitForStarted());
        // The third column of the first journal entry whose second column is grafcet, or empty
        // when there is none.
        const auto ligneAutomate = [&] {
            for (const QStringList& ligne : station.erreursJournal()) {
                if (ligne.value(1) == QLatin1String("grafcet"))
                    return ligne.value(2);
            }
            return QString();
        };
        // Either outcome ends the wait: a grafcet error logged, or a simulator log appearing in
        // either folder.
        const bool vu = QTest::qWaitFor(
            [&] {
                return !ligneAutomate().isEmpty() || pilotes.existe(QStringLiteral("simulateur.log"))
                    || station.existe(QStringLiteral("simulateur.log"));
            },
            30000);
        // A finished process has no id: kill(0) would stop this test's own group.
        if (processus.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(processus.processId()), SIGTERM);
        QVERIFY(processus.waitForFinished(15000) || processus.state() == QProcess::NotRunning);
        QVERIFY(vu);

        QVERIFY2(!station.existe(QStringLiteral("simulateur.log")), "the simulator of the station folder ran");
        if (erreur.isEmpty())
            QVERIFY2(ligneAutomate().isEmpty(), qPrintable(ligneAutomate()));
        else
            QVERIFY2(ligneAutomate().startsWith(erreur), qPrintable(ligneAutomate()));
        // The simulator in the root folder must have run exactly when no error was expected.
        QCOMPARE(pilotes.existe(QStringLiteral("simulateur.log")), erreur.isEmpty());
    }

    void optionsIncompatiblesOuDossierAbsent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row must exit with code 1 and write something on standard error. --demo excludes
        // --dossier and --bibliotheques. A demo under /proc/version cannot be created, since that
        // path is a file.
        QTest::newRow("demo et dossier") << QStringList { "--demo", "/tmp", "--dossier", "/tmp" };
        QTest::newRow("demo et bibliotheques") << QStringList { "--demo", "/tmp", "--bibliotheques", "/tmp" };
        QTest::newRow("dossier absent") << QStringList { "--dossier", "/nonexistent/vovizude-station" };
        QTest::newRow("option inconnue") << QStringList { "--inconnue" };
        QTest::newRow("démo impossible à créer") << QStringList { "--demo", "/proc/version/demo" };
    }

    void optionsIncompatiblesOuDossierAbsent()
    {
        QFETCH(QStringList, arguments);
        const Resultat resultat = lancer(arguments);
        QCOMPARE(resultat.code, 1);
        QVERIFY(!resultat.erreurs.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
