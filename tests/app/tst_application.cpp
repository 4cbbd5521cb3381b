#include "support/DossierStation.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The station program as a user starts it.
class TestApplication : public QObject
{
    Q_OBJECT

private:
    struct Resultat
    {
        int code = -1;
        QString sortie;
        QString erreurs;
    };

    QString programme;

    Resultat lancer(const QStringList& arguments)
    {
        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

private slots:
    void initTestCase()
    {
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
        for (const char* option : { "--dossier", "--creer-journal", "--demo", "--fenetre" })
            QVERIFY2(resultat.sortie.contains(QLatin1String(option)), option);
    }

    void creerJournal()
    {
        DossierStation dossier;
        const Resultat resultat = lancer({ QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--creer-journal") });
        QCOMPARE(resultat.code, 0);
        QVERIFY(dossier.existe(QStringLiteral("MAINTEN.MDB")));
        QVERIFY(dossier.erreursJournal().isEmpty());
    }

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

    void demoGardeUnDossierExistant()
    {
        QString types;
        for (int machine = 1; machine <= 10; ++machine)
            types += QStringLiteral("Machine%1=1\n").arg(machine);
        DossierStation dossier(QStringLiteral("[Base de donnée]\nMoteur=SQLITE\n[Machine]\nNbMachine=3\n[Type]\n") + types);
        const Resultat resultat = lancer({ QStringLiteral("--demo"), dossier.dossier(), QStringLiteral("--capture"),
            dossier.chemin(QStringLiteral("station.png")) });
        QCOMPARE(resultat.code, 0);
        QCOMPARE(FnVeradav::LireIniInteger(dossier.chemin(QStringLiteral("automat.ini")), QStringLiteral("Machine"),
                     QStringLiteral("NbMachine"), 0),
            3);
    }

    void optionsIncompatiblesOuDossierAbsent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("demo et dossier") << QStringList { "--demo", "/tmp", "--dossier", "/tmp" };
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
