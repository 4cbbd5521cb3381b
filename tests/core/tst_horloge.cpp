/*
 * Exercises the two clocks of the core layer through Qt Test. HorlogeVirtuelle is a clock whose
 * time moves only when a wait or avancer pushes it; it runs callbacks scheduled with programmer
 * and Minuterie tics at the virtual instants they fall due. HorlogeSysteme waits in real time and
 * can be woken early with reveiller. Each test builds its own clock from the fixed instant depart,
 * then checks both how far virtual time moved and how much real time the wait cost. The stop tests
 * check that demanderArret cuts waits short, except the waits of an open Horloge::SortieEnCours.
 */
#include "core/HorlogeSysteme.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Minuterie.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <optional>

// Its private slots are run as test functions, and it serves as the context object for connect and
// QTimer::singleShot and as the argument to creerMinuterie.
class TestHorloge : public QObject
{
    Q_OBJECT

private:
    // Shared start instant: elapsed virtual time is always measured as
    // depart.msecsTo(maintenant()), and 10:00:00 also gives the 36000 seconds since midnight
    // checked below.
    const QDateTime depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

private slots:
    // A 90-second virtual wait must return within 2 s of real time, yet still fire the callback
    // scheduled at 5000 ms at that virtual instant and leave the clock exactly 90 s ahead.
    void attenteLongueRevientAussitotAvecLeTempsAvance()
    {
        HorlogeVirtuelle horloge(depart);
        QString touche;
        qint64 arriveeMs = -1;
        horloge.programmer(5000, [&] {
            touche = QStringLiteral("7");
            // Records the virtual time seen inside the callback, so the test can tell it ran at
            // 5000 ms and not at the end of the wait.
            arriveeMs = depart.msecsTo(horloge.maintenant());
        });

        QElapsedTimer reel;
        reel.start();
        horloge.AttendreSecondes(90);

        // The wait is virtual, so it must not sleep anywhere near its 90 real seconds.
        QVERIFY(reel.elapsed() < 2000);
        QCOMPARE(touche, QStringLiteral("7"));
        QCOMPARE(arriveeMs, 5000);
        QCOMPARE(depart.secsTo(horloge.maintenant()), 90);
    }

    // attendreQue stops at the first virtual instant where the predicate holds: the callback at
    // 2000 ms sets saisie, so the clock stops at 2000 ms although the limit is 30000.
    void attenteSArreteQuandLePredicatTient()
    {
        HorlogeVirtuelle horloge(depart);
        QString saisie;
        horloge.programmer(2000, [&] { saisie = QStringLiteral("OK"); });

        QVERIFY(horloge.attendreQue([&] { return saisie == QLatin1String("OK"); }, 30000));
        QCOMPARE(depart.msecsTo(horloge.maintenant()), 2000);
    }

    // A predicate that never holds makes attendreQue return false after moving the clock by the
    // whole 20000 ms delay, no more and no less.
    void delaiEchuRendFaux()
    {
        HorlogeVirtuelle horloge(depart);
        QVERIFY(!horloge.attendreQue([] { return false; }, 20000));
        QCOMPARE(depart.msecsTo(horloge.maintenant()), 20000);
    }

    // With a 100 ms interval, advancing 30000 ms of virtual time gives 30000 / 100 = 300 tics;
    // after stop, a further 1000 ms adds none.
    void minuterieTiqueAuRythmeDuTempsVirtuel()
    {
        HorlogeVirtuelle horloge(depart);
        Minuterie* minuterie = horloge.creerMinuterie(this);
        int tics = 0;
        connect(minuterie, &Minuterie::tic, this, [&] { ++tics; });
        minuterie->setInterval(100);
        minuterie->start();
        horloge.avancer(30000);
        QCOMPARE(tics, 300);
        minuterie->stop();
        horloge.avancer(1000);
        QCOMPARE(tics, 300);
        delete minuterie;
    }

    // The first tic handler itself waits 5 s; while it is inside that wait the minuterie does not
    // deliver its tic again, so tics stays 1 after avancer(5050), and the next 150 ms lets at
    // least one more tic through.
    void ticNeSeReentrePasPendantUneAttente()
    {
        HorlogeVirtuelle horloge(depart);
        Minuterie* minuterie = horloge.creerMinuterie(this);
        int tics = 0;
        connect(minuterie, &Minuterie::tic, this, [&] {
            ++tics;
            if (tics == 1)
                horloge.AttendreSecondes(5);
        });
        minuterie->setInterval(100);
        minuterie->start();
        horloge.avancer(5050);
        QCOMPARE(tics, 1);
        horloge.avancer(150);
        QVERIFY(tics >= 2);
        delete minuterie;
    }

