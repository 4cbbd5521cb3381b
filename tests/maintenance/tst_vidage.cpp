#include "ArmoiresDeTest.h"
#include "maintenance/Vidage.h"

#include <QTest>

#include <functional>

// Emptying one floor, column or locker and giving its units back to stock.
class TestVidage : public QObject
{
    Q_OBJECT

private:
    MoteurEssai m_moteur;
    using Operation = std::function<bool(Vidage&, int, int)>;

    static Operation operation(const QString& nom)
    {
        if (nom == QLatin1String("ViderEtage"))
            return [](Vidage& v, int u, int m) { return v.ViderEtage(u, m); };
        if (nom == QLatin1String("ViderColonne"))
            return [](Vidage& v, int u, int m) { return v.ViderColonne(u, m); };
        return [](Vidage& v, int u, int m) { return v.ViderCasier(u, m); };
    }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    // The unit's loaded slots become empty, keeping their load date; the
    // planogram article of that unit number gets as many units back, even
    // when the slots held another article; other units are untouched.
    void videLUniteEtCrediteLArticleDuPlan_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<int>("unite");
        QTest::addColumn<int>("charges");
        QTest::newRow("floor of 5 loaded") << "ViderEtage"
                                           << "Etage" << 3 << 5;
        QTest::newRow("column") << "ViderColonne"
                                << "Colonne" << 7 << 4;
        QTest::newRow("locker") << "ViderCasier"
                                << "NoEmpl" << 7 << 1;
    }
    void videLUniteEtCrediteLArticleDuPlan()
    {
        QFETCH(QString, nom);
        QFETCH(QString, colonne);
        QFETCH(int, unite);
        QFETCH(int, charges);
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(a.pret());
        a.armoire(2, QStringLiteral("ETAGE"), 1);
        a.article(1001, 10); // the planogram's article of the unit
        a.article(2002, 10); // what actually lies in the slots
        a.plan(2, unite, 1001);
        QSqlQuery lignes = a.base->executer(QStringLiteral("SELECT NoEmpl FROM EmplacementsMachine1 WHERE NoMachine = 2 AND ") + colonne
                + QStringLiteral(" = ? ORDER BY NoEmpl LIMIT ?"),
            { unite, charges });
        QList<int> vises;
        while (lignes.next())
            vises << lignes.value(0).toInt();
        lignes.finish();
        for (int empl : vises)
            a.charger(2, empl, 2002);
        a.charger(2, 36, 2002); // another unit
        QCOMPARE(a.charges(2), charges + 1);

        Vidage vidage(a.station, *a.base);
        QVERIFY(operation(nom)(vidage, unite, 2));
        QCOMPARE(a.stock(1001), 10 + charges);
        QCOMPARE(a.stock(2002), 10);
        QCOMPARE(a.charges(2), 1);
        QCOMPARE(a.reference(2, 36).toLongLong(), 2002);
        QCOMPARE(a.dateChargement(2, vises.first()), QStringLiteral("2026-01-05T08:00:00.000"));
        QVERIFY(a.lignesJournal().isEmpty());
    }

    void uniteVideEchoueSansRienChanger()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("COLONNE"), 1);
        a.article(1001, 10);
        a.plan(1, 2, 1001);
        a.charger(1, 1, 1001); // column 1
        Vidage vidage(a.station, *a.base);
        QVERIFY(!vidage.ViderColonne(2, 1));
        QVERIFY(!vidage.ViderCasier(99, 1));
        QCOMPARE(a.stock(1001), 10);
        QCOMPARE(a.charges(1), 1);
        QVERIFY(a.lignesJournal().isEmpty());
    }

    // Without planogram row, or with no article on it, the slots are
    // emptied and no stock is credited.
    void sansArticleAuPlanRienNEstCredite_data()
    {
        QTest::addColumn<bool>("ligne");
        QTest::newRow("no row") << false;
        QTest::newRow("row without article") << true;
    }
    void sansArticleAuPlanRienNEstCredite()
    {
        QFETCH(bool, ligne);
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("COLONNE"), 1);
        a.article(1001, 10);
        if (ligne)
            a.plan(1, 1, QVariant());
        a.charger(1, 1, 1001);
        a.charger(1, 10, 1001);
        Vidage vidage(a.station, *a.base);
        QVERIFY(vidage.ViderColonne(1, 1));
        QCOMPARE(a.charges(1), 0);
        QCOMPARE(a.stock(1001), 10);
    }

    // A failing stock credit leaves the unit's slots loaded: nothing of the
    // unit is half-done; the error goes to the log under the operation's name.
    void erreurDeCreditAnnuleLUnite()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("COLONNE"), 1);
        a.article(1001, 10);
        a.plan(1, 4, 1001);
        a.charger(1, 4, 1001);
        a.charger(1, 13, 1001);
        for (const QString& texte : MoteurEssai::declencheurEnEchec(*a.base, QStringLiteral("panne"),
                 QStringLiteral("BEFORE UPDATE OF QteEnStock"), QStringLiteral("ArticleEnStock"), {},
                 QStringLiteral("disque plein")))
            a.sql(texte);
        Vidage vidage(a.station, *a.base);
        QVERIFY(!vidage.ViderColonne(4, 1));
        QCOMPARE(a.charges(1), 2);
        QCOMPARE(a.stock(1001), 10);
        QCOMPARE(a.contextesJournal(), QStringList { QStringLiteral("ViderColonne") });
    }
};

QTEST_GUILESS_MAIN(TestVidage)
#include "tst_vidage.moc"
