/*
 * Tests the quota check and its window on a test bench whose current user has profile 4 and buys
 * article 60 of family 60. Each case records sales with chosen dates, names and quantities, then
 * reads the verdict of VerifierQuota: Depasse, Autorise, NonPermis or Echec.
 * FenetreQuota::calculer is also checked on its own for the window's bounds. verifier first clears
 * the Quota table and writes a single rule. That lets verifierSomme find the exact counted sum by
 * probing a limit of that sum and then one more. The last cases drive keypad selections, to see a
 * third sale refused and to see that a failed check still lets the withdrawal go on.
 */
#include "BancDistribution.h"

#include "distribution/FenetreQuota.h"
#include "distribution/VerificationQuota.h"

using Ventes = QList<QPair<QDateTime, int>>;
// Registering the list of (date, quantity) pairs as a metatype lets it travel through QTest data
// rows and QFETCH.
Q_DECLARE_METATYPE(Ventes)

namespace {

// Every sale date and every "now" goes through this helper, so windows fall on known weekdays of
// one month; 12 is a Wednesday and 10 a Monday, and the time is noon unless given.
QDateTime le(int jour, int heure = 12, int minute = 0, int seconde = 0)
{
    return QDateTime(QDate(2025, 3, jour), QTime(heure, minute, seconde));
}

// The quota profile given to the current user; a Quota rule must name this profile to apply.
constexpr int Profil = 4;
// The article reference and its family share the value 60; parFamilleToutesLesReferencesComptent
// uses 61 and 70 to tell reference from family.
constexpr qint64 Masque = 60;
constexpr int FamilleMasques = 60;

} // namespace

class TestQuota : public QObject
{
    Q_OBJECT

private:
    // Engine started once in initTestCase; each bench then checks it runs on it through pret().
    MoteurEssai m_moteur;

    // The quota holds `qtePermise` units over `periodicite` days.
    static int verifier(BancDistribution& banc, int periodicite, int qtePermise)
    {
        // Clearing every rule first leaves the one written next as the only one that can match; a
        // rule left from an earlier probe would also apply.
        banc.sql(QStringLiteral("DELETE FROM Quota"));
        banc.quota(Profil, Masque, periodicite, qtePermise);
        return banc.distribution->quota().VerifierQuota(Masque, FamilleMasques);
    }

    // The sum counted in the window is exactly `somme`: a quota of that
    // many is exceeded, one more is not.
    static void verifierSomme(BancDistribution& banc, int periodicite, int somme)
    {
        // The assertions require that a limit equal to the counted sum is refused and one above is
        // allowed; with sales of 2 units, a limit of 2 gives Depasse and 3 gives Autorise.
        QCOMPARE(verifier(banc, periodicite, somme), int(VerificationQuota::Depasse));
        QCOMPARE(verifier(banc, periodicite, somme + 1), int(VerificationQuota::Autorise));
    }

    // The bench's clock starts at maintenant, and the current user is named Martin Claire; sales
    // must carry those names to count for this user.
    static std::unique_ptr<BancDistribution> banc(const QDateTime& maintenant = BancDistribution::depart())
    {
        auto b = std::make_unique<BancDistribution>(QStringLiteral("[Machine]\r\nNumero Machine=1\r\n"), maintenant);
        b->article(Masque, 33, QStringLiteral("Masque FFP2"));
        b->station.UtilisateurCourant.Quota = Profil;
        b->station.UtilisateurCourant.Nom = QStringLiteral("Martin");
        b->station.UtilisateurCourant.Prenom = QStringLiteral("Claire");
        return b;
    }

