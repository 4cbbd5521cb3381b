/*
 * Tests the selection step of a withdrawal: typing an article code, choosing the machine and slot,
 * the glove size and quota checks, the refusal messages, and what gets recorded. Each test builds
 * a BancDistribution, declares an article, offers it in the planogram with offrir and loads slots
 * with charger. It then queues keys on the bench clock and calls SelectionProduit. The assertions
 * read the automate's call log, the screen messages, the Ventes and DetailVente tables and the
 * slot references.
 */
#include "BancDistribution.h"

#include "core/TexteAffichage.h"
#include "distribution/GroupeMachines.h"
#include "distribution/LigneEmplacement.h"

class TestSelection : public QObject
{
    Q_OBJECT

private:
    // A person types the keys one second after the prompt, then waits.
    static void retrait(BancDistribution& banc, const QStringList& touches, bool service = false)
    {
        // When service is true the size and quota checks are skipped and nothing is recorded, as
        // distributionDeServiceSansControle shows.
        banc.touches(1000, touches);
        banc.distribution->SelectionProduit(service);
    }

    // Count of sale rows, which is how these tests tell whether a withdrawal was recorded.
    static int ventes(const BancDistribution& banc) { return banc.compter(QStringLiteral("Ventes")); }

private slots:
    void groupeDeTroisMachinesAPartirDeCinq()
    {
        // First machine 5 with a count of 3 gives machines 5, 6 and 7. The filter has one
        // parenthesised "NoMachine = ?" per machine, joined by OR, with one bound value per
        // placeholder in the same order.
        const GroupeMachines groupe(5, 3);
        QCOMPARE(groupe.numeros(), (QList<int> { 5, 6, 7 }));
        QCOMPARE(groupe.filtre(), QStringLiteral(" (NoMachine = ?) OR (NoMachine = ?) OR (NoMachine = ?)"));
        QCOMPARE(groupe.valeursFiltre(), (QVariantList { 5, 6, 7 }));

        // A group of one machine gives a single condition without parentheses.
        const GroupeMachines seule(2, 1);
        QCOMPARE(seule.filtre(), QStringLiteral(" NoMachine = ?"));
        QCOMPARE(seule.valeursFiltre(), (QVariantList { 2 }));
    }

    // Machines 5, 6 and 7 are tried in that order; machine 6 holds the
    // article and wins although machine 7 loaded it earlier.
    void premiereMachineQuiALArticleGagne()
    {
        // The bench configuration makes this station machine 5; with NbMachine 3 its group is 5, 6
        // and 7.
        BancDistribution banc(QStringLiteral("[Machine]\r\nNumero Machine=5\r\n"));
        QVERIFY(banc.pret());
        banc.station.parametres.NbMachine = 3;
        // One type per machine of the group. Machine 6 is the second member and has type 4, which
        // is why the drive calls below read (2, ..., 4).
        banc.station.parametres.TypeMachine = { 3, 4, 5 };
        banc.article(40, 12, QStringLiteral("Casque"));
        banc.offrir(6, 1, 40, 12);
        banc.offrir(7, 1, 40, 12);
        // Machine 6's slot 21 was loaded on 5 March and machine 7's slot 8 on 1 March; machine
        // order decides before load date, so slot 8 keeps its article.
        banc.charger(6, 21, 2, 40, QDate(2025, 3, 5));
        banc.charger(7, 8, 1, 40, QDate(2025, 3, 1));

        retrait(banc, { QStringLiteral("1"), QStringLiteral("2") });

        // Two position reads for the three machines of the group, and the drum is positioned to
        // slot 21 of group member 2 with type 4.
        QCOMPARE(banc.automate->appels.count(QStringLiteral("lecPosColonneDEBES")), 2);
        QVERIFY(banc.automate->appels.contains(QStringLiteral("InitMoteurSlave(2,4)")));
        QVERIFY(banc.automate->appels.contains(QStringLiteral("MiseEnPlaceTambour(2,21,4)")));
        QCOMPARE(banc.station.cycle.MachineCourante, 6);
        QVERIFY(banc.referenceEmplacement(6, 21).isNull());
        QCOMPARE(banc.referenceEmplacement(7, 8).toInt(), 40);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT NoMachine FROM DetailVente")).toInt(), 6);
    }

