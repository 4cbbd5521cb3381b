#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"

#include "peripherals/BibliothequePlateforme.h"
#include "peripherals/abi/inpout.h"

#include <QTest>

class TestBibliothequePlateforme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("VOVIZUDE_DOSSIER"); }

    void chargeDepuisLeDossierDeLaStationEtResoutUnPointDEntree()
    {
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        QVERIFY2(bibliotheque.charger(), qPrintable(bibliotheque.erreur()));
        decltype(&::Out32) out32 = nullptr;
        QVERIFY(bibliotheque.resoudre("Out32", out32));
        out32(888, 65);

        QCOMPARE(dossier.lire(QStringLiteral("lcd.bin")), QByteArray("\x78\x03\x41", 3));
    }

    void bibliothequeAbsenteNommeLeCheminCherche()
    {
        DossierStation dossier;
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY(!bibliotheque.estChargee());
        QVERIFY2(bibliotheque.erreur().contains(dossier.chemin(QStringLiteral("libgrafcet.so"))),
            qPrintable(bibliotheque.erreur()));
        int (*fonction)() = nullptr;
        QVERIFY(!bibliotheque.resoudre("InitMoteur", fonction));
        QVERIFY(bibliotheque.erreur().contains(QLatin1String("InitMoteur")));
    }

    // The station's own copy only: a library of the same name elsewhere on
    // the system never stands in for the device.
    void neChercheQueDansLeDossierDeLaStation()
    {
        DossierStation dossier;
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libc.so.6"), INPOUT_ABI_VERSION);
        QVERIFY(!bibliotheque.charger());
    }

    void pointDEntreeAbsentNommeSymboleBibliothequeEtCauseDuChargeur()
    {
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);
        QVERIFY(bibliotheque.charger());

        int (*fonction)() = nullptr;
        QVERIFY(!bibliotheque.resoudre("InitMoteur", fonction));
        QVERIFY(fonction == nullptr);
        const QString erreur = bibliotheque.erreur();
        QVERIFY2(erreur.contains(QLatin1String("InitMoteur")), qPrintable(erreur));
        QVERIFY2(erreur.contains(bibliotheque.chemin()), qPrintable(erreur));
        QVERIFY2(erreur.contains(QLatin1String("undefined symbol")), qPrintable(erreur));
    }

    // A library built for another ABI version, or exporting none, is
    // unloaded before anything is resolved: its Out32 aborts if called.
    void versionDInterfaceDifferenteRefusee_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("trouvee");

        QTest::newRow("version precedente") << "libinpout_version_precedente.so" << QString::number(INPOUT_ABI_VERSION - 1);
        QTest::newRow("version suivante") << "libinpout_version_suivante.so" << QString::number(INPOUT_ABI_VERSION + 1);
        QTest::newRow("sans version") << "libinpout_sans_version.so" << QString();
    }

    void versionDInterfaceDifferenteRefusee()
    {
        QFETCH(QString, source);
        QFETCH(QString, trouvee);
        DossierStation dossier;
        QVERIFY(installerBibliothequeDeTest(dossier, source, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY(!bibliotheque.estChargee());
        const QString erreur = bibliotheque.erreur();
        QVERIFY2(erreur.contains(dossier.chemin(QStringLiteral("libinpout.so"))), qPrintable(erreur));
        QVERIFY2(erreur.contains(QStringLiteral("attendue %1").arg(INPOUT_ABI_VERSION)), qPrintable(erreur));
        if (!trouvee.isEmpty())
            QVERIFY2(erreur.contains(QStringLiteral("Version d'interface %1 ").arg(trouvee)), qPrintable(erreur));
        else
            QVERIFY2(erreur.contains(QLatin1String("vovizude_version_abi")), qPrintable(erreur));

        decltype(&::Out32) out32 = nullptr;
        QVERIFY(!bibliotheque.resoudre("Out32", out32));
        QVERIFY(!bibliotheque.charger());
    }

    void fichierQuiNEstPasUneBibliothequeDonneLaCauseDuChargeur()
    {
        DossierStation dossier;
        QVERIFY(dossier.ecrire(QStringLiteral("libgrafcet.so"), QByteArray(4096, 'x')));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("libgrafcet.so")), qPrintable(bibliotheque.erreur()));
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("ELF")), qPrintable(bibliotheque.erreur()));
    }
};

QTEST_GUILESS_MAIN(TestBibliothequePlateforme)
#include "tst_bibliothequeplateforme.moc"
