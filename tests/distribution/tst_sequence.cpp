/*
 * Tests the drive sequence that follows a selection: motor initialisation, drum positioning, hatch
 * opening with the porte.ini handshake, the controller-cabinet (SPS) hatch that waits for OK, and
 * the eight-locker column driven through the USB-4761 module and casiers.txt. It also covers
 * reopening through SuiteDistribution and a stop or a crash in mid-sequence. Each test prepares
 * one article on a BancDistribution and may script failures through simulateur ini text. It can
 * also act at exact moments through automate->pendant, CarteEspion::ouvert or horloge.programmer.
 * It then checks the drive calls, screen, files, sales and the delivery journal.
 */
#include "BancDistribution.h"

#include "distribution/DelaiBoutonsEcran.h"
#include "distribution/SequenceDistribution.h"

#include <stdexcept>

namespace {

// The process dies here: nothing after this point runs, the files stay as
// they are.
struct Mort : std::runtime_error
{
    Mort()
        : std::runtime_error("mort")
    {
    }
};

// The locker module of the column; `ouvert` runs right after a locker
// was unlocked (the test kills the station there, or asks it to stop).
class CarteEspion : public CarteUSB4761
{
public:
    // Holds the bench's card by reference, so that card must outlive the spy.
    explicit CarteEspion(CarteUSB4761& reelle)
        : m_reelle(reelle)
    {
    }
    std::function<void()> ouvert;

    int InitUSB_4761() override { return m_reelle.InitUSB_4761(); }
    // The real write runs first. Writing 0 counts as the unlock, so when the hook runs,
    // casiers.txt already shows the open locker; the crash test relies on this, seeing locker 3
    // still set after the throw.
    int WriteSortieUSB4761(int bit, int valeur) override
    {
        const int resultat = m_reelle.WriteSortieUSB4761(bit, valeur);
        if (valeur == 0 && ouvert)
            ouvert();
        return resultat;
    }
    int mettreAuRepos() override { return m_reelle.mettreAuRepos(); }
    void FermerUSB4761() override { m_reelle.FermerUSB4761(); }

private:
    CarteUSB4761& m_reelle;
};

} // namespace

class TestSequence : public QObject
{
    Q_OBJECT

private:
    // One article, code 07, in slot 5 (column 5) of machine 1.
    static void preparer(BancDistribution& banc, int type = 1, int emplacement = 5)
    {
        // Entry 0 is machine 1's type: 9 in preparerCasiers for the locker column, 1 for the drum.
        banc.station.parametres.TypeMachine[0] = type;
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        // Slot number and column take the same value.
        banc.charger(1, emplacement, emplacement, 70);
    }
    // Machine 1 as the locker column, its module open; the article in `casier`.
    static void preparerCasiers(BancDistribution& banc, int casier)
    {
        banc.station.parametres.ColonneExtention8casiers = true;
        // The module is opened first and must return 0; ExtensionPrete then marks it usable for
        // the station.
        QCOMPARE(banc.carte->InitUSB_4761(), 0);
        banc.station.ExtensionPrete = true;
        preparer(banc, 9, casier);
    }
    static void retrait(BancDistribution& banc)
    {
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        banc.distribution->SelectionProduit(false);
    }
    // Shared aftermath of a failed drive: the failure message, no sale and no line, the slot still
    // holding article 70, and the display back at the badge prompt.
    static void verifierEchec(const BancDistribution& banc, int emplacement = 5)
    {
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("PROBLEME A LA       "), QStringLiteral("DISTRIBUTION !")));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente")), 0);
        QCOMPARE(banc.referenceEmplacement(1, emplacement).toInt(), 70);
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
        // The employee may badge again to have the hatch reopened.
        QCOMPARE(banc.station.cycle.DernierEmplacement, emplacement);
    }