    void tambourEtDateDeChargement_data()
    {
        QTest::addColumn<int>("colonneTambour");
        QTest::addColumn<int>("emplacementAttendu");
        // Slot 14 (column 4) is loaded on 5 March and slot 12 (column 2) on 2 March. With the drum
        // at column 3, the slot in a column after it is taken despite its newer date. With the
        // drum at 5 nothing lies after it, and with position 0 the position is unknown, so in both
        // cases the older slot 12 is taken.
        QTest::newRow("tambour en 3: le 5 mars, colonne 4") << 3 << 14;
        QTest::newRow("tambour en 5: rien apres, le 2 mars") << 5 << 12;
        QTest::newRow("position inconnue: le 2 mars") << 0 << 12;
    }

    void tambourEtDateDeChargement()
    {
        QFETCH(int, colonneTambour);
        QFETCH(int, emplacementAttendu);
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(40, 12, QStringLiteral("Casque"));
        banc.offrir(1, 1, 40, 12);
        banc.charger(1, 14, 4, 40, QDate(2025, 3, 5));
        banc.charger(1, 12, 2, 40, QDate(2025, 3, 2));
        // Sets the column that the drum reports before the selection runs.
        banc.tambourEnColonne(colonneTambour);

        retrait(banc, { QStringLiteral("1"), QStringLiteral("2") });

        QVERIFY(banc.automate->appels.contains(QStringLiteral("MiseEnPlaceTambour(1,%1,1)").arg(emplacementAttendu)));
        QVERIFY(banc.referenceEmplacement(1, emplacementAttendu).isNull());
        // Exactly one of the two slots stays loaded after the withdrawal.
        QCOMPARE(banc.compter(QStringLiteral("EmplacementsMachine1 WHERE Reference IS NOT NULL")), 1);
    }

    void memeDateLaColonneLaPlusBasse()
    {
        LigneEmplacement a;
        a.Colonne = 3;
        LigneEmplacement b;
        b.Colonne = 6;
        // Two lines with equal (default) dates and drum position 0: index 0 is returned, the line
        // in column 3 rather than column 6. An empty list gives -1.
        QCOMPARE(LigneEmplacement::choisir({ a, b }, 0), 0);
        QCOMPARE(LigneEmplacement::choisir({}, 4), -1);

        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(40, 12, QStringLiteral("Casque"));
        banc.offrir(1, 1, 40, 12);
        // Slots 30 and 31 have the same date. Slot 31 sits in column 3, lower than column 6 of
        // slot 30, so it is emptied even though its number is higher.
        banc.charger(1, 30, 6, 40, QDate(2025, 3, 2));
        banc.charger(1, 31, 3, 40, QDate(2025, 3, 2));
        retrait(banc, { QStringLiteral("1"), QStringLiteral("2") });
        QVERIFY(banc.referenceEmplacement(1, 31).isNull());
        QCOMPARE(banc.referenceEmplacement(1, 30).toInt(), 40);
    }

    // A glove is refused when the family contains the word "gant" in any letter case and the
    // article's size order is below the user's, or when it has no size at all. With the user at 5:
    // orders 3 and 4 are refused, 5 and 7 pass, a sizeless glove is refused, and a non-glove
    // family always passes.
    void tailleDesGants_data()
    {
        QTest::addColumn<QString>("famille");
        QTest::addColumn<int>("ordreArticle");
        QTest::addColumn<bool>("sansTaille");
        QTest::addColumn<int>("ordreUtilisateur");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("Gants nitrile plus petits") << "Gants nitrile" << 3 << false << 5 << true;
        QTest::newRow("GANT CUIR plus petits") << "GANT CUIR" << 3 << false << 5 << true;
        QTest::newRow("mégants: le mot compte, pas la casse") << "megants" << 4 << false << 5 << true;
        QTest::newRow("gants de sa taille") << "Gants nitrile" << 5 << false << 5 << false;
        QTest::newRow("gants plus grands") << "gants" << 7 << false << 5 << false;
        QTest::newRow("gants sans taille") << "Gants" << 0 << true << 1 << true;
        QTest::newRow("pas des gants") << "Lunettes" << 1 << false << 5 << false;
    }

