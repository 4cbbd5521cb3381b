/*
 * Qt Test suite that drives the keypad maintenance menu of a test station and checks what it
 * shows, writes and commands. Each case builds a Maintenance fixture, schedules keypad presses and
 * reader frames on the virtual clock, then either calls OuvrirMenuMaintenance directly or lets the
 * service loop open it from a badge. The call only returns once the menu has ended, so elapsed
 * virtual time is measured around it. Three spies stand in for the form commands, the remote host
 * and the touch window, and record what the menu asked of them.
 */
#include "ArmoiresDeTest.h"
#include "distribution/CommandesFormulaire.h"
#include "integration/HotePriseEnMain.h"
#include "integration/PriseEnMain.h"
#include "maintenance/EcranMaintenance.h"
#include "maintenance/EcranMaintenanceTactile.h"
#include "maintenance/FrmMaintenance.h"
#include "maintenance/MenuClavierMaintenance.h"
#include "tools/FenNumPanne.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// First display line of the idle screen; most cases compare against it to prove the menu handed
// the station back.
const QString Attente = QStringLiteral("PASSEZ VOTRE BADGE !");

// Keeps each command in call order, so a case can compare the exact sequence of keypad-panel and
// display-off orders.
class CommandesEspion : public CommandesFormulaire
{
public:
    void armerExtinctionAfficheur() override { ordres.append(QStringLiteral("extinction")); }
    void activerPanneauClavier(bool actif) override { ordres.append(actif ? QStringLiteral("panneau") : QStringLiteral("sans panneau")); }
    QStringList ordres;
};

// Always reports itself inactive and accepts every launch. It ignores the argument and only counts
// calls, so a case can assert zero or one launch.
class HoteEspion : public HotePriseEnMain
{
public:
    bool estActif() const override { return false; }
    bool Launch(const QString&) override
    {
        ++lancements;
        return true;
    }
    int lancements = 0;
};

// Counts requests to open the touch maintenance window without showing anything, so the keypad
// path can be told apart from the touch path.
class EcranEspion : public EcranMaintenance
{
public:
    void ouvrirMaintenance() override { ++ouvertures; }
    int ouvertures = 0;
};

// A station with its maintenance menu; keys are pressed on the on-screen
// keypad at virtual instants while the menu waits.
class Maintenance : public ArmoiresDeTest
{
public:
    // The spies are declared before priseEnMain and menuClavier, so they are built first and can
    // be handed to those two here; reordering the fields would pass them unconstructed objects.
    explicit Maintenance(const QString& ini = ArmoiresDeTest::ini(1, 1))
        : ArmoiresDeTest(ini)
        , priseEnMain(station, &hote)
        , menuClavier(station, commandes, &priseEnMain, &ecranTactile)
    {
        // Every fixture gets a host file at PriseEnMain::FichierHoteParDefaut before any case
        // opens the menu.
        dossier.ecrire(QLatin1String(PriseEnMain::FichierHoteParDefaut), "hote");
    }

    // Keys from `apresMs` on, 300 ms apart ("OK" and "ANN" as the keypad sends them).
    void touches(qint64 apresMs, const QStringList& legendes)
    {
        for (const QString& legende : legendes) {
            // Each press is scheduled on the virtual clock; for example, touches(1000, {"7",
            // "OK"}) gives 7 at 1000 and OK at 1300.
            horloge.programmer(apresMs, [this, legende] { clavier.boutonClique(legende); });
            apresMs += 300;
        }
    }

    // Every slot loaded with `contenu`, every unit planned with `plan`.
    void toutCharger(int numero, int unites, qint64 contenu, qint64 plan)
    {
        // One UPDATE sets the Reference of every slot of machine numero, so the loaded article can
        // differ from the planned one.
        sql(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = ?"), { contenu, numero });
        for (int unite = 1; unite <= unites; ++unite)
            this->plan(numero, unite, plan);
    }

    CommandesEspion commandes;
    HoteEspion hote;
    EcranEspion ecranTactile;
    PriseEnMain priseEnMain;
    MenuClavierMaintenance menuClavier;
};

} // namespace

