/*
 * Builds a demo station on a virtual clock, points its mail relay at a local SMTP server, runs its
 * backup check twice, and counts the mails received. The station, database, notifications, stock
 * alert, daily tasks and backup are built in that order, each taking the ones before it. The stock
 * alert reaches the daily tasks only as a callback, and the test expects the backup check, given
 * those tasks, to send it. The data rows put the cabinet number and the time on either side of the
 * mail window.
 */
#include "support/ServeurSmtp.h"

#include "app/TachesStation.h"
#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "data/Sauvegarde.h"
#include "integration/AlerteStock.h"
#include "integration/Notifications.h"

#include <QTemporaryDir>
#include <QTest>

// The daily check of a demo station sends the stock-alert mail once, in
// its window: 17:12 for cabinet 1 (its minute shifts with the cabinet number).
class TestAlerteQuotidienne : public QObject
{
    Q_OBJECT

private slots:
    void alerteUneFoisParJour_data()
    {
        QTest::addColumn<int>("numeroMachine");
        QTest::addColumn<QTime>("heure");
        QTest::addColumn<bool>("envoyee");
        // The window opens only after the cabinet's minute has begun. For cabinet 1, 17:12:00
        // exactly is too early and 17:12:30 is inside. For cabinet 3 the minute is 17:23, so
        // 17:23:59 sends and 17:24:10 is past.
        QTest::newRow("cabinet 1 a 17:12:30") << 1 << QTime(17, 12, 30) << true;
        QTest::newRow("cabinet 1 a 17:12:00 pile: pas encore") << 1 << QTime(17, 12, 0) << false;
        QTest::newRow("cabinet 3 a 17:24: fenetre passee") << 3 << QTime(17, 24, 10) << false;
        QTest::newRow("cabinet 3 a 17:23:59") << 3 << QTime(17, 23, 59) << true;
    }

    void alerteUneFoisParJour()
    {
        QFETCH(int, numeroMachine);
        QFETCH(QTime, heure);
        QFETCH(bool, envoyee);

        QTemporaryDir racine;
        const QString dossier = racine.filePath(QStringLiteral("demo"));
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(dossier, &raison), qPrintable(raison));
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        const QString ini = FnVeradav::CheminFichier(dossier, QStringLiteral("automat.ini"));
        // These writes must come before LecteurParametres::lire below, which is the only place the
        // station takes its settings from.
        QVERIFY(FnVeradav::EcrireIniString(ini, QStringLiteral("Email"), QStringLiteral("SMTP"), QStringLiteral("127.0.0.1")));
        QVERIFY(FnVeradav::EcrireIniString(ini, QStringLiteral("Email"), QStringLiteral("Port"), QString::number(serveur.port())));
        QVERIFY(FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("Numero Machine"),
            QString::number(numeroMachine)));

        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 12, 14), heure));
        Afficheur afficheur;
        Station station(dossier, horloge, afficheur);
        station.parametres = LecteurParametres::lire(ini, &station.journal());
        // The test keeps ownership of the database; the station only gets the raw pointer, so the
        // base must outlive every object built after it.
        const std::unique_ptr<Base> base = Base::ouvrir(station);
        QVERIFY(base->estOuverte());
        station.setBase(base.get());
        Notifications notifications(station);
        AlerteStock alerte(station, notifications);
        TachesStation taches(station, [&] { alerte.VerifierAlertStock(); });
        Sauvegarde sauvegarde(station, taches);

        // Two calls in the same minute: the second must not send again, which the count of exactly
        // one checks.
        sauvegarde.VerifierSauvegarde();
        sauvegarde.VerifierSauvegarde();
        // Sending is asynchronous, so an expected mail is waited for, up to 15 s, until
        // Notifications is idle. When no mail is expected, nothing may even have started.
        if (envoyee)
            QVERIFY(QTest::qWaitFor([&] { return !notifications.occupe(); }, 15000));
        else
            QVERIFY(!notifications.occupe());
        // A short pause so that a late or duplicate message would still reach the server before it
        // is counted.
        QTest::qWait(200);

        QCOMPARE(serveur.nombreMessages(), envoyee ? 1 : 0);
        if (!envoyee)
            return;
        const QByteArray message = serveur.message(1);
        QVERIFY2(ServeurSmtp::entetes(message).value("subject").startsWith(QStringLiteral("Rupture de stock DA EPI ")), message.constData());
        // The body is compared as Windows-1252 bytes, the encoding the accented column header is
        // expected in.
        QVERIFY(message.contains(Windows1252::encoder(QStringLiteral("|Ref:    Ref Fournisseur   Désignation:"))));
    }
};

QTEST_MAIN(TestAlerteQuotidienne)
#include "tst_alertequotidienne.moc"
