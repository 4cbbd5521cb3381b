/*
 * Loads the real libinpout.so through PortParalleleInpout and points it, through VOVIZUDE_PARPORT,
 * at a path that is either missing or a regular file. It then runs the LCD init steps and one
 * character, and checks that nothing was logged as an error and that no file was created or
 * changed.
 */
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "peripherals/AfficheurLCD.h"
#include "peripherals/PortParalleleInpout.h"

#include <QDir>
#include <QTest>

// The real parallel-port driver, on a machine without a parallel port: it
// loads like the simulator, and a port that cannot be claimed costs the
// station nothing, not even bytes written into whatever the path names.
class TestPiloteInpoutPpdev : public QObject
{
    Q_OBJECT

private slots:
    void sansPortParalleleLesEcrituresSontSansEffet_data()
    {
        QTest::addColumn<QString>("peripherique");
        QTest::addColumn<bool>("fichierOrdinaire");
        QTest::newRow("peripherique absent") << QStringLiteral("parport-absent") << false;
        QTest::newRow("fichier ordinaire, ioctl refuse") << QStringLiteral("pas-un-port") << true;
    }

    void sansPortParalleleLesEcrituresSontSansEffet()
    {
        QFETCH(QString, peripherique);
        QFETCH(bool, fichierOrdinaire);
        DossierStation dossier;
        QVERIFY(dossier.creerJournal());
        // The driver comes from ../drivers, relative to the VOVIZUDE_BIN directory, and is copied
        // into the station folder; estCharge then confirms it loaded from there.
        const QString pilote = QDir(qEnvironmentVariable("VOVIZUDE_BIN")).filePath(QStringLiteral("../drivers/libinpout.so"));
        QVERIFY(QFile::copy(pilote, dossier.chemin(QStringLiteral("libinpout.so"))));
        if (fichierOrdinaire)
            QVERIFY(dossier.ecrire(peripherique, "contenu"));
        qputenv("VOVIZUDE_PARPORT", dossier.chemin(peripherique).toLocal8Bit());
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);

        PortParalleleInpout port(station);
        QVERIFY(port.estCharge());
        AfficheurLCD lcd(port, horloge);
        for (const AfficheurLCD::Pas& pas : AfficheurLCD::InitialiserLCD())
            lcd.executer(pas);
        lcd.executer(AfficheurLCD::DonneeLCD('A'));
        // Unset right after use so the variable does not reach later tests in the same process.
        qunsetenv("VOVIZUDE_PARPORT");

        QVERIFY(dossier.erreursJournal().isEmpty());
        // A missing device stays missing, and a regular file keeps its exact content.
        QCOMPARE(dossier.existe(peripherique), fichierOrdinaire);
        if (fichierOrdinaire)
            QCOMPARE(dossier.lire(peripherique), QByteArray("contenu"));
        QVERIFY(!dossier.existe(QStringLiteral("lcd.bin")));
    }
};

QTEST_GUILESS_MAIN(TestPiloteInpoutPpdev)
#include "tst_piloteinpoutppdev.moc"