    // depart is 10:00:00, so 10 × 3600 = 36000 seconds since midnight.
    void heureEnSecondesDepuisMinuit()
    {
        HorlogeVirtuelle horloge(depart);
        QCOMPARE(horloge.secondesDepuisMinuit(), 36000);
    }

    // On the real clock a QTimer sets fait after 30 ms and calls reveiller; attendreQue must
    // return true well before its 5000 ms limit, so the wakeup ends the wait instead of a fixed
    // sleep. The last check gives a never-true predicate 60 ms and expects false.
    void horlogeSystemeAttendSansTourner()
    {
        HorlogeSysteme horloge;
        bool fait = false;
        QTimer::singleShot(30, this, [&] {
            fait = true;
            horloge.reveiller();
        });
        QElapsedTimer reel;
        reel.start();
        QVERIFY(horloge.attendreQue([&] { return fait; }, 5000));
        QVERIFY(reel.elapsed() < 4000);
        QVERIFY(!horloge.attendreQue([] { return false; }, 60));
    }

    // A local peer that answers 50 ms of real time after the connection is
    // seen inside a 30-second virtual wait, which does not run to its end.
    void attenteVirtuelleVoitUnPairReel()
    {
        HorlogeVirtuelle horloge(depart);
        QTcpServer serveur;
        QVERIFY(serveur.listen(QHostAddress::LocalHost));
        connect(&serveur, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* client = serveur.nextPendingConnection();
            // The client socket is the context of the single-shot, so the reply is written only
            // while that socket still exists.
            QTimer::singleShot(50, client, [client] { client->write("220 pret\r\n"); });
        });
        QTcpSocket socket;
        // Kept alive from before connectToHost to the end of the test, so the virtual wait below
        // counts as waiting on a real peer and spends real time letting the socket connect and
        // read.
        const Horloge::AttenteReelle pair(horloge);
        socket.connectToHost(QHostAddress::LocalHost, serveur.serverPort());