    // The sales of an old database, which kept no names.
    static void sansNoms(BancDistribution& banc)
    {
        // The index goes first, because the name column it covers cannot be dropped while indexed.
        banc.sql(QStringLiteral("DROP INDEX IX_Ventes_Nom_Date"));
        banc.sql(QStringLiteral("ALTER TABLE Ventes DROP COLUMN Nom"));
        banc.sql(QStringLiteral("ALTER TABLE Ventes DROP COLUMN Prenom"));
    }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for (BancDistribution::pret).
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    void fenetreDuMercrediDouzeMars()
    {
        // For Wednesday 12 with 7 days, both bounds sit one second before midnight, from the 5th
        // to the 12th.
        const FenetreQuota f = FenetreQuota::calculer(QDate(2025, 3, 12), 7, false);
        QCOMPARE(f.debut, QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59)));
        QCOMPARE(f.fin, QDateTime(QDate(2025, 3, 12), QTime(23, 59, 59)));

        // With the week-end option, a 1-day window on Monday reaches back to Friday 23:59:59, so
        // Saturday and Sunday count. Without the option it starts Sunday 23:59:59, and a Tuesday
        // is left unchanged.
        const FenetreQuota lundi = FenetreQuota::calculer(QDate(2025, 3, 10), 1, true);
        QCOMPARE(lundi.debut, QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59)));
        const FenetreQuota lundiSansOption = FenetreQuota::calculer(QDate(2025, 3, 10), 1, false);
        QCOMPARE(lundiSansOption.debut, QDateTime(QDate(2025, 3, 9), QTime(23, 59, 59)));
        const FenetreQuota mardi = FenetreQuota::calculer(QDate(2025, 3, 11), 1, true);
        QCOMPARE(mardi.debut, QDateTime(QDate(2025, 3, 10), QTime(23, 59, 59)));
    }

    void consommationDansLaFenetre_data()
    {
        QTest::addColumn<QDateTime>("maintenant");
        QTest::addColumn<bool>("weekEnd");
        QTest::addColumn<int>("periodicite");
        QTest::addColumn<Ventes>("ventes");
        QTest::addColumn<int>("somme");
        // Now is the 12th at 10h with 7 days, so the 5th at 14h falls before the start at
        // 23:59:59, while the 6th and 11th count: sum 2.
        QTest::newRow("6 et 11 mars comptent, 5 mars 14h non")
            << le(12, 10) << false << 7 << Ventes { { le(5, 14), 1 }, { le(6), 1 }, { le(11), 1 } } << 2;
        // The start bound itself is included.
        QTest::newRow("le debut exact compte")
            << le(12, 10) << false << 7 << Ventes { { le(5, 23, 59, 59), 1 } } << 1;
        // A sale stamped at the window's end time is left out, while one earlier that day counts.
        QTest::newRow("ce soir 23:59:59 ne compte pas")
            << le(12, 10) << false << 7 << Ventes { { le(12, 23, 59, 59), 1 }, { le(12, 9), 1 } } << 1;
        QTest::newRow("les quantites s'ajoutent")
            << le(12, 10) << false << 7 << Ventes { { le(7), 10 }, { le(8), 3 } } << 13;
        // Friday at 18h is still before Friday 23:59:59, so only Saturday, Sunday and Monday
        // morning count: 3.
        QTest::newRow("lundi avec le week-end: samedi, dimanche, lundi")
            << le(10, 10) << true << 1 << Ventes { { le(7, 18), 1 }, { le(8), 1 }, { le(9), 1 }, { le(10, 8), 1 } } << 3;
        QTest::newRow("lundi sans l'option: lundi seul")
            << le(10, 10) << false << 1 << Ventes { { le(8), 1 }, { le(9), 1 }, { le(10, 8), 1 } } << 1;
        QTest::newRow("mardi avec l'option: mardi seul")
            << le(11, 10) << true << 1 << Ventes { { le(8), 1 }, { le(9), 1 }, { le(10, 8), 1 }, { le(11, 8), 1 } } << 1;
    }

    // Each row builds its own bench at its own now, since the window is taken from the bench's
    // clock.
    void consommationDansLaFenetre()
    {
        QFETCH(QDateTime, maintenant);
        QFETCH(bool, weekEnd);
        QFETCH(int, periodicite);
        QFETCH(Ventes, ventes);
        QFETCH(int, somme);
        auto b = banc(maintenant);
        QVERIFY(b->pret());
        // The option is set before any check, because it moves the start of the window on Mondays.
        b->station.parametres.QuotaWeekEnd = weekEnd;
        for (const auto& [quand, quantite] : ventes)
            b->vente(quand, QStringLiteral("Martin"), QStringLiteral("Claire"), Masque, FamilleMasques, quantite);
        verifierSomme(*b, periodicite, somme);
    }

    void quantitePermiseZeroRefuseToujours()
    {
        auto b = banc();
        QVERIFY(b->pret());
        // A permitted quantity of zero is refused with no sales at all, since a sum of 0 already
        // reaches a limit of 0.
        QCOMPARE(verifier(*b, 7, 0), int(VerificationQuota::Depasse));
    }

    void articleHorsDuProfil()
    {
        auto b = banc();
        QVERIFY(b->pret());
        // With no rule at all, with a rule for another article (99), and with a rule for another
        // profile (5), the verdict is NonPermis; a rule must match both profile and article.
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::NonPermis));
        b->quota(Profil, 99, 7, 5);
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::NonPermis));
        b->quota(Profil + 1, Masque, 7, 5);
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::NonPermis));
    }

    void lesNomsFontLaPersonne_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prenomVente");
        QTest::addColumn<int>("somme");
        // A name holding an apostrophe must still find its own sales.
        QTest::newRow("O'Neil retrouve ses ventes") << "O'Neil"
                                                    << "Claire" << 1;
        // A sale under the same name and first name counts as this user's, whoever made it.
        QTest::newRow("un homonyme partage le quota") << "Martin"
                                                      << "Claire" << 1;
        QTest::newRow("un autre prenom ne compte pas") << "Martin"
                                                       << "Paul" << 0;
    }

    void lesNomsFontLaPersonne()
    {
        QFETCH(QString, nom);
        QFETCH(QString, prenomVente);
        QFETCH(int, somme);
        auto b = banc();
        QVERIFY(b->pret());
        // Only the user's Nom is changed; the first name stays Claire, so a sale under Paul
        // belongs to someone else.
        b->station.UtilisateurCourant.Nom = nom;
        b->vente(le(11), nom, prenomVente, Masque, FamilleMasques);
        // A sum of 0 cannot go through verifierSomme, because a limit of 0 is always refused; the
        // row checks instead that a limit of 1 is allowed.
        if (somme > 0)
            verifierSomme(*b, 7, somme);
        else
            QCOMPARE(verifier(*b, 7, 1), int(VerificationQuota::Autorise));
    }

    void parFamilleToutesLesReferencesComptent()
    {
        auto b = banc();
        QVERIFY(b->pret());
        // Three sales: reference 61 in family 60 (2 units), the mask itself (1 unit), and
        // reference 70 in family 70 (4 units).
        b->vente(le(10), QStringLiteral("Martin"), QStringLiteral("Claire"), 61, FamilleMasques, 2);
        b->vente(le(11), QStringLiteral("Martin"), QStringLiteral("Claire"), Masque, FamilleMasques, 1);
        b->vente(le(11), QStringLiteral("Martin"), QStringLiteral("Claire"), 70, 70, 4);
        // With the default selection only reference 60 counts: 1. Once TypeSelectionQuota is false
        // the whole family counts: 2 + 1 = 3, and family 70 never does.
        verifierSomme(*b, 7, 1);
        b->station.parametres.TypeSelectionQuota = false;
        verifierSomme(*b, 7, 3);
    }

    // Before names were kept with the sales, consumption was counted by
    // badge number: without the name columns the check counts by badge.
    void ancienneBaseParBadge_data()
    {
        QTest::addColumn<bool>("parArticle");
        QTest::newRow("par article") << true;
        QTest::newRow("par famille") << false;
    }

    void ancienneBaseParBadge()
    {
        QFETCH(bool, parArticle);
        auto b = banc();
        QVERIFY(b->pret());
        b->station.parametres.TypeSelectionQuota = parArticle;
        b->vente(le(11), QStringLiteral("Martin"), QStringLiteral("Claire"), Masque, FamilleMasques, 2);
        // Only the first sale, of 2 units, is stamped with the user's badge before the second is
        // recorded; the expected sum is 2, not 7.
        b->sql(QStringLiteral("UPDATE Ventes SET Utilisateur = ?"), { b->station.UtilisateurCourant.NoBadge });
        b->vente(le(11), QStringLiteral("Martin"), QStringLiteral("Claire"), Masque, FamilleMasques, 5);
        sansNoms(*b);
        verifierSomme(*b, 7, 2);
        // The badge fallback is a normal path and must write nothing to the log under
        // VerifierQuota.
        QVERIFY(!b->journalContient(QStringLiteral("VerifierQuota")));
    }

    // The check counts the sales already made, by name whatever their case,
    // or by badge on an old database whose sales carry no names.
    void quotaCompteLesVentesFaites_data()
    {
        QTest::addColumn<bool>("ancienneBase");
        QTest::newRow("par nom") << false;
        QTest::newRow("ancienne base, par badge") << true;
    }
    void quotaCompteLesVentesFaites()
    {
        QFETCH(bool, ancienneBase);
        auto b = banc();
        QVERIFY(b->pret());
        // With a limit of 2, one sale from yesterday leaves the check at Autorise; a second one a
        // minute ago must turn it to Depasse.
        b->quota(Profil, Masque, 7, 2);
        b->vente(b->horloge.maintenant().addDays(-1), QStringLiteral("Martin"), QStringLiteral("Claire"), Masque, FamilleMasques);
        if (ancienneBase) {
            b->sql(QStringLiteral("UPDATE Ventes SET Utilisateur = ?"), { b->station.UtilisateurCourant.NoBadge });
            sansNoms(*b);
        }
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::Autorise));
        if (ancienneBase) {
            // On the old base the second sale is written by hand with only a date and the badge,
            // since Ventes has lost its name columns; DetailVente attaches to the newest NumVente.
            b->sql(QStringLiteral("INSERT INTO Ventes (LaDate, Utilisateur) VALUES (?, ?)"),
                { b->base->date(b->horloge.maintenant().addSecs(-60)), b->station.UtilisateurCourant.NoBadge });
            b->sql(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Quantite, NoFamille) "
                                  "SELECT MAX(NumVente), ?, 1, ? FROM Ventes"),
                { Masque, FamilleMasques });
        } else {
            // The names are recorded in another case than the user's, to show the match ignores
            // case.
            b->vente(b->horloge.maintenant().addSecs(-60), QStringLiteral("MARTIN"), QStringLiteral("claire"), Masque, FamilleMasques);
        }
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::Depasse));
    }

    void erreurJournaliseeEtRetraitPermis()
    {
        auto b = banc();
        QVERIFY(b->pret());
        b->sql(QStringLiteral("DROP TABLE Quota"));
        // Dropping the Quota table makes the check fail with Echec, and the failure is logged
        // under VerifierQuota with the table's name.
        QCOMPARE(b->distribution->quota().VerifierQuota(Masque, FamilleMasques), int(VerificationQuota::Echec));
        QVERIFY(b->journalContient(QStringLiteral("VerifierQuota"), QStringLiteral("Quota")));

        // The selection lets the withdrawal go on.
        b->offrir(1, 1, Masque, 33);
        b->charger(1, 9, 9, Masque);
        b->touches(1000, { QStringLiteral("3"), QStringLiteral("3") });
        // Even though the check fails, the keypad selection of code 33 from location 9 still
        // records one sale.
        b->distribution->SelectionProduit(false);
        QCOMPARE(b->compter(QStringLiteral("Ventes")), 1);
    }

    // The third pair of gloves of the week is refused.
    void troisiemePaireDeLaSemaine()
    {
        auto b = banc();
        QVERIFY(b->pret());
        // The gloves are reference 50, family 5, code 20, with three loaded locations and a limit
        // of 2 per 7 days.
        b->article(50, 20, QStringLiteral("Gants nitrile"), QStringLiteral("Gants"), 5);
        b->offrir(1, 2, 50, 20);
        for (int empl : { 1, 2, 3 })
            b->charger(1, empl, empl, 50);
        b->quota(Profil, 50, 7, 2);
        // Each keypad selection is a minute after the last one, so every sale falls inside the
        // 7-day window.
        for (int i = 0; i < 3; ++i) {
            b->touches(1000, { QStringLiteral("2"), QStringLiteral("0") });
            b->distribution->SelectionProduit(false);
            b->horloge.avancer(60000);
        }
        // Only two sales go through; the third shows the refusal, and exactly one location is
        // still loaded.
        QCOMPARE(b->compter(QStringLiteral("Ventes")), 2);
        QVERIFY(b->ecran.aAffiche(QStringLiteral("QUOTA DEPASSE POUR: "), QStringLiteral("Gants nitrile")));
        QCOMPARE(b->compter(QStringLiteral("EmplacementsMachine1 WHERE Reference IS NOT NULL")), 1);
    }
};

QTEST_GUILESS_MAIN(TestQuota)
#include "tst_quota.moc"