class TestMenuMaintenance : public QObject
{
    Q_OBJECT

private:
    // Test engine started once for the whole suite in initTestCase.
    MoteurEssai m_moteur;

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    // Through the service loop: the maintenance badge opens the menu, 7 and
    // OK refill, the result stays 3 seconds, then the idle screen.
    void badgePuisRemplissage()
    {
        Maintenance m;
        QVERIFY(m.pret());
        m.armoire(1, QStringLiteral("ETAGE"), 1);
        m.article(1001, 40);
        m.plan(1, 2, 1001);
        QVERIFY(m.ajouterBadgeMaintenance(QStringLiteral("999")));
        m.demarrerBoucle();
        // Wiring the fixture's menu into the loop's services lets the badge read open it instead
        // of a direct call.
        m.boucle->services().menuMaintenance = &m.menuClavier;
        // Reader frame queued at 1 s; the menu that follows records its refill under badge 999.
        m.horloge.programmer(1000, [&] { m.lecteur.trames.enqueue(QStringLiteral("000003E7")); });
        m.touches(5000, { QStringLiteral("7") });
        m.touches(7000, { QStringLiteral("OK") });
        // 20 s covers the badge at 1 s, 7 at 5 s, OK at 7 s, the 3 s result and the return to
        // idle.
        m.horloge.avancer(20000);
        const QList<EnregistreurAffichage::Message> vus = m.ecran.messages();
        // The menu screen is found by its two lines; it must not be first, because the loop showed
        // something before it.
        const qsizetype menu = vus.indexOf({ QStringLiteral("Touche 7 = Remplir  "), QStringLiteral("Touche 9 = Vider    ") });
        QVERIFY(menu > 0);
        // The three consecutive screens are the menu, the refill prompt and the result, with
        // nothing shown between them.
        QCOMPARE(vus.mid(menu, 3),
            (QList<EnregistreurAffichage::Message> { vus.at(menu), { QStringLiteral("Rechargement ?      "), QStringLiteral("Touche OK ou ANN") },
                { QStringLiteral("Operation effectuee "), QString() } }));
        QCOMPARE(m.chargesUnite(1, QStringLiteral("Etage"), 2), 9);
        // Stock falls by exactly what was loaded: 40 − 9 = 31.
        QCOMPARE(m.stock(1001), 31);
        // The refill is recorded under the maintenance badge that opened the menu.
        QCOMPARE(m.valeur(QStringLiteral("SELECT Badge || ' ' || Operation || ' ' || NoMachine || ' ' || TypeUnite || ' ' || Unite || ' ' "
                                         "|| Reference || ' ' || Charges || ' ' || Vides FROM MouvementMaintenance"))
                     .toString(),
            QStringLiteral("999 Tout Remplir 1 ETAGE 2 1001 9 0"));
        QVERIFY(m.station.UtilisateurCourant.NoBadge.isEmpty());
        QCOMPARE(m.afficheur.ligne1(), Attente);
        QCOMPARE(m.lignesJournal(), QStringList { QStringLiteral("Rechargement: Remplissage machine OK") });
        // The panel is switched on first and off last, with two display-off orders between them.
        QCOMPARE(m.commandes.ordres, (QStringList { QStringLiteral("panneau"), QStringLiteral("extinction"), QStringLiteral("extinction"), QStringLiteral("sans panneau") }));
        // Keypad entry is left empty, so no leftover digits reach the next customer.
        QVERIFY(m.station.cycle.SaisieClavier.isEmpty());
    }

