#include "core/HorlogeSysteme.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Minuterie.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class TestHorloge : public QObject
{
    Q_OBJECT

private:
    const QDateTime depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

private slots:
    void attenteLongueRevientAussitotAvecLeTempsAvance()
    {
        HorlogeVirtuelle horloge(depart);
        QString touche;
        qint64 arriveeMs = -1;
        horloge.programmer(5000, [&] {
            touche = QStringLiteral("7");
            arriveeMs = depart.msecsTo(horloge.maintenant());
        });

        QElapsedTimer reel;
        reel.start();
        horloge.AttendreSecondes(90);

        QVERIFY(reel.elapsed() < 2000);
        QCOMPARE(touche, QStringLiteral("7"));
        QCOMPARE(arriveeMs, 5000);
        QCOMPARE(depart.secsTo(horloge.maintenant()), 90);
    }

    void attenteSArreteQuandLePredicatTient()
    {
        HorlogeVirtuelle horloge(depart);
        QString saisie;
        horloge.programmer(2000, [&] { saisie = QStringLiteral("OK"); });

        QVERIFY(horloge.attendreQue([&] { return saisie == QLatin1String("OK"); }, 30000));
        QCOMPARE(depart.msecsTo(horloge.maintenant()), 2000);
    }

    void delaiEchuRendFaux()
    {
        HorlogeVirtuelle horloge(depart);
        QVERIFY(!horloge.attendreQue([] { return false; }, 20000));
        QCOMPARE(depart.msecsTo(horloge.maintenant()), 20000);
    }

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

    void heureEnSecondesDepuisMinuit()
    {
        HorlogeVirtuelle horloge(depart);
        QCOMPARE(horloge.secondesDepuisMinuit(), 36000);
    }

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

    // Must stay last: it asks the application to quit.
    void attenteCesseQuandLApplicationQuitte()
    {
        HorlogeSysteme horloge;
        QCoreApplication::exit(0);
        QElapsedTimer reel;
        reel.start();
        QVERIFY(!horloge.attendreQue([] { return false; }, 3000));
        QVERIFY(reel.elapsed() < 1000);
    }
};

QTEST_GUILESS_MAIN(TestHorloge)
#include "tst_horloge.moc"
