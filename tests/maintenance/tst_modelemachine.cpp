/*
 * Checks ModeleMachine's static lookups (cabinet type to floors and columns, loading keyword to
 * unit and slot column) and its reads of a station's ini file and database. Each database case
 * builds a fresh ArmoiresDeTest fixture, verifies pret(), seeds Machines, planogram, article and
 * slot rows through its helpers, then calls one static read and compares the filled struct.
 * initTestCase must start the engine before any case opens a fixture.
 */
#include "ArmoiresDeTest.h"
#include "core/FnVeradav.h"
#include "maintenance/ModeleMachine.h"

#include <QTest>

class TestModeleMachine : public QObject
{
    Q_OBJECT

private:
    // Engine the fixtures run on; DEMARRER_MOTEUR_ESSAI in initTestCase sets it up once for every
    // case.
    MoteurEssai m_moteur;

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    // Types 7, 0 and 9 all give zero floors and columns, so their slot count is 0; type 6 gives 13
    // × 36 = 468 slots.
    void dimensionsParType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("etages");
        QTest::addColumn<int>("colonnes");
        QTest::newRow("1") << 1 << 4 << 9;
        QTest::newRow("5") << 5 << 7 << 36;
        QTest::newRow("6: the largest") << 6 << 13 << 36;
        QTest::newRow("7: none") << 7 << 0 << 0;
        QTest::newRow("8") << 8 << 12 << 36;
        QTest::newRow("0: unknown") << 0 << 0 << 0;
        QTest::newRow("9: unknown") << 9 << 0 << 0;
    }
    void dimensionsParType()
    {
        QFETCH(int, type);
        QFETCH(int, etages);
        QFETCH(int, colonnes);
        const ModeleMachine::Dimensions d = ModeleMachine::dimensions(type);
        QCOMPARE(d.etages, etages);
        QCOMPARE(d.colonnes, colonnes);
        // emplacements() must be the product, e.g. type 5 gives 7 × 36 = 252.
        QCOMPARE(d.emplacements(), etages * colonnes);
    }

    void uniteParChargement_data()
    {
        QTest::addColumn<QString>("chargement");
        QTest::addColumn<int>("unite");
        QTest::addColumn<QString>("colonne");
        QTest::newRow("floor") << "ETAGE" << int(ModeleMachine::Unite::Etage) << "Etage";
        // The locker unit is keyed by the slot number itself, not by a floor or column.
        QTest::newRow("locker") << "CASIER" << int(ModeleMachine::Unite::Casier) << "NoEmpl";
        QTest::newRow("column") << "COLONNE" << int(ModeleMachine::Unite::Colonne) << "Colonne";
        QTest::newRow("anything else: column") << "TIROIR" << int(ModeleMachine::Unite::Colonne) << "Colonne";
        QTest::newRow("empty: column") << "" << int(ModeleMachine::Unite::Colonne) << "Colonne";
        // Matching trims blanks and ignores case, so " etage " reads as a floor; any other
        // keyword, the empty one included, falls back to column.
        QTest::newRow("blanks and case of the row") << " etage " << int(ModeleMachine::Unite::Etage) << "Etage";
    }
    void uniteParChargement()
    {
        QFETCH(QString, chargement);
        QFETCH(int, unite);
        QFETCH(QString, colonne);
        QCOMPARE(int(ModeleMachine::unite(chargement)), unite);
        QCOMPARE(ModeleMachine::colonneUnite(ModeleMachine::unite(chargement)), colonne);
    }

    // The station's number is read again each time: a changed automat.ini
    // takes effect without a restart; NbMachine is the start-up's.
    void numerotationRelueDuFichier()
    {
        // Station number 3 with two cabinets: the cabinets are numbered from the station's number,
        // 3 and 4.
        ArmoiresDeTest a(ArmoiresDeTest::ini(3, 2));
        QVERIFY(a.pret());
        const ModeleMachine modele(a.station);
        QCOMPARE(modele.numeroStation(), 3);
        QCOMPARE(modele.armoires(), QList<int>({ 3, 4 }));
        QVERIFY(FnVeradav::EcrireIniString(a.station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"),
            QStringLiteral("7")));
        // The same modele object, built before the write, now answers 7 and 8, while the count of
        // two is unchanged.
        QCOMPARE(modele.armoires(), QList<int>({ 7, 8 }));
    }

    void typeDesParametres()
    {
        // Parameter types 6, 7 and 2 are given for cabinets 1 to 3; indexes outside them, here 0
        // and 11, answer 0.
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 2, { 6, 7, 2 }));
        QVERIFY(a.pret());
        const ModeleMachine modele(a.station);
        QCOMPARE(modele.typeParametre(1), 6);
        QCOMPARE(modele.typeParametre(3), 2);
        QCOMPARE(modele.typeParametre(0), 0);
        QCOMPARE(modele.typeParametre(11), 0);
    }

    void armoireLueDeSaLigne()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        // A floor-loaded cabinet of type 2; its slot count comes from the type's dimensions, 90.
        a.armoire(1, QStringLiteral("ETAGE"), 2);
        ModeleMachine::Armoire armoire;
        QSqlError erreur;
        QVERIFY(ModeleMachine::lireArmoire(*a.base, 1, armoire, erreur));
        QCOMPARE(armoire.type, 2);
        QCOMPARE(int(armoire.unite), int(ModeleMachine::Unite::Etage));
        QCOMPARE(armoire.dimensions.emplacements(), 90);
    }

    void armoireSansLigneEstUneErreur()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        ModeleMachine::Armoire armoire;
        QSqlError erreur;
        // Cabinet 4 has no Machines row, so the read fails, sets the error and names the cabinet
        // in its text.
        QVERIFY(!ModeleMachine::lireArmoire(*a.base, 4, armoire, erreur));
        QVERIFY(erreur.isValid());
        QVERIFY2(erreur.text().contains(QLatin1String("4")), qPrintable(erreur.text()));
    }

    // Units whose article is NULL or 0 are never loaded: they are not in the planogram.
    void planogrammeSansArticleNiZero()
    {
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.plan(1, 1, 1001);
        a.plan(1, 2, QVariant());
        a.plan(1, 3, 0);
        a.plan(1, 4, 1004);
        // Cabinet 2's row must not show up in cabinet 1's plan, whose keys are unit numbers.
        a.plan(2, 1, 2001);
        QHash<int, qint64> plan;
        QSqlError erreur;
        QVERIFY(ModeleMachine::lirePlanogramme(*a.base, 1, plan, erreur));
        QCOMPARE(plan, (QHash<int, qint64> { { 1, 1001 }, { 4, 1004 } }));
    }

    // Loaded over all slots, whole percent, halves to even.
    void tauxDeRemplissage_data()
    {
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("taux");
        QTest::newRow("empty") << 0 << 0;
        // 1 / 36 is 2.78 %, rounded to 3.
        QTest::newRow("1 of 36") << 1 << 3;
        QTest::newRow("9 of 36") << 9 << 25;
        QTest::newRow("full") << 36 << 100;
    }
    void tauxDeRemplissage()
    {
        QFETCH(int, charges);
        QFETCH(int, taux);
        ArmoiresDeTest a;
        QVERIFY(a.pret());
        a.armoire(1, QStringLiteral("COLONNE"), 1);
        // Stock 0 is enough: loading slots directly does not touch the stock.
        a.article(1001, 0);
        for (int empl = 1; empl <= charges; ++empl)
            a.charger(1, empl, 1001);
        ModeleMachine::Remplissage r;
        QSqlError erreur;
        QVERIFY(ModeleMachine::lireRemplissage(*a.base, 1, r, erreur));
        QCOMPARE(r.charges, charges);
        // A type-1 cabinet always counts 36 slots, however many are loaded.
        QCOMPARE(r.emplacements, 36);
        QCOMPARE(r.taux(), taux);
    }

    void arrondiAuPairEtSansEmplacement_data()
    {
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("emplacements");
        QTest::addColumn<int>("taux");
        // 1 / 8 is exactly 12.5, which goes down to the even 12; 3 / 8 is 37.5, which goes up to
        // the even 38.
        QTest::newRow("12.5 to 12") << 1 << 8 << 12;
        QTest::newRow("37.5 to 38") << 3 << 8 << 38;
        // With no slot at all the rate is 0 rather than a division by zero.
        QTest::newRow("no slot rows") << 0 << 0 << 0;
    }
    void arrondiAuPairEtSansEmplacement()
    {
        QFETCH(int, charges);
        QFETCH(int, emplacements);
        QFETCH(int, taux);
        QCOMPARE((ModeleMachine::Remplissage { charges, emplacements }.taux()), taux);
    }
};

// Runs the cases under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestModeleMachine)
#include "tst_modelemachine.moc"