private slots:
    void tambourDansLOrdre()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        retrait(banc);
        // The normal order is init, raz_tpv(1), drum to slot 5 of machine 1 (type 1), then hatch
        // opening; the status counter then reads 1.
        QCOMPARE(banc.automate->mouvements(),
            (QStringList { "InitMoteur", "raz_tpv(1)", "MiseEnPlaceTambour(1,5,1)", "SortieArticle(1,5,1)" }));
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Ouverture trappe..."), QString()));
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.formulaire.statut, QStringLiteral("Distribution effectuée - 1"));
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
        QVERIFY(banc.formulaire.ordres.contains(QStringLiteral("armerExtinctionAfficheur")));
    }

    // Each row gives the simulator ini text, the log context and text expected there, the line
    // logged under SelectionProduit, and the last drive call reached. When init fails, raz_tpv(1)
    // is still the last call, so the failure shows only after it.
    void echecsDeLAutomate_data()
    {
        QTest::addColumn<QString>("simulateur");
        QTest::addColumn<QString>("contexte");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("dernierAppel");
        // The line names what failed: a drive that answered 0 is no grafcet error.
        QTest::newRow("trappe restee fermee: NON") << "[Trappe]\nOuverture=NON\n"
                                                   << ""
                                                   << ""
                                                   << "la trappe ne s'est pas ouverte"
                                                   << "SortieArticle(1,5,1)";
        QTest::newRow("init moteur")
            << "[Echecs]\nInitMoteur=5\n"
            << "PiloterAutomate"
            << "Erreur grafcet init moteur: 5"
            << "Erreur grafcet: 5"
            << "raz_tpv(1)";
        QTest::newRow("positionnement")
            << "[Echecs]\nMiseEnPlaceTambour=7\n"
            << "PiloterAutomate"
            << "Erreur grafcet posit tambour: 7"
            << "Erreur grafcet: 7"
            << "MiseEnPlaceTambour(1,5,1)";
        QTest::newRow("ouverture")
            << "[Echecs]\nSortieArticle=9\n"
            << "PiloterAutomate"
            << "Erreur grafcet ouv porte: 9"
            << "Erreur grafcet: 9"
            << "SortieArticle(1,5,1)";
    }

    void echecsDeLAutomate()
    {
        QFETCH(QString, simulateur);
        QFETCH(QString, contexte);
        QFETCH(QString, texte);
        QFETCH(QString, selection);
        QFETCH(QString, dernierAppel);
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        banc.simulateur(simulateur);
        retrait(banc);
        verifierEchec(banc);
        QCOMPARE(banc.automate->mouvements().constLast(), dernierAppel);
        QVERIFY(banc.journalContient(QStringLiteral("SelectionProduit"), selection));
        // A grafcet code 0 must never appear as an error.
        QVERIFY(!banc.journalContient(QStringLiteral("SelectionProduit"), QStringLiteral("Erreur grafcet: 0")));
        if (!contexte.isEmpty())
            QVERIFY(banc.journalContient(contexte, texte));
    }

    void sansAutomateLaDistributionEchoue()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // A second Distribution on the same station and bench objects, but with no automate and no
        // card.
        Distribution sansAutomate(banc.station, nullptr, nullptr, banc.formulaire, banc.navigateur, banc.images);
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        sansAutomate.SelectionProduit(false);
        verifierEchec(banc);
        // Without an automate the sequence ends like a drive failure, and "automate absent" is
        // logged under PiloterAutomate.
        QVERIFY(banc.journalContient(QStringLiteral("PiloterAutomate"), QStringLiteral("automate absent")));
    }

    // No handshake file after the drive (a library that does not write
    // it): the hatch counts as opened.
    void porteIniAbsentVautOui()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // The file is deleted while the opening call runs, so when that call returns the station
        // finds no handshake file.
        banc.automate->pendant = [&](const QString& appel) {
            if (appel.startsWith(QLatin1String("SortieArticle")))
                QFile::remove(banc.dossier.chemin(QStringLiteral("porte.ini")));
        };
        retrait(banc);
        // The station does not write the file back after the opening.
        QVERIFY(!banc.dossier.existe(QStringLiteral("porte.ini")));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
    }

    void laStationEcritNonAvantDePositionner()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        QString pendantPositionnement;
        // Reads porte.ini while the drum is being positioned. It must already say Ouverte=NON, so
        // an OUI left by an earlier dispense cannot count for this one.
        banc.automate->pendant = [&](const QString& appel) {
            if (appel.startsWith(QLatin1String("MiseEnPlaceTambour")))
                pendantPositionnement = QString::fromLatin1(banc.dossier.lire(QStringLiteral("porte.ini")));
        };
        retrait(banc);
        QVERIFY2(pendantPositionnement.contains(QLatin1String("Ouverte=NON")), qPrintable(pendantPositionnement));
    }

    void trappeDuControleur_data()
    {
        QTest::addColumn<bool>("okAvantLeMessage");
        QTest::addColumn<qint64>("okApresMs");
        QTest::addColumn<int>("fermetureApresS");
        // OK 5 s after the prompt closes at 5 s. An OK pressed only during the opening call is
        // ignored, and the wait runs 90 s. An early OK followed by one at 20 s closes at 20 s. The
        // -1 means no later OK.
        QTest::newRow("OK cinq secondes apres le message") << false << qint64(5000) << 5;
        QTest::newRow("OK tape pendant l'ouverture: ignore, 90 s") << true << qint64(-1) << 90;
        QTest::newRow("OK trop tot puis OK au bon moment") << true << qint64(20000) << 20;
    }

    void trappeDuControleur()
    {
        QFETCH(bool, okAvantLeMessage);
        QFETCH(qint64, okApresMs);
        QFETCH(int, fermetureApresS);
        BancDistribution banc;
        QVERIFY(banc.pret());
        // The controller cabinet uses the call names InitMotor, DrumPosition, OpenDoor and
        // CloseDoor, and adds the closing step.
        banc.station.parametres.SPS = true;
        preparer(banc);
        QDateTime ouverture;
        QDateTime fermeture;
        bool lectureArreteePendantLAttente = false;
        banc.automate->pendant = [&](const QString& appel) {
            if (appel.startsWith(QLatin1String("OpenDoor"))) {
                ouverture = banc.horloge.maintenant();
                if (okAvantLeMessage)
                    banc.presser(QStringLiteral("OK"));
                if (okApresMs >= 0)
                    banc.touches(okApresMs, { QStringLiteral("OK") });
            }
            if (appel.startsWith(QLatin1String("CloseDoor"))) {
                fermeture = banc.horloge.maintenant();
                lectureArreteePendantLAttente = !banc.formulaire.lectureBadge;
            }
        };
        retrait(banc);

        QCOMPARE(banc.automate->mouvements(),
            (QStringList { "InitMotor", "raz_tpv(1)", "DrumPosition(1,5,1)", "OpenDoor(1,5,1)",
                "CloseDoor(1,5,1)" }));
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Appuyez sur OK pour "), QStringLiteral("fermer la trappe")));
        QCOMPARE(ouverture.secsTo(fermeture), fermetureApresS);
        QVERIFY(lectureArreteePendantLAttente);
        QVERIFY(banc.formulaire.lectureBadge);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    void fermetureEnErreurJournaliseeSansChangerLIssue()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.SPS = true;
        banc.station.parametres.TempoFermetureTrappe = 10;
        preparer(banc);
        // CloseDoor fails with code 12: the error is logged under CloseDoor, but the sale is still
        // recorded.
        banc.simulateur(QStringLiteral("[Echecs]\nCloseDoor=12\n"));
        retrait(banc);
        QVERIFY(banc.journalContient(QStringLiteral("CloseDoor"), QStringLiteral("Erreur grafcet: 12")));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    void casiers_data()
    {
        QTest::addColumn<int>("casier");
        QTest::addColumn<QString>("ouvert");
        // Locker n drives output n-1, shown as eight characters with output 0 on the right: locker
        // 3 gives "00000100".
        QTest::newRow("casier 1: sortie 0") << 1 << "00000001";
        QTest::newRow("casier 3: sortie 2") << 3 << "00000100";
        QTest::newRow("casier 8: sortie 7") << 8 << "10000000";
    }

    void casiers()
    {
        QFETCH(int, casier);
        QFETCH(QString, ouvert);
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparerCasiers(banc, casier);
        QString pendantLAttente;
        // casiers.txt is sampled at 9 s, during the locker wait; after the OK every output reads 0
        // again.
        banc.horloge.programmer(9000, [&] {
            pendantLAttente = QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed();
        });
        banc.touches(12000, { QStringLiteral("OK") });
        retrait(banc);

        QCOMPARE(pendantLAttente, ouvert);
        QCOMPARE(QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(), QStringLiteral("00000000"));
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Ouvrir le casier No:  %1").arg(casier), QString()));
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Appuyez sur OK puis "), QStringLiteral("refermer le casier")));
        // Lockers make no automate call at all.
        QVERIFY(banc.automate->mouvements().isEmpty());
        QVERIFY(banc.referenceEmplacement(1, casier).isNull());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(banc.formulaire.lectureBadge);
    }

    void casierSansCarteEchoue()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.ColonneExtention8casiers = true;
        // The module is not ready, so the withdrawal fails before casiers.txt is ever written, and
        // slot 2 stays loaded.
        banc.station.ExtensionPrete = false;
        preparer(banc, 9, 2);
        retrait(banc);
        verifierEchec(banc, 2);
        QVERIFY(!banc.dossier.existe(QStringLiteral("casiers.txt")));
    }

    void casierQuiNeSOuvrePasEchoue()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.ColonneExtention8casiers = true;
        // The module's output write is scripted to fail with code 7; the log names the locker and
        // that code.
        banc.simulateur(QStringLiteral("[Echecs]\nAdxDioWriteDoPorts=7\n"));
        QCOMPARE(banc.carte->InitUSB_4761(), 0);
        banc.station.ExtensionPrete = true;
        preparer(banc, 9, 2);
        retrait(banc);
        verifierEchec(banc, 2);
        QVERIFY(banc.journalContient(QStringLiteral("SelectionProduit"),
            QStringLiteral("casier 2 : déverrouillage refusé par le module USB-4761 (code 7)")));
    }

    void casierRefermeApresUneMinuteSansOk()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparerCasiers(banc, 4);
        QString a65s;
        QString a67s;
        // Locker 4 ("00001000") is still open at 65 s with no OK and closed by 68 s.
        banc.horloge.programmer(65000, [&] { a65s = QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(); });
        banc.horloge.programmer(68000, [&] { a67s = QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(); });
        retrait(banc);
        // The clock is advanced further so that the 68 s sample also runs.
        banc.horloge.avancer(10000);
        QCOMPARE(a65s, QStringLiteral("00001000"));
        QCOMPARE(a67s, QStringLiteral("00000000"));
    }

    // The same badge again: OK reopens the hatch, nothing more is recorded.
    void reouvertureNEnregistreRien()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        retrait(banc);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        banc.automate->appels.clear();
        // Stands for the same badge coming back. OK at the prompt repeats the four calls on slot
        // 5, and the sale count stays at 1. The badge is cleared, and the status counter moves to
        // 2.
        banc.station.cycle.DernierBadge = QStringLiteral("B100");

        banc.touches(2000, { QStringLiteral("OK") });
        banc.distribution->SuiteDistribution();

        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Reouvrir trappe = OK"), QStringLiteral("Autre produit = Code")));
        QCOMPARE(banc.automate->mouvements(),
            (QStringList { "InitMoteur", "raz_tpv(1)", "MiseEnPlaceTambour(1,5,1)", "SortieArticle(1,5,1)" }));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(banc.station.cycle.DernierBadge.isEmpty());
        QCOMPARE(banc.formulaire.statut, QStringLiteral("Distribution effectuée - 2"));
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
    }

    // The first drive failed: the reopen that succeeds is the delivery,
    // recorded once; reopening it again records nothing more.
    void reouvertureApresUnEchecEnregistreLaLivraison()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // SortieArticle fails with code 9 only the first time, so the first reopen succeeds.
        banc.simulateur(QStringLiteral("[EchecsUneFois]\nSortieArticle=9\n"));
        retrait(banc);
        verifierEchec(banc);

        banc.touches(1000, { QStringLiteral("OK") });
        banc.distribution->SuiteDistribution();
        QVERIFY(banc.automate->mouvements().endsWith(QStringLiteral("SortieArticle(1,5,1)")));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente WHERE Reference = 70")), 1);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());

        banc.touches(1000, { QStringLiteral("OK") });
        banc.distribution->SuiteDistribution();
        // Three openings in all, but the sale and its line exist once.
        QCOMPARE(banc.automate->mouvements().filter(QStringLiteral("SortieArticle")).size(), 3);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    // A handshake that cannot be reset still says OUI from the previous
    // dispense; the hatch of this one stays shut. Past the motor
    // initialisation nothing moves.
    void porteQuiNePeutEtreRemiseANon()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // A stale OUI is written, then the file is made immutable, so the station cannot reset it
        // to NON.
        QVERIFY(banc.dossier.ecrireTexte(QStringLiteral("porte.ini"), QStringLiteral("[Porte]\r\nOuverte=OUI\r\n")));
        // The hatch is scripted to stay shut, so going on with the stale OUI would count a
        // delivery that did not happen.
        banc.simulateur(QStringLiteral("[Trappe]\nOuverture=NON\n"));
        FichierFige fige(banc.dossier.chemin(QStringLiteral("porte.ini")));
        if (!fige.actif())
            QSKIP("the immutable attribute is not available here");
        retrait(banc);
        verifierEchec(banc);
        // Only InitMoteur runs before the station stops, and the log under PiloterAutomate names
        // porte.ini.
        QCOMPARE(banc.automate->mouvements(), QStringList { QStringLiteral("InitMoteur") });
        QVERIFY(banc.journalContient(QStringLiteral("PiloterAutomate"), QStringLiteral("porte.ini")));
    }

    void reouvertureDuControleurAttendQuatreVingtDixSecondes()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.SPS = true;
        banc.station.parametres.TempoFermetureTrappe = 5;
        preparer(banc);
        retrait(banc);
        banc.automate->appels.clear();
        banc.touches(1000, { QStringLiteral("OK") });
        const QDateTime debut = banc.horloge.maintenant();
        banc.distribution->SuiteDistribution();
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("Appu sur OK "), QStringLiteral("pour fermer la trappe")));
        QCOMPARE(banc.automate->mouvements().constLast(), QStringLiteral("CloseDoor(1,5,1)"));
        // 91 seconds: OK at 1 s to reopen, then 90 s with no further OK before CloseDoor.
        // TempoFermetureTrappe 5 does not shorten this wait.
        QCOMPARE(debut.secsTo(banc.horloge.maintenant()), 91);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    void autreProduitDepuisLaReouverture()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        banc.charger(1, 6, 6, 70);
        retrait(banc);
        banc.automate->appels.clear();
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        // Typing code 07 at the reopen prompt starts a new withdrawal. Slot 5 is already empty, so
        // slot 6 is emptied, a second sale is written and panneau(0) is ordered.
        banc.distribution->SuiteDistribution();
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 2);
        QVERIFY(banc.referenceEmplacement(1, 6).isNull());
        QVERIFY(banc.formulaire.ordres.contains(QStringLiteral("panneau(0)")));
    }

    void reouvertureSansRienOuTropTard()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        // With no earlier dispense there is nothing to reopen, and no message is shown.
        banc.distribution->SuiteDistribution();
        QVERIFY(banc.ecran.messages().isEmpty());

        preparer(banc);
        retrait(banc);
        banc.automate->appels.clear();
        const QDateTime debut = banc.horloge.maintenant();
        banc.distribution->SuiteDistribution();
        // After a dispense, with no key typed, the reopen prompt waits 30 s and moves nothing.
        QCOMPARE(debut.secsTo(banc.horloge.maintenant()), 30);
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
    }

    // Reopening a locker unlocks it again; the drum is not asked for a
    // slot of the locker column.
    void reouvertureDUnCasier()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparerCasiers(banc, 2);
        // This OK ends the first locker wait of the withdrawal below.
        banc.touches(10000, { QStringLiteral("OK") });
        retrait(banc);
        banc.automate->appels.clear();
        banc.ecran.vider();
        QString pendantLAttente;
        banc.horloge.programmer(9000, [&] {
            pendantLAttente = QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed();
        });
        banc.touches(1000, { QStringLiteral("OK") });
        banc.touches(12000, { QStringLiteral("OK") });
        banc.distribution->SuiteDistribution();
        // Locker 2 ("00000010") is unlocked again during the reopen wait, and no second sale is
        // written.
        QCOMPARE(pendantLAttente, QStringLiteral("00000010"));
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    // Killed between the unlock and the journal's mark: the door was open,
    // so the next start owes the sale and keeps the slot empty.
    void casierOuvertPuisMortLaVenteEstDue()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparerCasiers(banc, 3);
        CarteEspion carte(*banc.carte);
        // The process dies right after the unlock, before the journal's mark.
        carte.ouvert = [] { throw Mort(); };
        {
            Distribution mortelle(banc.station, banc.automate.get(), &carte, banc.formulaire, banc.navigateur, banc.images);
            banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
            QVERIFY_THROWS_EXCEPTION(Mort, mortelle.SelectionProduit(false));
        }
        // Locker 3's output is still set, since nothing closed it.
        QCOMPARE(QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(), QStringLiteral("00000100"));

        // A new EnregistrementVente on the same station stands for the next start. Replaying the
        // journal writes the owed sale, empties slot 3, and leaves no sale owed.
        EnregistrementVente redemarrage(banc.station);
        redemarrage.rejouer();
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(banc.referenceEmplacement(1, 3).isNull());
        QVERIFY(!redemarrage.ventesDues());
    }

    // A stop asked for while the locker is open lets the employee take the
    // article: the locker stays unlocked until OK or its minute, then the
    // sale is recorded; waits after the delivery return at once.
    void arretPendantUnCasierLaisseLeTempsDePrendre()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparerCasiers(banc, 4);
        CarteEspion carte(*banc.carte);
        QDateTime ouverture;
        QString a30s;
        // At the unlock a stop is scheduled 1 s later and a casiers.txt sample at 30 s.
        carte.ouvert = [&] {
            ouverture = banc.horloge.maintenant();
            banc.horloge.programmer(1000, [&] { banc.horloge.demanderArret(); });
            banc.horloge.programmer(30000, [&] { a30s = QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(); });
        };
        Distribution distribution(banc.station, banc.automate.get(), &carte, banc.formulaire, banc.navigateur, banc.images);
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        distribution.SelectionProduit(false);

        QVERIFY(ouverture.isValid());
        // Locker 4 is still open 30 s in, despite the stop. It closes 65 to 68 s after opening,
        // and the sale is recorded.
        QCOMPARE(a30s, QStringLiteral("00001000"));
        QCOMPARE(QString::fromLatin1(banc.dossier.lire(QStringLiteral("casiers.txt"))).trimmed(), QStringLiteral("00000000"));
        const qint64 duree = ouverture.secsTo(banc.horloge.maintenant());
        QVERIFY2(duree >= 65 && duree <= 68, qPrintable(QString::number(duree)));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    // The same for the hatch of a controller cabinet: it closes after OK or
    // its closing time, not at the stop.
    void arretPendantLaTrappeDuControleurAttendSaFermeture()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.station.parametres.SPS = true;
        banc.station.parametres.TempoFermetureTrappe = 40;
        preparer(banc);
        // The stop is asked for during the opening call. The sequence still ends with CloseDoor,
        // at least TempoFermetureTrappe (40 s) later, and the sale is recorded.
        banc.automate->pendant = [&](const QString& appel) {
            if (appel.startsWith(QLatin1String("OpenDoor")))
                banc.horloge.demanderArret();
        };
        const QDateTime debut = banc.horloge.maintenant();
        retrait(banc);
        QVERIFY(banc.automate->mouvements().constLast().startsWith(QLatin1String("CloseDoor")));
        QVERIFY(debut.secsTo(banc.horloge.maintenant()) >= 40);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    // Once a stop is asked for, a withdrawal already decided does not start:
    // the drum does not move, the slot stays loaded, no sale.
    void arretAvantLeTambourRienNeBouge()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // Stop asked for during the motor initialisation, before the drum is positioned.
        banc.automate->pendant = [&](const QString& appel) {
            if (appel == QLatin1String("InitMoteur"))
                banc.horloge.demanderArret();
        };
        retrait(banc);
        QVERIFY(banc.automate->mouvements().filter(QStringLiteral("MiseEnPlaceTambour")).isEmpty());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);
        QCOMPARE(banc.referenceEmplacement(1, 5).toInt(), 70);
        QVERIFY(banc.journalContient(QStringLiteral("SelectionProduit"), QStringLiteral("arrêt de la station demandé")));
        // The delivery journal owes no sale either.
        QVERIFY(!banc.distribution->vente().ventesDues());
    }

    // A delivery journal that cannot be opened: nothing moves, and the log
    // names the file and the journal rather than a grafcet code; once the
    // file is readable again the next withdrawal goes through.
    void journalIllisibleRienNeBouge()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // Fills livraisons.db with text that is not a database, so it cannot be opened.
        QVERIFY(banc.dossier.ecrireTexte(QStringLiteral("livraisons.db"), QStringLiteral("ceci n'est pas une base SQLite, ni rien d'autre").repeated(200)));
        retrait(banc);
        verifierEchec(banc);
        QVERIFY(banc.automate->mouvements().filter(QStringLiteral("MiseEnPlaceTambour")).isEmpty());
        QVERIFY(banc.journalContient(QStringLiteral("EnregistrerVente"), QStringLiteral("livraisons.db ne peut être ouvert")));
        QVERIFY(banc.journalContient(QStringLiteral("SelectionProduit"), QStringLiteral("journal des livraisons (livraisons.db) indisponible")));
        QVERIFY(!banc.journalContient(QStringLiteral("SelectionProduit"), QStringLiteral("Erreur grafcet")));

        // Once the bad file is removed, the next withdrawal goes through.
        QVERIFY(QFile::remove(banc.dossier.chemin(QStringLiteral("livraisons.db"))));
        retrait(banc);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }

    void boutonsEcranAbandonnesApresTrenteSecondes()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        DelaiBoutonsEcran delai(banc.station, banc.formulaire);
        banc.formulaire.lectureBadge = false;
        // The buttons are still up at 29.85 s. At 30 s they are hidden with boutons(0), badge
        // reading is switched back on and the display returns to the badge prompt.
        delai.demarrer();
        banc.horloge.avancer(29850);
        QVERIFY(delai.actif());
        QVERIFY(!banc.formulaire.ordres.contains(QStringLiteral("boutons(0)")));
        banc.horloge.avancer(150);
        QVERIFY(!delai.actif());
        QVERIFY(banc.formulaire.ordres.contains(QStringLiteral("boutons(0)")));
        QVERIFY(banc.formulaire.lectureBadge);
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));

        // Pressed in time: nothing happens.
        banc.formulaire.ordres.clear();
        delai.demarrer();
        banc.horloge.avancer(10000);
        // Stopped at 10 s, the delay orders nothing, even 60 s later.
        delai.arreter();
        banc.horloge.avancer(60000);
        QVERIFY(banc.formulaire.ordres.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
