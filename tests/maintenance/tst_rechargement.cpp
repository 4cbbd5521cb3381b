#include "ArmoiresDeTest.h"
#include "maintenance/Rechargement.h"

#include <QTest>

// Refill of every cabinet of the station from its planogram.
class TestRechargement : public QObject
{
    Q_OBJECT

private:
    MoteurEssai m_moteur;
    static bool remplir(ArmoiresDeTest& a) { return Rechargement(a.station, *a.base).RemplirMachine(); }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    // Each loading unit: every empty slot of a planned unit gets the unit's
    // article dated today, the stock gives exactly those units; a slot that
    // already holds something (even another article) is left as it is.
    void chargeLesEmplacementsVidesDeChaqueUnite_data()
    {
        QTest::addColumn<QString>("chargement");
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<int>("unite");
        QTest::addColumn<int>("taille"); // slots of one unit of a type-1 cabinet
        QTest::newRow("floor") << "ETAGE"
                               << "Etage" << 2 << 9;
        QTest::newRow("column") << "COLONNE"
                                << "Colonne" << 3 << 4;
        QTest::newRow("locker") << "CASIER"
                                << "NoEmpl" << 12 << 1;
    }
    void chargeLesEmplacementsVidesDeChaqueUnite()
    {
        QFETCH(QString, chargement);
        QFETCH(QString, colonne);
        QFETCH(int, unite);
        QFETCH(int, taille);
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, chargement, 1);
        a.article(1001, 50);
        a.article(2002, 50);
        a.plan(1, unite, 1001);
        // One slot of the unit already holds another article.
        const int dejaCharge = a.valeur(QStringLiteral("SELECT MIN(NoEmpl) FROM EmplacementsMachine1 WHERE NoMachine = 1 AND ") + colonne
                                        + QStringLiteral(" = ?"),
                                    { unite })
                                   .toInt();
        a.charger(1, dejaCharge, 2002);

        QVERIFY(remplir(a));
        QCOMPARE(a.chargesUnite(1, colonne, unite), taille);
        QCOMPARE(a.charges(1, 1001), taille - 1);
        QCOMPARE(a.charges(1), taille);
        QCOMPARE(a.stock(1001), 50 - (taille - 1));
        QCOMPARE(a.stock(2002), 50);
        QCOMPARE(a.reference(1, dejaCharge).toLongLong(), 2002);
        QCOMPARE(a.dateChargement(1, dejaCharge), QStringLiteral("2026-01-05T08:00:00.000"));
        // Loaded slots carry the day, without time, all the same.
        QCOMPARE(a.valeur(QStringLiteral("SELECT COUNT(DISTINCT DateChargement) FROM EmplacementsMachine1 WHERE Reference = 1001")).toInt(),
            taille > 1 ? 1 : 0);
        if (taille > 1) {
            QCOMPARE(a.valeur(QStringLiteral("SELECT MIN(DateChargement) FROM EmplacementsMachine1 WHERE Reference = 1001")).toString(),
                QStringLiteral("2026-03-02T00:00:00.000"));
        }
        QVERIFY(a.lignesJournal().isEmpty());
    }

    void deuxiemeRemplissageNeChangeRien()
    {
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        a.armoire(2, QStringLiteral("COLONNE"), 1);
        a.article(1001, 100);
        a.article(1002, 100);
        for (int unite = 1; unite <= 4; ++unite)
            a.plan(1, unite, 1001);
        for (int unite = 1; unite <= 9; ++unite)
            a.plan(2, unite, 1002);
        QVERIFY(remplir(a));
        QCOMPARE(a.charges(1), 36);
        QCOMPARE(a.charges(2), 36);
        QCOMPARE(a.stock(1001), 64);
        QCOMPARE(a.stock(1002), 64);

        a.horloge.avancer(24 * 3600 * 1000);
        QVERIFY(remplir(a));
        QCOMPARE(a.stock(1001), 64);
        QCOMPARE(a.stock(1002), 64);
        QCOMPARE(a.valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE DateChargement <> '2026-03-02T00:00:00.000'")).toInt(), 0);
    }

    // Units without article stay empty and their stock untouched; an
    // article missing from the stock table is loaded all the same.
    void unitesSansArticleEtArticleHorsStock()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        a.article(1001, 10);
        a.plan(1, 1, 1001);
        a.plan(1, 2, QVariant());
        a.plan(1, 3, 0);
        a.plan(1, 4, 9999); // not in ArticleEnStock
        QVERIFY(remplir(a));
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 1), 9);
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 2), 0);
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 3), 0);
        QCOMPARE(a.charges(1, 9999), 9);
        QCOMPARE(a.stock(1001), 1);
        QCOMPARE(a.valeur(QStringLiteral("SELECT COUNT(*) FROM ArticleEnStock")).toInt(), 1);
    }

    // Stock may go negative: the cabinet holds what was put in.
    void stockNegatifAdmis()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("COLONNE"), 1);
        a.article(1001, 1);
        a.plan(1, 5, 1001);
        QVERIFY(remplir(a));
        QCOMPARE(a.stock(1001), -3);
    }

    void armoireSansEmplacementsNiPlanSautee()
    {
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 3, { 1, 1, 1 }));
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        a.sql(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (2, 'ETAGE', 1)")); // no slots
        a.plan(2, 1, 1001);
        a.armoire(3, QStringLiteral("ETAGE"), 1); // no planogram
        a.article(1001, 20);
        a.plan(1, 1, 1001);
        QVERIFY(remplir(a));
        QCOMPARE(a.charges(1), 9);
        QCOMPARE(a.charges(3), 0);
        QCOMPARE(a.stock(1001), 11);
    }

    // A cabinet of the station without Machines row fails the refill; what
    // the cabinets before it received stays.
    void armoireSansLigneMachines()
    {
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        a.article(1001, 20);
        a.plan(1, 1, 1001);
        QVERIFY(!remplir(a));
        QCOMPARE(a.charges(1), 9);
        QCOMPARE(a.stock(1001), 11);
        QCOMPARE(a.contextesJournal(), QStringList { QLatin1String(Rechargement::Contexte) });
        QVERIFY2(a.lignesJournal().first().contains(QLatin1String("Machines")), qPrintable(a.lignesJournal().first()));
    }

    // The database fails in the middle of a unit (its stock move): that unit
    // keeps neither its slots nor its stock move, the units before it stay
    // loaded, the refill stops there.
    void erreurAuMilieuDUneUnite()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        for (int unite = 1; unite <= 4; ++unite) {
            a.article(1000 + unite, 20);
            a.plan(1, unite, 1000 + unite);
        }
        for (const QString& texte : MoteurEssai::declencheurEnEchec(*a.base, QStringLiteral("panne"),
                 QStringLiteral("BEFORE UPDATE OF QteEnStock"), QStringLiteral("ArticleEnStock"),
                 QStringLiteral("OLD.Reference = 1003"), QStringLiteral("disque plein")))
            a.sql(texte);
        QVERIFY(!remplir(a));
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 1), 9);
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 2), 9);
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 3), 0);
        QCOMPARE(a.chargesUnite(1, QStringLiteral("Etage"), 4), 0);
        QCOMPARE(a.stock(1001), 11);
        QCOMPARE(a.stock(1003), 20);
        QCOMPARE(a.stock(1004), 20);
        QVERIFY2(a.lignesJournal().join(QLatin1Char('\n')).contains(QLatin1String("disque plein")), qPrintable(a.lignesJournal().join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestRechargement)
#include "tst_rechargement.moc"
