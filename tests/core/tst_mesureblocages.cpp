#include "core/MesureBlocages.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The meter must see a thread that stops turning its event loop, whether
// it is read after the stall or from inside it, and forget it once reset.
class TestMesureBlocages : public QObject
{
    Q_OBJECT

private slots:
    void voitUnBlocageDelibere_data()
    {
        QTest::addColumn<int>("blocageMs");
        QTest::addColumn<bool>("luPendantLeBlocage");
        QTest::newRow("read after the loop turned again") << 400 << false;
        QTest::newRow("read from inside the stall") << 400 << true;
    }

    void voitUnBlocageDelibere()
    {
        QFETCH(int, blocageMs);
        QFETCH(bool, luPendantLeBlocage);
        MesureBlocages mesure;
        QTest::qWait(50);
        mesure.remettreAZero();

        QThread::msleep(blocageMs);
        if (!luPendantLeBlocage)
            QTest::qWait(50);

        // The period and a busy machine may add to it, never take from it.
        QVERIFY2(mesure.plusLongBlocageMs() >= blocageMs - MesureBlocages::PeriodeParDefautMs,
            qPrintable(QString::number(mesure.plusLongBlocageMs())));
    }

    void remiseAZeroOublieLeBlocagePasse()
    {
        MesureBlocages mesure;
        QThread::msleep(300);
        QTest::qWait(30);
        QVERIFY(mesure.plusLongBlocageMs() >= 250);

        mesure.remettreAZero();
        QTest::qWait(30);
        QVERIFY2(mesure.plusLongBlocageMs() < 250, qPrintable(QString::number(mesure.plusLongBlocageMs())));
    }

    void signaleLesBlocagesAuDessusDuSeuil()
    {
        MesureBlocages mesure;
        mesure.setSeuilSignalementMs(200);
        QSignalSpy signales(&mesure, &MesureBlocages::blocageSignale);
        QThread::msleep(300);
        QTest::qWait(30);
        QCOMPARE(signales.size(), 1);
        QVERIFY(signales.at(0).at(0).toLongLong() >= 250);
    }

    void seLitDepuisUnAutreThread()
    {
        MesureBlocages mesure;
        qint64 luAilleurs = -1;
        QThread* lecteur = QThread::create([&] {
            QThread::msleep(300);
            luAilleurs = mesure.plusLongBlocageMs();
        });
        lecteur->start();
        // The owning thread is stuck while the other one reads.
        QThread::msleep(500);
        lecteur->wait();
        delete lecteur;
        QVERIFY2(luAilleurs >= 200, qPrintable(QString::number(luAilleurs)));
    }
};

QTEST_GUILESS_MAIN(TestMesureBlocages)
#include "tst_mesureblocages.moc"
