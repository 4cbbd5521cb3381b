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
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"));

        QVERIFY2(bibliotheque.charger(), qPrintable(bibliotheque.erreur()));
        decltype(&::Out32) out32 = nullptr;
        QVERIFY(bibliotheque.resoudre("Out32", out32));
        out32(888, 65);

        QCOMPARE(dossier.lire(QStringLiteral("lcd.bin")), QByteArray("\x78\x03\x41", 3));
    }

    void bibliothequeAbsenteNommeLeCheminCherche()
    {
        DossierStation dossier;
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"));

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
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libc.so.6"));
        QVERIFY(!bibliotheque.charger());
    }

    void pointDEntreeAbsentNommeSymboleBibliothequeEtCauseDuChargeur()
    {
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"));
        QVERIFY(bibliotheque.charger());

        int (*fonction)() = nullptr;
        QVERIFY(!bibliotheque.resoudre("InitMoteur", fonction));
        QVERIFY(fonction == nullptr);
        const QString erreur = bibliotheque.erreur();
        QVERIFY2(erreur.contains(QLatin1String("InitMoteur")), qPrintable(erreur));
        QVERIFY2(erreur.contains(bibliotheque.chemin()), qPrintable(erreur));
        QVERIFY2(erreur.contains(QLatin1String("undefined symbol")), qPrintable(erreur));
    }

    void fichierQuiNEstPasUneBibliothequeDonneLaCauseDuChargeur()
    {
        DossierStation dossier;
        QVERIFY(dossier.ecrire(QStringLiteral("libgrafcet.so"), QByteArray(4096, 'x')));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"));

        QVERIFY(!bibliotheque.charger());
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("libgrafcet.so")), qPrintable(bibliotheque.erreur()));
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("ELF")), qPrintable(bibliotheque.erreur()));
    }
};

QTEST_GUILESS_MAIN(TestBibliothequePlateforme)
#include "tst_bibliothequeplateforme.moc"