    void remplissageEchoue()
    {
        // Two cabinets of type 1, but only cabinet 1 gets a row below.
        Maintenance m(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(m.pret());
        m.armoire(1, QStringLiteral("ETAGE"), 1); // cabinet 2 has no Machines row
        // 7 at 1000 ms and OK at 1300 ms.
        m.touches(1000, { QStringLiteral("7"), QStringLiteral("OK") });
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(m.ecran.aAffiche(QStringLiteral("ERREUR"), QString()));
        // The result stays 3 seconds of the whole-second clock after the OK (at 1.3 s).
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) >= 4000);
        // The failure is logged first under RemplirMachine, then under Rechargement.
        QCOMPARE(m.contextesJournal(), (QStringList { QStringLiteral("RemplirMachine"), QStringLiteral("Rechargement") }));
        QCOMPARE(m.lignesJournal().last(), QStringLiteral("Rechargement: Remplissage machine NOT OK"));
        QCOMPARE(m.afficheur.ligne1(), Attente);
    }

    // Leaving without acting: ANN at either prompt, or 30 seconds without a
    // choice; other digit sequences are no choice.
    void sortieSansRien_data()
    {
        QTest::addColumn<QStringList>("touches");
        // Worked values: ANN at 1000 gives 1000; 7 at 1000 then ANN at 1300 gives 1300; 7 then
        // silence gives 1000 + 30000 = 31000. With 1, 2, 3 the wait is still 30000 from opening,
        // so those digits do not restart the timeout.
        QTest::addColumn<qint64>("fin"); // when the idle screen is back, ms after opening
        QTest::newRow("ANN") << QStringList { QStringLiteral("ANN") } << qint64(1000);
        QTest::newRow("other digits wait 30 s") << QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") } << qint64(30000);
        QTest::newRow("7 then ANN") << QStringList { QStringLiteral("7"), QStringLiteral("ANN") } << qint64(1300);
        QTest::newRow("7 then 30 s") << QStringList { QStringLiteral("7") } << qint64(31000);
    }
    void sortieSansRien()
    {
        QFETCH(QStringList, touches);
        QFETCH(qint64, fin);
        Maintenance m;
        QVERIFY(m.pret());
        m.armoire(1, QStringLiteral("ETAGE"), 1);
        m.article(1001, 40);
        m.plan(1, 1, 1001);
        m.touches(1000, touches);
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        // The window runs from 200 ms early to 1.5 s late because the menu's clock counts in whole
        // seconds.
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) >= fin - 200);
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) <= fin + 1500);
        QCOMPARE(m.afficheur.ligne1(), Attente);
        QCOMPARE(m.charges(1), 0);
        QCOMPARE(m.stock(1001), 40);
        // Leaving without a choice never launches the remote host.
        QCOMPARE(m.hote.lancements, 0);
        QCOMPARE(m.commandes.ordres.last(), QStringLiteral("sans panneau"));
    }

    // 609 starts the remote host and leaves at once; a staff-number station keeps its keypad panel.
    void priseEnMain_data()
    {
        QTest::addColumn<QString>("lecteur");
        QTest::addColumn<QStringList>("ordres");
        // The fourth ini argument selects the reader kind; only the badge reader gets its panel
        // switched off again.
        QTest::newRow("badge reader") << "1" << QStringList { QStringLiteral("panneau"), QStringLiteral("sans panneau") };
        QTest::newRow("staff-number entry") << "4" << QStringList { QStringLiteral("panneau") };
    }
    void priseEnMain()
    {
        QFETCH(QString, lecteur);
        QFETCH(QStringList, ordres);
        Maintenance m(ArmoiresDeTest::ini(1, 1, { 1 }, lecteur));
        QVERIFY(m.pret());
        // 6, 0, 9 arrive at 1000, 1300 and 1600 ms.
        m.touches(1000, { QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("9") });
        m.menuClavier.OuvrirMenuMaintenance();
        QCOMPARE(m.hote.lancements, 1);
        // After the host starts, the display keeps the maintenance line instead of going back to
        // idle.
        QCOMPARE(m.afficheur.ligne1(), QStringLiteral("Mode maintenance"));
        QCOMPARE(m.commandes.ordres, ordres);
    }

    // On a touch-screen station, the fault manual left open over the
    // maintenance window goes with it after 60 seconds without a press: the
    // station is back in service, and the badge presented meanwhile is
    // served then, not lost.
    void manuelOuvertPuisBadge()
    {
        Maintenance m(ArmoiresDeTest::ini(1, 1) + QStringLiteral("[Machine]\nEcranTactile=OUI\n"));
        QVERIFY(m.pret());
        // The touch flag is set on the live parameters as well as in the ini text.
        m.station.parametres.EcranTactile = true;
        m.armoire(1, QStringLiteral("COLONNE"), 1);
        m.manuelPannes();
        QVERIFY(m.ajouterBadgeMaintenance(QStringLiteral("999")));
        QVERIFY(m.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        // A real touch window with no parent, driven by a local menu instead of the fixture's
        // spy-backed one.
        EcranMaintenanceTactile fenetre(m.station, nullptr);
        MenuClavierMaintenance menu(m.station, m.commandes, &m.priseEnMain, &fenetre);
        m.demarrerBoucle();
        m.boucle->services().menuMaintenance = &menu;
        bool manuelOuvert = false;
        m.horloge.programmer(1000, [&] { m.lecteur.trames.enqueue(QStringLiteral("000003E7")); });
        // At 5 s the badge has opened the window, so the visible FrmMaintenance is looked up among
        // the top-level widgets.
        m.horloge.programmer(5000, [&] {
            FrmMaintenance* maintenance = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* f = qobject_cast<FrmMaintenance*>(w); f && f->isVisible())
                    maintenance = f;
            }
            QVERIFY(maintenance);
            QTest::mouseClick(maintenance->LabelMenuExpert(), Qt::LeftButton);
            // One second later, records whether the manual is up; maintenance is captured by value
            // because the outer lambda has returned by then.
            m.horloge.programmer(1000, [&, maintenance] { manuelOuvert = maintenance->manuel() && maintenance->manuel()->isVisible(); });
            // A second frame five seconds later; the sale checks below expect it to be served to
            // DUPONT.
            m.horloge.programmer(5000, [&] { m.lecteur.trames.enqueue(QStringLiteral("0000007B")); });
            QTest::mouseClick(maintenance->Command9(), Qt::LeftButton);
        });
        const QDateTime debut = m.horloge.maintenant();
        // 90 s covers the 60 s of idleness that closes the manual and the window.
        m.horloge.avancer(90000);
        QVERIFY(manuelOuvert);
        // Back in service within the 90 seconds, and the badge served.
        QVERIFY2(debut.msecsTo(m.horloge.maintenant()) <= 90000, qPrintable(m.horloge.maintenant().toString()));
        // Exactly one selection call, made for the user whose badge arrived while the manual was
        // open.
        QCOMPARE(m.cycleVente.appels, QStringList { QStringLiteral("selection") });
        QCOMPARE(m.cycleVente.utilisateurs, QStringList { QStringLiteral("DUPONT") });
    }

    void ecranTactileALaPlaceDuClavier()
    {
        Maintenance m(ArmoiresDeTest::ini(1, 1) + QStringLiteral("[Machine]\nEcranTactile=OUI\n"));
        QVERIFY(m.pret());
        m.station.parametres.EcranTactile = true;
        // With a touch window set, opening goes to that window and the keypad menu shows nothing.
        m.menuClavier.OuvrirMenuMaintenance();
        QCOMPARE(m.ecranTactile.ouvertures, 1);
        QVERIFY(m.ecran.messages().isEmpty());
        // Without its window, a touch-screen station has the keypad menu.
        m.menuClavier.setEcranTactile(nullptr);
        // ANN at 500 ms ends the keypad menu, so this second call returns.
        m.touches(500, { QStringLiteral("ANN") });
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(m.ecran.aAffiche(QStringLiteral("Touche 7 = Remplir  "), QStringLiteral("Touche 9 = Vider    ")));
    }

    // The unit prompt: the entry acts at its minimum length and not as zero;
    // floors and columns past the cabinet's clear it. Every slot holds
    // article 2002 and every unit is planned with 1001: emptying credits 1001.
    void invite_data()
    {
        QTest::addColumn<QString>("chargement");
        QTest::addColumn<int>("typeIni");
        QTest::addColumn<QStringList>("touches");
        QTest::addColumn<QStringList>("invite");
        QTest::addColumn<int>("vides");
        QTest::addColumn<QStringList>("resultat");
        const QStringList etages { QStringLiteral("Etage numero ?"), QStringLiteral("de 01 a 07") };
        const QStringList colonnes { QStringLiteral("COLONNE numero ?"), QStringLiteral("de 1 a 18") };
        const QStringList casiers { QStringLiteral("NoEmpl numero ?"), QStringLiteral("de 1 a 126") };
        const QStringList aucun;
        // Floors take two digits, so a lone 3 waits and the prompt times out.
        QTest::newRow("3 waits") << "ETAGE" << 4 << QStringList { "3" } << etages << 0 << aucun;
        // Floor 3 holds 18 columns, so 18 slots are emptied.
        QTest::newRow("03 empties floor 3") << "ETAGE" << 4 << QStringList { "0", "3" } << etages << 18
                                            << QStringList { "Operation effectuee ", "Etage No 3 vide." };
        QTest::newRow("35 past 7 floors clears, 02 then acts") << "ETAGE" << 4 << QStringList { "3", "5", "0", "2" } << etages << 18
                                                               << QStringList { "Operation effectuee ", "Etage No 2 vide." };
        QTest::newRow("00 never acts") << "ETAGE" << 4 << QStringList { "0", "0" } << etages << 0 << aucun;
        // The locker range runs to 126, so entries take three digits; 07 is still incomplete.
        QTest::newRow("locker 7 and 07 wait") << "CASIER" << 4 << QStringList { "0", "7" } << casiers << 0 << aucun;
        QTest::newRow("locker 007 empties slot 7") << "CASIER" << 4 << QStringList { "0", "0", "7" } << casiers << 1
                                                   << QStringList { "Operation effectuee ", "Casier No 7 vide." };
        QTest::newRow("locker 000 never acts") << "CASIER" << 4 << QStringList { "0", "0", "0" } << casiers << 0 << aucun;
        QTest::newRow("locker past the cabinet fails") << "CASIER" << 4 << QStringList { "9", "9", "9" } << casiers << 0
                                                       << QStringList { "Casier 999 erreur !", "" };
        QTest::newRow("column 18") << "COLONNE" << 4 << QStringList { "1", "8" } << colonnes << 7
                                   << QStringList { "Operation effectuee ", "Colonne 18 vide." };
        QTest::newRow("column 19 clears") << "COLONNE" << 4 << QStringList { "1", "9" } << colonnes << 0 << aucun;
        // Type 7 gives a floor range ending at 00, so 01 is refused.
        QTest::newRow("type 7 refuses every floor") << "ETAGE" << 7 << QStringList { "0", "1" }
                                                    << QStringList { "Etage numero ?", "de 01 a 00" } << 0 << aucun;
        QTest::newRow("type 7 refuses every column") << "COLONNE" << 7 << QStringList { "0", "1" }
                                                     << QStringList { "COLONNE numero ?", "de 1 a 0" } << 0 << aucun;
        // Type 9 shows a locker range ending at 0, yet 003 still empties slot 3.
        QTest::newRow("unknown type: locker range ends with 0") << "CASIER" << 9 << QStringList { "0", "0", "3" }
                                                                << QStringList { "NoEmpl numero ?", "de 1 a 0" } << 1
                                                                << QStringList { "Operation effectuee ", "Casier No 3 vide." };
    }
    void invite()
    {
        QFETCH(QString, chargement);
        QFETCH(int, typeIni);
        QFETCH(QStringList, touches);
        QFETCH(QStringList, invite);
        QFETCH(int, vides);
        QFETCH(QStringList, resultat);
        Maintenance m(ArmoiresDeTest::ini(1, 1, { typeIni }));
        QVERIFY(m.pret());
        // 7 floors of 18 columns make 126 slots for toutCharger below.
        m.armoire(1, chargement, 4); // 7 floors of 18 columns
        m.article(1001, 10);
        m.article(2002, 10);
        m.toutCharger(1, 126, 2002, 1001);
        // 9 at 1 s picks emptying; the unit digits start at 2 s.
        m.touches(1000, { QStringLiteral("9") });
        m.touches(2000, touches);
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(m.ecran.aAffiche(invite.at(0), invite.at(1)));
        // For example, 03 gives 126 − 18 = 108 loads and 1001 stock 10 + 18 = 28, while 2002 stays
        // at 10.
        QCOMPARE(m.charges(1), 126 - vides);
        QCOMPARE(m.stock(1001), 10 + vides);
        QCOMPARE(m.stock(2002), 10);
        // Recorded as one row of the unit emptied.
        QCOMPARE(m.valeur(QStringLiteral("SELECT SUM(Vides) FROM MouvementMaintenance")).toInt(), vides);
        if (resultat.isEmpty()) {
            // Nothing acted: the prompt waited for its 30 seconds.
            QVERIFY(debut.msecsTo(m.horloge.maintenant()) >= 31000);
            // Exactly three screens, none of them a result.
            QCOMPARE(m.ecran.messages().size(), 3);
        } else {
            QVERIFY(m.ecran.aAffiche(resultat.at(0), resultat.at(1)));
            QVERIFY(debut.msecsTo(m.horloge.maintenant()) < 10000);
        }
        QCOMPARE(m.afficheur.ligne1(), Attente);
        // Emptying writes no journal line, unlike refilling.
        QVERIFY(m.lignesJournal().isEmpty());
    }

    void colonneSansArticleEchoue()
    {
        Maintenance m;
        QVERIFY(m.pret());
        // No article is loaded or planned, so emptying column 2 cannot succeed.
        m.armoire(1, QStringLiteral("COLONNE"), 1);
        m.touches(1000, { QStringLiteral("9") });
        m.touches(2000, { QStringLiteral("0"), QStringLiteral("2") });
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(m.ecran.aAffiche(QStringLiteral("Colonne 2 erreur !"), QString()));
        QCOMPARE(m.afficheur.ligne1(), Attente);
    }

    void annulerALInviteDUnite()
    {
        Maintenance m;
        QVERIFY(m.pret());
        m.armoire(1, QStringLiteral("ETAGE"), 1);
        m.touches(1000, { QStringLiteral("9") });
        // 0 at 2000 ms, then ANN at 2300 ms, which ends the menu well before the 3 s bound.
        m.touches(2000, { QStringLiteral("0"), QStringLiteral("ANN") });
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) < 3000);
        QCOMPARE(m.afficheur.ligne1(), Attente);
    }

    // Several cabinets: exactly N .. N + C - 1 are offered and accepted; the
    // type comes from the key of the cabinet chosen.
    void choixDeLArmoire()
    {
        // Key 2 cabinets starting at 2, so cabinets 2 and 3 are offered; cabinet 3 has type 2.
        Maintenance m(ArmoiresDeTest::ini(2, 2, { 1, 1, 2 }));
        QVERIFY(m.pret());
        m.armoire(2, QStringLiteral("ETAGE"), 1);
        m.armoire(3, QStringLiteral("ETAGE"), 2);
        m.article(1001, 0);
        m.toutCharger(2, 4, 1001, 1001);
        m.toutCharger(3, 5, 1001, 1001);
        m.touches(1000, { QStringLiteral("9") });
        // 4 and 1 are outside 2..3 and re-prompt, 3 is accepted, then 05 names floor 5 of cabinet
        // 3.
        m.touches(2000, { QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("5") });
        m.menuClavier.OuvrirMenuMaintenance();
        // Three prompts: the first one plus one after each rejected digit.
        QCOMPARE(m.ecran.messages().count({ QStringLiteral("Machine numero ?"), QStringLiteral("de 2 a 3") }), 3);
        QVERIFY(m.ecran.aAffiche(QStringLiteral("Etage numero ?"), QStringLiteral("de 01 a 05")));
        QCOMPARE(m.chargesUnite(3, QStringLiteral("Etage"), 5), 0);
        QCOMPARE(m.charges(2), 36);
        // Stock goes from 0 to 18, the loads of floor 5 of cabinet 3; cabinet 2 keeps its 36.
        QCOMPARE(m.stock(1001), 18);
    }

    void choixDeLArmoireAnnule()
    {
        Maintenance m(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(m.pret());
        m.touches(1000, { QStringLiteral("9") });
        // ANN at the cabinet prompt ends the menu before any unit is chosen.
        m.touches(2000, { QStringLiteral("ANN") });
        m.menuClavier.OuvrirMenuMaintenance();
        QCOMPARE(m.afficheur.ligne1(), Attente);
        QVERIFY(m.lignesJournal().isEmpty());
    }

    // Errors of the menu itself are logged under "Vider" and end it.
    void erreursDuMenu_data()
    {
        QTest::addColumn<bool>("ligneMachines");
        QTest::addColumn<QStringList>("touches");
        QTest::newRow("cabinet without Machines row") << false << QStringList {};
        QTest::newRow("OK at the unit prompt") << true << QStringList { QStringLiteral("0"), QStringLiteral("OK") };
    }
    void erreursDuMenu()
    {
        QFETCH(bool, ligneMachines);
        QFETCH(QStringList, touches);
        Maintenance m;
        QVERIFY(m.pret());
        // Without the Machines row the menu fails as soon as emptying is chosen, before the unit
        // prompt.
        if (ligneMachines)
            m.armoire(1, QStringLiteral("ETAGE"), 1);
        m.touches(1000, { QStringLiteral("9") });
        m.touches(2000, touches);
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        QCOMPARE(m.contextesJournal(), QStringList { QStringLiteral("Vider") });
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) < 5000);
        // Even on error, keypad entry is cleared and the panel is switched off last.
        QVERIFY(m.station.cycle.SaisieClavier.isEmpty());
        QCOMPARE(m.commandes.ordres.last(), QStringLiteral("sans panneau"));
    }

    // The menu is one activity: a stop asked for meanwhile ends its waits at
    // once, nothing is emptied, and the stop itself runs once the menu is over.
    void arretPendantLeMenu()
    {
        Maintenance m;
        QVERIFY(m.pret());
        m.armoire(1, QStringLiteral("ETAGE"), 1);
        m.article(1001, 10);
        m.toutCharger(1, 4, 1001, 1001);
        m.touches(1000, { QStringLiteral("9") });
        m.touches(2000, { QStringLiteral("0") });
        bool arretPendant = true;
        // At 2.5 s, between the 0 and the 2, the stop is asked for; arretPendant notes whether it
        // already produced an exit code while the menu was running.
        m.horloge.programmer(2500, [&] {
            m.arret.demander(false);
            arretPendant = !m.codesSortie.isEmpty();
        });
        // At 2.6 s this would complete floor 02 if the menu were still waiting.
        m.touches(2600, { QStringLiteral("2") });
        const QDateTime debut = m.horloge.maintenant();
        m.menuClavier.OuvrirMenuMaintenance();
        QVERIFY(debut.msecsTo(m.horloge.maintenant()) < 5000);
        QVERIFY(!arretPendant);
        // 4 units stay fully loaded (36) and stock stays 10, so nothing was emptied.
        QCOMPARE(m.charges(1), 36);
        QCOMPARE(m.stock(1001), 10);
        QVERIFY(m.codesSortie.isEmpty());
        // The exit code only appears after the menu has returned, so QTRY_COMPARE waits for it.
        QTRY_COMPARE(m.codesSortie, QList<int> { 0 });
    }
};

// QTEST_MAIN creates the QApplication that the touch-window case needs.
QTEST_MAIN(TestMenuMaintenance)
#include "tst_menumaintenance.moc"