        QVERIFY(horloge.attendreQue([&] { return socket.canReadLine(); }, 30000));
        QCOMPARE(socket.readLine(), QByteArray("220 pret\r\n"));
        // The reply ends the wait early, so less than its 30000 ms virtual limit has passed.
        QVERIFY(depart.msecsTo(horloge.maintenant()) < 30000);
    }

    // Without a real peer waited on, virtual waits cost no real time, even
    // with real sockets open; with one that stays silent, a wait spends its
    // bounded real slice, then runs in virtual time to its deadline.
    void attenteVirtuelleSansPairReelNeCouteRien_data()
    {
        // Whether an AttenteReelle is held, and the real elapsed-time range the 30000 ms wait must
        // fall in: at most 150 ms with none; with a silent peer, at least the 200 ms slice set
        // below and at most 2000 ms.
        QTest::addColumn<bool>("pairAttendu");
        QTest::addColumn<qint64>("reelMinMs");
        QTest::addColumn<qint64>("reelMaxMs");
        QTest::newRow("aucun pair attendu") << false << qint64(0) << qint64(150);
        QTest::newRow("pair muet") << true << qint64(200) << qint64(2000);
    }

    void attenteVirtuelleSansPairReelNeCouteRien()
    {
        QFETCH(bool, pairAttendu);
        QFETCH(qint64, reelMinMs);
        QFETCH(qint64, reelMaxMs);
        HorlogeVirtuelle horloge(depart);
        // Limits the real time a wait may give to a real peer to 200 ms, which is the lower bound
        // of the "pair muet" row.
        horloge.setTrancheReelleMs(200);
        QTcpServer serveur;
        QVERIFY(serveur.listen(QHostAddress::LocalHost));
        QTcpSocket socket;
        // The server never writes, so canReadLine stays false and the wait always runs to its
        // deadline; the open socket and the running minuterie show that neither costs real time by
        // itself.
        socket.connectToHost(QHostAddress::LocalHost, serveur.serverPort());
        Minuterie* minuterie = horloge.creerMinuterie(this);
        minuterie->setInterval(100);
        minuterie->start();
        // optional lets one body run with or without an AttenteReelle; emplace builds it from the
        // clock only in the "pair muet" row.
        std::optional<Horloge::AttenteReelle> pair;
        if (pairAttendu)
            pair.emplace(horloge);

        QElapsedTimer reel;
        reel.start();
        QVERIFY(!horloge.attendreQue([&] { return socket.canReadLine(); }, 30000));

        QVERIFY2(reel.elapsed() >= reelMinMs && reel.elapsed() <= reelMaxMs, qPrintable(QString::number(reel.elapsed())));
        // In both rows the virtual clock ends exactly at the 30000 ms deadline, whatever real time
        // was spent.
        QCOMPARE(depart.msecsTo(horloge.maintenant()), 30000);
        delete minuterie;
    }

    // Once the station stops, waits return at once on either clock, a wait
    // in progress included.
    void arretDemandeRendLesAttentes()
    {
        HorlogeVirtuelle virtuelle(depart);
        // demanderArret from the callback at 1000 ms ends the 60000 ms wait there with false; the
        // next wait then returns false without moving the clock at all.
        virtuelle.programmer(1000, [&] { virtuelle.demanderArret(); });
        QVERIFY(!virtuelle.attendreQue([] { return false; }, 60000));
        QCOMPARE(depart.msecsTo(virtuelle.maintenant()), 1000);
        QVERIFY(!virtuelle.attendreQue([] { return false; }, 60000));
        QCOMPARE(depart.msecsTo(virtuelle.maintenant()), 1000);

        HorlogeSysteme systeme;
        // On the real clock the stop comes from a QTimer after 30 ms; both the 10000 ms
        // attendreQue and the 10-second AttendreSecondes after it must return, together within 2
        // s.
        QTimer::singleShot(30, this, [&] { systeme.demanderArret(); });
        QElapsedTimer reel;
        reel.start();
        QVERIFY(!systeme.attendreQue([] { return false; }, 10000));
        systeme.AttendreSecondes(10);
        QVERIFY(reel.elapsed() < 2000);
    }

    // A delivery in progress keeps its own waits to their time-outs when the
    // station stops; a wait nested inside one (a timer's handler) and the
    // waits after the delivery still return at once.
    void arretPendantUneSortie()
    {
        HorlogeVirtuelle virtuelle(depart);
        qint64 imbriquee = -1;
        // Stop is requested at 1000 ms; the callback at 2000 ms runs a nested 30000 ms wait and
        // records how much virtual time it took.
        virtuelle.programmer(1000, [&] { virtuelle.demanderArret(); });
        virtuelle.programmer(2000, [&] {
            const QDateTime avant = virtuelle.maintenant();
            virtuelle.attendreQue([] { return false; }, 30000);
            imbriquee = avant.msecsTo(virtuelle.maintenant());
        });
        {
            // While sortie lives, the stop does not cut the delivery's own waits: the 6000 ms wait
            // runs out and AttendreSecondes(60) brings the clock to 66000 ms.
            const Horloge::SortieEnCours sortie(virtuelle);
            QVERIFY(!virtuelle.attendreQue([] { return false; }, 6000));
            QCOMPARE(depart.msecsTo(virtuelle.maintenant()), 6000);
            virtuelle.AttendreSecondes(60);
            QCOMPARE(depart.msecsTo(virtuelle.maintenant()), 66000);
        }
        // The nested wait in the 2000 ms callback returned at once, moving the clock by 0 ms.
        QCOMPARE(imbriquee, 0);
        // Once the sortie scope has closed, the stop applies again, so a 10-second wait leaves the
        // clock at 66000 ms.
        virtuelle.AttendreSecondes(10);
        QCOMPARE(depart.msecsTo(virtuelle.maintenant()), 66000);

        HorlogeSysteme systeme;
        QTimer::singleShot(30, this, [&] { systeme.demanderArret(); });
        QElapsedTimer reel;
        reel.start();
        {
            // Same rule in real time: inside the sortie the 400 ms wait runs its whole length
            // despite the stop after 30 ms, while the 10000 ms wait after it returns at once.
            const Horloge::SortieEnCours sortie(systeme);
            QVERIFY(!systeme.attendreQue([] { return false; }, 400));
            QVERIFY(reel.elapsed() >= 400);
        }
        QVERIFY(!systeme.attendreQue([] { return false; }, 10000));
        QVERIFY(reel.elapsed() < 3000);
    }

    // Must stay last: it asks the application to quit.
    void attenteCesseQuandLApplicationQuitte()
    {
        HorlogeSysteme horloge;
        QCoreApplication::exit(0);
        QElapsedTimer reel;
        reel.start();
        // Once the application has been asked to exit, a never-true predicate with a 3000 ms limit
        // must give up, returning false within 1000 ms.
        QVERIFY(!horloge.attendreQue([] { return false; }, 3000));
        QVERIFY(reel.elapsed() < 1000);
    }
};

// The slots run in declaration order, which is why the exit test comes last.
QTEST_GUILESS_MAIN(TestHorloge)
#include "tst_horloge.moc"
