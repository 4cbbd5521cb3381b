// Whole withdrawals through the service loop: a badge frame, the code typed
// on the keypad, the simulated drum and hatch, the sale in the database.

#include "support/ScenarioStation.h"

#include "distribution/CommandesFormulaire.h"
#include "distribution/Distribution.h"
#include "distribution/ImagesProduit.h"
#include "distribution/NavigateurProduits.h"

#include <QTest>

namespace {

// Badge 123 in the station's HE badge format.
const QString Trame = QStringLiteral("0000007B");

// Builds a station scenario for full withdrawals. A Distribution is plugged into the service loop
// as its sale cycle, alongside one user (DUPONT Jean) and gloves of reference 20 and code 7 in
// family 2. Four locations of machine 1 hold that article, location 1 having the earliest loading
// time.
class Retrait
{
public:
    explicit Retrait(const QString& ini = ScenarioStation::iniParDefaut())
        : s(ini)
    {
        s.station.ProfilIllimite = 83;
        // The automaton is loaded before the Distribution, which takes its pointer. The loop is
        // started before its services are handed the sale cycle.
        s.chargerAutomate();
        distribution = std::make_unique<Distribution>(s.station, s.automate.get(), nullptr, formulaire, navigateur, images);
        s.demarrerBoucle();
        s.boucle->services().cycleVente = distribution.get();
        s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711"));
        s.executer(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (2, 'Gants')"));
        s.executer(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, PrixAchatUnit) "
                                  "VALUES (20, 7, 'Gants nitrile', 2, 1.2)"));
        s.executer(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (1, 1, 20, 7)"));
        // Each location gets its own column and a later loading time than the one before.
        for (int empl = 1; empl <= 4; ++empl) {
            s.executer(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) "
                                      "VALUES (1, ?, 1, ?, 20, ?)"),
                { empl, empl, QStringLiteral("2026-02-0%1T08:00:00.000").arg(empl) });
        }
    }

    // The badge at +1 s, the keys of the code a few seconds later.
    void badgeEtCode(const QStringList& touches, qint64 dureeMs = 60000)
    {
        // The badge frame is queued at 1 s, and the keys follow from 6 s, 400 ms apart. The clock
        // then runs for dureeMs, 60 s by default, so that the whole cycle can finish.
        s.horloge.programmer(1000, [this] { s.lecteur.trames.enqueue(Trame); });
        qint64 instant = 6000;
        for (const QString& t : touches) {
            s.horloge.programmer(instant, [this, t] { s.taper(t); });
            instant += 400;
        }
        s.horloge.avancer(dureeMs);
    }

    int ventes() const { return s.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toInt(); }
    int charges() const { return s.valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NOT NULL")).toInt(); }

    ScenarioStation s;
    CommandesFormulaire formulaire;
    SansNavigateur navigateur;
    SansImage images;
    std::unique_ptr<Distribution> distribution;
};

} // namespace

class TestRetrait : public QObject
{
    Q_OBJECT

private:
    MoteurEssai m_moteur;

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    void duBadgeALaVente()
    {
        Retrait r;
        QVERIFY(r.s.pret());
        // Typing 0 then 7 selects article code 7.
        r.badgeEtCode({ QStringLiteral("0"), QStringLiteral("7") });

        QVERIFY(r.s.ecran.aAffiche(QStringLiteral("Gants nitrile       "), QStringLiteral(" Distrib en cours...")));
        const QStringList appels = r.s.appelsAutomate();
        // The drum is positioned and the item released at (1, 1, 1), so location 1, the first
        // loaded, is served.
        QVERIFY(appels.contains(QStringLiteral("MiseEnPlaceTambour(1, 1, 1) = 0")));
        QVERIFY(appels.contains(QStringLiteral("SortieArticle(1, 1, 1) = 0")));
        QCOMPARE(r.ventes(), 1);
        // One sale is recorded under the badge's user, and three of the four locations are still
        // loaded.
        QCOMPARE(r.charges(), 3);
        QCOMPARE(r.s.valeur(QStringLiteral("SELECT Nom FROM Ventes")).toString(), QStringLiteral("DUPONT"));
        QCOMPARE(r.s.valeur(QStringLiteral("SELECT Utilisateur FROM Ventes")).toString(), QStringLiteral("123"));
        QCOMPARE(r.s.valeur(QStringLiteral("SELECT Reference FROM DetailVente")).toInt(), 20);
        QCOMPARE(r.s.station.cycle.DernierEmplacement, 1);
        // After the sale the display is back to the waiting message.
        QCOMPARE(r.s.afficheur.ligne1(), r.s.station.catalogue.MessageAttente());
    }