    void tailleDesGants()
    {
        QFETCH(QString, famille);
        QFETCH(int, ordreArticle);
        QFETCH(bool, sansTaille);
        QFETCH(int, ordreUtilisateur);
        QFETCH(bool, refuse);
        BancDistribution banc;
        QVERIFY(banc.pret());
        // The last argument is the article's size order, compared with the user's OrdreM.
        banc.article(50, 20, QStringLiteral("Gant"), famille, ordreArticle);
        // Clearing Taille in the stock row makes the article sizeless.
        if (sansTaille)
            banc.sql(QStringLiteral("UPDATE ArticleEnStock SET Taille = NULL"));
        banc.offrir(1, 1, 50, 20);
        banc.charger(1, 3, 3, 50);
        banc.station.UtilisateurCourant.OrdreM = ordreUtilisateur;

        // Code 20, the article declared above.
        retrait(banc, { QStringLiteral("2"), QStringLiteral("0") });

        // A refusal shows the message, records no sale, keeps the slot loaded and moves nothing;
        // an accepted glove does the opposite in each of these checks.
        QCOMPARE(banc.ecran.aAffiche(QStringLiteral("MAUVAISE TAILLE"), QString()), refuse);
        QCOMPARE(ventes(banc), refuse ? 0 : 1);
        QCOMPARE(banc.referenceEmplacement(1, 3).isNull(), !refuse);
        QCOMPARE(banc.automate->mouvements().isEmpty(), refuse);
    }

    // Rows: 0 then 7 give code 07. An extra leading 0 still delivers. A lone 7 with nothing after
    // it waits out the time and delivers nothing. OK after a single digit does not complete the
    // code, so the 7 is lost. ANN cancels at once.
    void codeTape_data()
    {
        QTest::addColumn<QStringList>("touches");
        QTest::addColumn<bool>("ecran");
        QTest::addColumn<bool>("distribue");
        QTest::newRow("0 puis 7") << QStringList { "0", "7" } << false << true;
        QTest::newRow("0, 0 puis 7") << QStringList { "0", "0", "7" } << false << true;
        QTest::newRow("0, 0 puis 7 a l'ecran") << QStringList { "0", "0", "7" } << true << true;
        QTest::newRow("7 seul puis plus rien") << QStringList { "7" } << false << false;
        QTest::newRow("7 puis OK: le 7 est perdu") << QStringList { "7", "OK" } << false << false;
        QTest::newRow("ANN") << QStringList { "ANN" } << false << false;
    }

    void codeTape()
    {
        QFETCH(QStringList, touches);
        QFETCH(bool, ecran);
        QFETCH(bool, distribue);
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);

        const QDateTime debut = banc.horloge.maintenant();
        // The same keys are sent either as touch-screen buttons or as keypad keys; both must give
        // the same outcome.
        if (ecran)
            banc.boutons(1000, touches);
        else
            banc.touches(1000, touches);
        banc.distribution->SelectionProduit(false);

