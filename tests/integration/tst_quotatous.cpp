/*
 * Tests QuotaTous::FixerQuotaTOUS, which sets the station's ProfilIllimite to the number of a
 * ProfileQuota row whose name begins with ILLIMITÉ in any case, or else adds such a row numbered
 * one past the highest. Each case starts ProfilIllimite at 83, a number absent from the table, so
 * any write by the method shows. Without a database or table the value is kept and one log entry
 * names the method.
 */
#include "data/StationDeTest.h"
#include "integration/QuotaTous.h"

#include <QTest>

using Profils = QList<QPair<int, QString>>;

class TestQuotaTous : public QObject
{
    Q_OBJECT

private slots:
    void profilIllimite_data()
    {
        QTest::addColumn<Profils>("profils");
        QTest::addColumn<int>("attendu");
        QTest::addColumn<QStringList>("apres");

        // With an empty table the created row gets number 1.
        QTest::newRow("table vide: ILLIMITÉ créé") << Profils {} << 1 << QStringList { QStringLiteral("ILLIMITÉ") };
        // A longer name that still begins with ILLIMITÉ is used as it is, and no row is added.
        QTest::newRow("seul ILLIMITÉ PLUS: pris tel quel")
            << Profils { { 4, QStringLiteral("PNC") }, { 9, QStringLiteral("ILLIMITÉ PLUS") } } << 9
            << QStringList { QStringLiteral("PNC"), QStringLiteral("ILLIMITÉ PLUS") };
        // With a highest number of 12, the new row gets 13.
        QTest::newRow("aucun illimité: ajouté après le plus grand numéro")
            << Profils { { 3, QStringLiteral("PNC") }, { 12, QStringLiteral("PNC Chef") } } << 13
            << QStringList { QStringLiteral("PNC"), QStringLiteral("PNC Chef"), QStringLiteral("ILLIMITÉ") };
        // Both names match regardless of case, and the lower number, 5, wins even though it was
        // inserted second.
        QTest::newRow("casse indifférente, le premier numéro l'emporte")
            << Profils { { 7, QStringLiteral("illimité bis") }, { 5, QStringLiteral("Illimité") } } << 5
            << QStringList { QStringLiteral("Illimité"), QStringLiteral("illimité bis") };
        // A name that only contains ILLIMITÉ further in does not match, so a row is added as
        // number 3.
        QTest::newRow("ILLIMIT au milieu du nom ne compte pas")
            << Profils { { 2, QStringLiteral("NON ILLIMITÉ") } } << 3
            << QStringList { QStringLiteral("NON ILLIMITÉ"), QStringLiteral("ILLIMITÉ") };
    }

    void profilIllimite()
    {
        QFETCH(Profils, profils);
        QFETCH(int, attendu);
        QFETCH(QStringList, apres);
        StationDeTest t;
        t.ouvrirBase();
        for (const auto& [numero, nom] : profils)
            QVERIFY(t.base->executer(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (?, ?)"), { numero, nom }).isActive());
        t.station.ProfilIllimite = 83;

        QuotaTous(t.station).FixerQuotaTOUS();

        QCOMPARE(t.station.ProfilIllimite, attendu);
        QCOMPARE(t.noms(QStringLiteral("SELECT Profile FROM ProfileQuota ORDER BY NoQuota")), apres);
        QVERIFY(t.lignesJournal().isEmpty());

        // A second activation finds the profile it made: nothing more is added.
        QuotaTous(t.station).FixerQuotaTOUS();
        QCOMPARE(t.station.ProfilIllimite, attendu);
        // The second call adds no row, so the count still equals the expected list.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM ProfileQuota")).toInt(), apres.size());
    }

    void sansBase_gardeLaValeurDeDepart()
    {
        StationDeTest t;
        t.station.ProfilIllimite = 83;
        QuotaTous(t.station).FixerQuotaTOUS();
        QCOMPARE(t.station.ProfilIllimite, 83);
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("FixerQuotaTOUS") });
    }

    void tableAbsente_erreurJournalisee()
    {
        StationDeTest t;
        t.ouvrirBase();
        // The table is dropped so the lookup fails, leaving 83 in place and logging the error.
        QVERIFY(t.base->executer(QStringLiteral("DROP TABLE ProfileQuota")).isActive());
        t.station.ProfilIllimite = 83;
        QuotaTous(t.station).FixerQuotaTOUS();
        QCOMPARE(t.station.ProfilIllimite, 83);
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("FixerQuotaTOUS") });
    }
};

QTEST_GUILESS_MAIN(TestQuotaTous)
#include "tst_quotatous.moc"