    void leMemeBadgeRouvreSansRienEnregistrer()
    {
        Retrait r;
        QVERIFY(r.s.pret());
        r.badgeEtCode({ QStringLiteral("0"), QStringLiteral("7") });
        QCOMPARE(r.ventes(), 1);
        // The same badge comes back after the sale, and OK is pressed at 6 s.
        r.s.horloge.programmer(1000, [&] { r.s.lecteur.trames.enqueue(Trame); });
        r.s.horloge.programmer(6000, [&] { r.s.clavier.boutonClique(QStringLiteral("OK")); });
        r.s.horloge.avancer(30000);
        QVERIFY(r.s.ecran.aAffiche(QStringLiteral("Reouvrir trappe = OK"), QStringLiteral("Autre produit = Code")));
        // The hatch is released a second time, yet no sale is added and no location is emptied.
        QCOMPARE(r.s.appelsAutomate().filter(QStringLiteral("SortieArticle")).size(), 2);
        QCOMPARE(r.ventes(), 1);
        QCOMPARE(r.charges(), 3);
    }

    void laTroisiemePaireDeLaSemaineEstRefusee()
    {
        Retrait r;
        QVERIFY(r.s.pret());
        // Every user gets profile 5, limited to 2 units of reference 20 per 7 days.
        r.s.executer(QStringLiteral("UPDATE Utilisateurs SET Quota = 5"));
        r.s.executer(QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (5, 20, 7, 2)"));
        for (int fois = 0; fois < 3; ++fois) {
            r.s.station.cycle.DernierBadge.clear(); // another person came in between
            r.badgeEtCode({ QStringLiteral("0"), QStringLiteral("7") });
        }
        // Two sales empty two locations, and the third attempt is refused with the quota message.
        QCOMPARE(r.ventes(), 2);
        QCOMPARE(r.charges(), 2);
        QVERIFY(r.s.ecran.aAffiche(QStringLiteral("QUOTA DEPASSE POUR: "), QStringLiteral("Gants nitrile")));
    }

    void messagesDuRefus_data()
    {
        QTest::addColumn<QStringList>("touches");
        QTest::addColumn<QString>("simulateur");
        QTest::addColumn<bool>("vider");
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");
        // Code 42 matches no article; emptying every location makes code 07 out of stock; the
        // simulator settings make the item release fail.
        QTest::newRow("code inconnu") << QStringList { "4", "2" } << "" << false << "CODE INCONNU !"
                                      << "";
        QTest::newRow("article epuise") << QStringList { "0", "7" } << "" << true << "ARTICLE EN RUPTURE"
                                        << "";
        QTest::newRow("automate en panne") << QStringList { "0", "7" } << "[Echecs]\nSortieArticle=3\n"
                                           << false
                                           << "PROBLEME A LA       "
                                           << "DISTRIBUTION !";
    }

    void messagesDuRefus()
    {
        QFETCH(QStringList, touches);
        QFETCH(QString, simulateur);
        QFETCH(bool, vider);
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        Retrait r;
        QVERIFY(r.s.pret());
        // The simulator settings are written before the badge, ahead of the withdrawal that uses
        // them.
        if (!simulateur.isEmpty())
            r.s.dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateur);
        if (vider)
            r.s.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL"));
        // The count before the withdrawal is kept because the emptied row starts with no loaded
        // location.
        const int chargesAvant = r.charges();
        r.badgeEtCode(touches);
        QVERIFY(r.s.ecran.aAffiche(ligne1, ligne2));
        // A refused withdrawal records no sale, leaves every location as it was, and returns the
        // display to the waiting message.
        QCOMPARE(r.ventes(), 0);
        QCOMPARE(r.charges(), chargesAvant);
        QCOMPARE(r.s.afficheur.ligne1(), r.s.station.catalogue.MessageAttente());
    }
};

QTEST_GUILESS_MAIN(TestRetrait)
#include "tst_retrait.moc"