        QCOMPARE(ventes(banc), distribue ? 1 : 0);
        QCOMPARE(banc.referenceEmplacement(1, 5).isNull(), distribue);
        // Whatever the outcome, the typed input is cleared, no dialogue is left open and the
        // display is back at the badge prompt.
        QVERIFY(banc.station.cycle.SaisieClavier.isEmpty());
        QVERIFY(!banc.station.cycle.DialogueEnCours);
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
        // Without a delivery and without ANN, the selection runs its full 30 seconds counted from
        // the start; ANN is excluded because it ends sooner.
        if (!distribue && !touches.contains(QStringLiteral("ANN")))
            QCOMPARE(debut.secsTo(banc.horloge.maintenant()), 30);
    }

    // A wrong code 42 at 1 s shows "CODE INCONNU !", and code 07 typed 10 s later still delivers
    // within the same 30 seconds.
    void codeInconnuPuisBonCodeDansLesMemesTrenteSecondes()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);
        banc.touches(1000, { QStringLiteral("4"), QStringLiteral("2") });
        banc.touches(10000, { QStringLiteral("0"), QStringLiteral("7") });
        banc.distribution->SelectionProduit(false);

        QVERIFY(banc.ecran.aAffiche(QStringLiteral("CODE INCONNU !"), QString()));
        QCOMPARE(ventes(banc), 1);

        // Too late: the 30 seconds are not extended by the wrong code.
        BancDistribution tard;
        QVERIFY(tard.pret());
        tard.article(70, 7, QStringLiteral("Bouchons"));
        tard.offrir(1, 1, 70, 7);
        tard.charger(1, 5, 5, 70);
        tard.touches(1000, { QStringLiteral("4"), QStringLiteral("2") });
        // Here the right code comes 29.8 s after the wrong one. That is past the 30 seconds
        // counted from the start, so nothing is delivered.
        tard.touches(29800, { QStringLiteral("0"), QStringLiteral("7") });
        tard.distribution->SelectionProduit(false);
        QCOMPARE(ventes(tard), 0);
    }

    void messagesDeRefus_data()
    {
        QTest::addColumn<bool>("offert");
        QTest::addColumn<bool>("charge");
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");
        // Offered but not loaded gives "ARTICLE EN RUPTURE". Loaded but absent from the planogram
        // gives the two-line problem message, each line padded to 20 characters.
        QTest::newRow("article en rupture") << true << false << "ARTICLE EN RUPTURE"
                                            << "";
        QTest::newRow("rien au planogramme") << false << true << "PAS D'ARTICLES      "
                                             << "PROBLEME A LA       ";
    }

    void messagesDeRefus()
    {
        QFETCH(bool, offert);
        QFETCH(bool, charge);
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        if (offert)
            banc.offrir(1, 1, 70, 7);
        if (charge)
            banc.charger(1, 5, 5, 70);

        retrait(banc, { QStringLiteral("0"), QStringLiteral("7") });

        QVERIFY(banc.ecran.aAffiche(ligne1, ligne2));
        QCOMPARE(ventes(banc), 0);
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
        // An article not in the planogram also produces "MAUVAISE SAISIE".
        if (!offert)
            QVERIFY(banc.ecran.aAffiche(QStringLiteral("MAUVAISE SAISIE"), QString()));
    }

    void designationSurUneLigne_data()
    {
        QTest::addColumn<QString>("designation");
        QTest::addColumn<QString>("ligne");
        // ligneComplete cuts a 25-character designation to its first 20 characters and pads
        // "Gants" with 15 spaces to 20.
        QTest::newRow("25 caracteres coupes a 20") << "Chaussures securite S3 42"
                                                   << "Chaussures securite ";
        QTest::newRow("5 caracteres completes a 20") << "Gants"
                                                     << "Gants               ";
    }

    void designationSurUneLigne()
    {
        QFETCH(QString, designation);
        QFETCH(QString, ligne);
        QCOMPARE(ligneComplete(designation), ligne);

        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, designation);
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);
        retrait(banc, { QStringLiteral("0"), QStringLiteral("7") });
        QVERIFY(banc.ecran.aAffiche(ligne, QStringLiteral(" Distrib en cours...")));
    }

    // The service key gets a glove too small for the user, of an article
    // the quota forbids: no check runs, the hatch opens, nothing is
    // emptied or recorded.
    void distributionDeServiceSansControle()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(50, 20, QStringLiteral("Gant"), QStringLiteral("Gants"), 1);
        banc.offrir(1, 1, 50, 20);
        banc.charger(1, 3, 3, 50);
        // OrdreM 9 is above the glove's size order 1, and the quota row of 0 for profile 4 would
        // refuse a normal withdrawal; the service key bypasses both checks.
        banc.station.UtilisateurCourant.OrdreM = 9;
        banc.station.UtilisateurCourant.Quota = 4;
        banc.quota(4, 50, 7, 0);

        retrait(banc, { QStringLiteral("2"), QStringLiteral("0") }, true);

        // The hatch opens on slot 3, but slot 3 still holds article 50 and no sale is written, and
        // the processing flag is cleared afterwards.
        QVERIFY(banc.automate->appels.contains(QStringLiteral("SortieArticle(1,3,1)")));
        QVERIFY(!banc.ecran.aAffiche(QStringLiteral("MAUVAISE TAILLE"), QString()));
        QCOMPARE(ventes(banc), 0);
        QCOMPARE(banc.referenceEmplacement(1, 3).toInt(), 50);
        QVERIFY(!banc.station.cycle.TraitementEnCours);
    }

    void refusDuQuotaAvecLaDesignation_data()
    {
        QTest::addColumn<bool>("liste");
        QTest::addColumn<QString>("ligne1");
        QTest::newRow("quota depasse") << true << "QUOTA DEPASSE POUR: ";
        QTest::newRow("article hors profil") << false << "PAS DE PERMISSION ! ";
    }

    void refusDuQuotaAvecLaDesignation()
    {
        QFETCH(bool, liste);
        QFETCH(QString, ligne1);
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(60, 33, QStringLiteral("Masque FFP2"));
        banc.offrir(1, 1, 60, 33);
        banc.charger(1, 9, 9, 60);
        banc.station.UtilisateurCourant.Quota = 4;
        if (liste)
            banc.quota(4, 60, 7, 0);

        // Code 33, the article declared above.
        retrait(banc, { QStringLiteral("3"), QStringLiteral("3") });

        QVERIFY(banc.ecran.aAffiche(ligne1, QStringLiteral("Masque FFP2")));
        QCOMPARE(ventes(banc), 0);
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.referenceEmplacement(1, 9).toInt(), 60);
    }

    void confirmationSurEcranTactile_data()
    {
        QTest::addColumn<QString>("touche");
        QTest::addColumn<bool>("distribue");
        // On a touch screen, only OK after the code delivers; ANN, a digit or no key at all
        // delivers nothing.
        QTest::newRow("OK") << "OK" << true;
        QTest::newRow("ANN") << "ANN" << false;
        QTest::newRow("un chiffre") << "4" << false;
        QTest::newRow("rien") << "" << false;
    }

    void confirmationSurEcranTactile()
    {
        QFETCH(QString, touche);
        QFETCH(bool, distribue);
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.EcranTactile = true;
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        // The empty row queues no second key.
        if (!touche.isEmpty())
            banc.touches(5000, { touche });
        banc.distribution->SelectionProduit(false);

        // The confirmation prompt, with the designation and "Touche OK ou ANN", appears in every
        // row.
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Bouchons"), QStringLiteral("Touche OK ou ANN")));
        QCOMPARE(ventes(banc), distribue ? 1 : 0);
        QCOMPARE(banc.automate->mouvements().isEmpty(), !distribue);
    }

    void utilisateurSansProfilPasDePermission()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(60, 33, QStringLiteral("Masque FFP2"));
        banc.offrir(1, 1, 60, 33);
        banc.charger(1, 9, 9, 60);
        banc.quota(4, 60, 7, 5);
        // Profile 0 while the quota row belongs to profile 4: the user has no permission, even
        // though the quota for profile 4 is 5.
        banc.station.UtilisateurCourant.Quota = 0;
        retrait(banc, { QStringLiteral("3"), QStringLiteral("3") });
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("PAS DE PERMISSION ! "), QStringLiteral("Masque FFP2")));
        QCOMPARE(ventes(banc), 0);
    }

    // Without family, size or supplier rows the article is still given,
    // and its sale line holds empty copies.
    void articleSansFamilleNiTaille()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(80, 44, QStringLiteral("Bouchons"));
        banc.sql(QStringLiteral("DELETE FROM Familles"));
        banc.sql(QStringLiteral("DELETE FROM Tailles"));
        banc.sql(QStringLiteral("DELETE FROM Fournisseur"));
        banc.offrir(1, 1, 80, 44);
        banc.charger(1, 2, 2, 80);
        // There is no family row, so the glove check has nothing to compare this size order with.
        banc.station.UtilisateurCourant.OrdreM = 6;
        retrait(banc, { QStringLiteral("4"), QStringLiteral("4") });
        QCOMPARE(ventes(banc), 1);
        // The concatenation is "||" only if all three columns hold empty strings; a NULL in any of
        // them would make the whole expression NULL.
        QCOMPARE(banc.valeur(QStringLiteral("SELECT NomFamille || '|' || Taille || '|' || Societe FROM DetailVente")).toString(),
            QStringLiteral("||"));
    }

    void erreurDeBaseJournaliseeSansMessage()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        // Dropping ConfigMachines makes the selection's query fail.
        banc.sql(QStringLiteral("DROP TABLE ConfigMachines"));
        banc.formulaire.lectureBadge = false;
        retrait(banc, { QStringLiteral("0"), QStringLiteral("7") });
        // The failure is logged under SelectionProduit and names the missing table; nothing moves.
        QVERIFY(banc.journalContient(QStringLiteral("SelectionProduit"), QStringLiteral("ConfigMachines")));
        QVERIFY(banc.formulaire.lectureBadge);
        QVERIFY(banc.automate->mouvements().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
