// Withdrawals and quotas with the station's database on a PostgreSQL server
// (a throwaway cluster of the test's own), as on the embedded engine.
#include "BancDistribution.h"
#include "support/ServeurPostgres.h"

#include "distribution/VerificationQuota.h"

namespace {

// Quota profile number given to the current user in every bench and also used as the profile key
// of the quota rows below; the two must match for a quota row to apply to this user.
constexpr int Profil = 4;

} // namespace

class TestRetraitPostgres : public QObject
{
    Q_OBJECT

private:
    // The PostgreSQL cluster is started once in initTestCase and shared by both tests; each bench
    // gets its own database on it.
    ServeurPostgres m_serveur;
    // Source of the database names: banc() increments it before use, so the names run retrait1,
    // retrait2 and so on, and no two benches in one run share a database.
    int m_bases = 0;

    // Builds a bench whose base is a new database on the shared server, reached over the loopback
    // address at the port the server reports, with the server's fixed account. Creation and open
    // errors are only logged here; both tests check pret() before using the bench.
    std::unique_ptr<BancDistribution> banc()
    {
        auto b = std::make_unique<BancDistribution>();
        const QString nom = QStringLiteral("retrait%1").arg(++m_bases);
        QString erreur;
        // A failed creation is only warned about, and the open below is still attempted.
        if (!m_serveur.creerBase(nom, erreur))
            qWarning() << erreur;
        b->utiliserBase(Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_serveur.port(), nom,
                                                 QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
            erreur));
        if (!erreur.isEmpty())
            qWarning() << erreur;
        // The bench user gets profile Profil, so the quota rows written with Profil are the ones
        // checked.
        b->station.UtilisateurCourant.Quota = Profil;
        return b;
    }

    // Types code 07 one second after the prompt, then runs a normal selection (false: not a
    // service withdrawal).
    static void retrait(BancDistribution& banc)
    {
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        banc.distribution->SelectionProduit(false);
    }

private slots:
    void initTestCase()
    {
        // Without the server programs the whole class is skipped rather than failed.
        if (ServeurPostgres::dossierProgrammes().isEmpty())
            QSKIP("PostgreSQL server programs not installed (package postgresql)");
        QString erreur;
        QVERIFY2(m_serveur.demarrer(erreur), qPrintable(erreur));
    }

    // The oldest loaded slot is delivered and emptied, with exactly one sale
    // and its line; the next withdrawal takes the next slot.
    void retraitsEnregistresSurLeServeur()
    {
        auto b = banc();
        QVERIFY(b->pret());
        // Confirms the SQL dialect really is the server's, not the embedded engine's.
        QCOMPARE(b->base->dialecte().nom(), QStringLiteral("POSTGRESQL"));
        b->article(70, 7, QStringLiteral("Bouchons"), QStringLiteral("Auditif"));
        b->offrir(1, 1, 70, 7);
        // Slot 5 is loaded on 2 March and slot 3 on 1 March; the older load wins, so the first
        // withdrawal empties slot 3 and leaves slot 5 holding article 70.
        b->charger(1, 5, 5, 70, QDate(2025, 3, 2));
        b->charger(1, 3, 3, 70, QDate(2025, 3, 1));
        // A quota row for this profile and article 70, large enough that both withdrawals below go
        // through.
        b->quota(Profil, 70, 7, 5);
        // Taken before the withdrawal: the stored LaDate must be at or after it and under 5
        // seconds later, so the date written on the server follows the bench clock.
        const QDateTime avant = b->horloge.maintenant();

        retrait(*b);
        QVERIFY(b->referenceEmplacement(1, 3).isNull());
        QCOMPARE(b->referenceEmplacement(1, 5).toInt(), 70);
        QCOMPARE(b->compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(b->compter(QStringLiteral("DetailVente")), 1);
        // The sale is joined to its line: it is stored under the name 'martin', for reference 70,
        // on machine 1.
        QCOMPARE(b->valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes v INNER JOIN DetailVente d ON d.NumVente = v.NumVente "
                                          "WHERE v.Nom = 'martin' AND d.Reference = 70 AND d.NoMachine = 1"))
                     .toInt(),
            1);
        const QDateTime laDate = b->valeur(QStringLiteral("SELECT LaDate FROM Ventes")).toDateTime();
        QVERIFY2(laDate >= avant && avant.secsTo(laDate) < 5, qPrintable(laDate.toString(Qt::ISODate)));
        QVERIFY(!b->automate->mouvements().isEmpty());

        retrait(*b);
        QVERIFY(b->referenceEmplacement(1, 5).isNull());
        QCOMPARE(b->compter(QStringLiteral("Ventes")), 2);
        // Two distinct sale numbers among the lines show that the second withdrawal made a sale of
        // its own instead of adding a line to the first.
        QCOMPARE(b->valeur(QStringLiteral("SELECT COUNT(DISTINCT NumVente) FROM DetailVente")).toInt(), 2);
    }

    void quotaCompteSurLeServeur_data()
    {
        QTest::addColumn<bool>("ancienneBase"); // sales carry the badge and no names
        QTest::newRow("par nom") << false;
        QTest::newRow("ancienne base, par badge") << true;
    }
    // With a quota of 2 for article 60, one earlier sale still allows the check and a second one
    // makes it Depasse. In the old layout the sales can only be matched to the user by badge.
    void quotaCompteSurLeServeur()
    {
        QFETCH(bool, ancienneBase);
        auto b = banc();
        QVERIFY(b->pret());
        b->article(60, 33, QStringLiteral("Masque FFP2"));
        b->quota(Profil, 60, 7, 2);
        b->vente(b->horloge.maintenant().addDays(-1), QStringLiteral("Martin"), QStringLiteral("Claire"), 60, 60);
        if (ancienneBase) {
            // Turns the base into the old layout: existing sales get the current user's badge in
            // Utilisateur, then the name columns are dropped.
            b->sql(QStringLiteral("UPDATE Ventes SET Utilisateur = ?"), { b->station.UtilisateurCourant.NoBadge });
            b->sql(QStringLiteral("ALTER TABLE Ventes DROP COLUMN Nom, DROP COLUMN Prenom"));
        }
        // One earlier sale against a quota of 2: the check still allows.
        QCOMPARE(b->distribution->quota().VerifierQuota(60, 60), int(VerificationQuota::Autorise));
        // The second sale is one minute old. In the old layout it is inserted by hand with the
        // badge; otherwise it goes by name, written in a different letter case than the first, so
        // the count must ignore case to reach 2.
        if (ancienneBase)
            b->sql(QStringLiteral("INSERT INTO Ventes (LaDate, Utilisateur) VALUES (?, ?)"),
                { b->base->date(b->horloge.maintenant().addSecs(-60)), b->station.UtilisateurCourant.NoBadge });
        else
            b->vente(b->horloge.maintenant().addSecs(-60), QStringLiteral("MARTIN"), QStringLiteral("claire"), 60, 60);
        // MAX(NumVente) picks the sale just inserted and gives it a line for article 60, quantity
        // 1.
        if (ancienneBase)
            b->sql(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Quantite, NoFamille) "
                                  "SELECT MAX(NumVente), 60, 1, 60 FROM Ventes"));
        // Two sales now reach the quota of 2, so the check reports Depasse.
        QCOMPARE(b->distribution->quota().VerifierQuota(60, 60), int(VerificationQuota::Depasse));
    }
};

QTEST_GUILESS_MAIN(TestRetraitPostgres)
#include "tst_retraitpostgres.moc"
