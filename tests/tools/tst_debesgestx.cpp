/*
 * Tests the debesGestX console window against a simulated card library placed in a temporary
 * station folder, with time kept by a virtual clock. Console writes the machine type into
 * automat.ini, installs the simulated libarcpci.so, creates the error log and can add a
 * simulateur.ini that makes named card calls fail. The simulated card shows its state through
 * files: the test writes inputs into arcpci_entrees.txt and reads outputs from arcpci_sorties.txt,
 * one character per line, where '1' is released and '0' is driven. Each test schedules its clicks
 * and checks on the virtual clock, then runs executer, which returns only once the window has
 * closed.
 */
#include "support/BibliothequeSimulee.h"
#include "support/Capture.h"
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "tools/debesGestX.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// Start of the virtual clock, so elapsed times such as the 400 ms of "Tout Fermé" are measured
// from a fixed point.
const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

// Station folder and card files for one console; the type chooses how many hatches the console
// offers, as trappes_data lists.
struct Console
{
    explicit Console(int type = 5, const QString& simulateurIni = {})
    {
        dossier.ecrireTexte(QStringLiteral("automat.ini"), QStringLiteral("[Type]\nMachine1=%1\n").arg(type));
        // installe stays false if the simulated library could not be placed; the tests that cannot
        // run without it check this first.
        installe = installerBibliothequeSimulee(dossier, QStringLiteral("libarcpci.so"));
        dossier.creerJournal();
        // An empty string writes no simulateur.ini, so no card call fails; carteEnEchec passes
        // [Echecs] entries whose codes then appear in the status box.
        if (!simulateurIni.isEmpty())
            dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateurIni);
    }

    // Sets the card's inputs: the listed lines read 0, all others 1.
    void entrees(std::initializer_list<int> actives) const
    {
        // 64 characters indexed by line number: entrees({16}) puts '0' at index 16, which the
        // entrees test reads back as "11111111111111110111".
        QByteArray chiffres(64, '1');
        for (int ligne : actives)
            chiffres[ligne] = '0';
        // The whole content goes into a temporary file first and is then renamed, so the simulated
        // card reads either the old file or the new one, never a half-written one.
        const QString temporaire = dossier.chemin(QStringLiteral("arcpci_entrees.tmp"));
        QFile fichier(temporaire);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(chiffres);
        fichier.close();
        // The old file is removed first because QFile::rename fails when the target already
        // exists.
        QFile::remove(dossier.chemin(QStringLiteral("arcpci_entrees.txt")));
        QVERIFY(QFile::rename(temporaire, dossier.chemin(QStringLiteral("arcpci_entrees.txt"))));
    }

    // Output lines 0 to 13 as written to the card.
    QByteArray sorties() const { return dossier.lire(QStringLiteral("arcpci_sorties.txt")).left(14); }

    DossierStation dossier;
    bool installe = false;
    // Time advances only when scheduled actions fire or console buttons pause, which makes every
    // timing check exact.
    HorlogeVirtuelle horloge { Depart };
    Afficheur afficheur;
    // Declared after dossier, horloge and afficheur, so those are already built when the station
    // takes them in its constructor.
    Station station { dossier.dossier(), horloge, afficheur };
};

// Runs the console, plays `actions` while it is open, then closes it once
// they are over (even when a check failed in them): the console writes
// nothing once closed, and buttons with pauses let virtual time pass.
void jouer(Console& console, debesGestX& fenetre, const std::function<void()>& actions)
{
    // Runs 50 ms into virtual time, once executer's loop is running; the scope guard closes the
    // window even when a QCOMPARE or QVERIFY leaves the lambda early, so executer still returns.
    console.horloge.programmer(50, [&] {
        const auto fermer = qScopeGuard([&] { fenetre.close(); });
        actions();
    });
    // Blocks until the window closes; the scheduled actions fire inside this call.
    fenetre.executer();
}

// A missing button records a failure and returns from this helper without clicking; the caller's
// later checks still run.
void cliquer(QPushButton* bouton)
{
    QVERIFY(bouton);
    QTest::mouseClick(bouton, Qt::LeftButton);
}

} // namespace

class TestDebesGestX : public QObject
{
    Q_OBJECT

private slots:
    void trappes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("trappes");
        QTest::newRow("type 0") << 0 << 7;
        QTest::newRow("type 3") << 3 << 7;
        QTest::newRow("type 5") << 5 << 7;
        // Type 6 has the most hatches (13); tientDansLEcran uses it for the largest layout.
        QTest::newRow("type 6") << 6 << 13;
        QTest::newRow("type 7") << 7 << 9;
        QTest::newRow("type 8") << 8 << 12;
    }

    void trappes()
    {
        QFETCH(int, type);
        QFETCH(int, trappes);
        Console console(type);
        QVERIFY(console.installe);
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            // Goes up to TrappesMax, not just trappes, so the buttons beyond the type's count are
            // checked as hidden.
            for (int n = 1; n <= debesGestX::TrappesMax; ++n) {
                QCOMPARE(fenetre.CmDP(n)->isVisible(), n <= trappes);
                QCOMPARE(fenetre.Command1(n)->isVisible(), n <= trappes);
            }
            QCOMPARE(fenetre.CmDP(2)->text(), QStringLiteral("Trappe 2 Ouvrir"));
            QCOMPARE(fenetre.Command1(2)->text(), QStringLiteral("2 Fermer"));
        });
    }

    // Cabinets have 800x600 screens: with the most hatches the console
    // still fits, nothing cut off at the edge.
    void tientDansLEcran()
    {
        Console console(6);
        QVERIFY(console.installe);
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            // The minimum size hint shows the layout could shrink to fit; the second check covers
            // the size actually given to the window.
            const QSize minimum = fenetre.minimumSizeHint();
            QVERIFY2(minimum.width() <= 800 && minimum.height() <= 600,
                qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));
            QVERIFY2(fenetre.width() <= 800 && fenetre.height() <= 600,
                qPrintable(QStringLiteral("%1x%2").arg(fenetre.width()).arg(fenetre.height())));
        });
    }

    // Initialisation releases every output, then the buttons drive lines.
    void ouvertureEtLignesSimples()
    {
        Console console;
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            // "OK" in the status box and active polling mean the card opened without error.
            QCOMPARE(fenetre.Text1()->text(), QStringLiteral("OK"));
            QVERIFY(fenetre.lectureActive());
            // After initialisation the 14 outputs read all '1': released.
            QCOMPARE(console.sorties(), QByteArray("11111111111111"));
            cliquer(fenetre.bouton(QStringLiteral("m1ma")));
            QCOMPARE(console.sorties(), QByteArray("11111011111111"));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureM1ab"))->isHidden());
            QVERIFY(!fenetre.bouton(QStringLiteral("m1se"))->isEnabled());
            cliquer(fenetre.bouton(QStringLiteral("m1ma")));
            QVERIFY(fenetre.indicateur(QStringLiteral("PictureM1ab"))->isHidden());
            QVERIFY(fenetre.bouton(QStringLiteral("m1se"))->isEnabled());
            cliquer(fenetre.bouton(QStringLiteral("cmRAZPC")));
            QCOMPARE(console.sorties(), QByteArray("01111111111111"));
        });
        // Polling stops once the console has closed.
        QVERIFY(!fenetre.lectureActive());
    }

    void ouvrirUneTrappePendantUneAutre()
    {
        Console console;
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            cliquer(fenetre.CmDP(5));
            QVERIFY(!fenetre.indicateurTrappe(5)->isHidden());
            QCOMPARE(console.sorties().mid(10, 4), QByteArray("1101"));
            QCOMPARE(console.sorties()[7], '0');
            // A second hatch replaces the first rather than adding to it: hatch 5's indicator goes
            // out and the address becomes hatch 2's "0111".
            cliquer(fenetre.CmDP(2));
            capturerSiDemande(fenetre, QStringLiteral("console-entrees-sorties"));
            QVERIFY(fenetre.indicateurTrappe(5)->isHidden());
            QVERIFY(!fenetre.indicateurTrappe(2)->isHidden());
            QCOMPARE(console.sorties().mid(10, 4), QByteArray("0111"));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureCOFP"))->isHidden());
            QVERIFY(!fenetre.bouton(QStringLiteral("CmdCOFP"))->isEnabled());
            // Its close button drives it the other way (COFP released),
            // a second press releases it.
            cliquer(fenetre.Command1(2));
            QVERIFY(!fenetre.indicateurTrappe(2)->isHidden());
            QVERIFY(fenetre.indicateur(QStringLiteral("PictureCOFP"))->isHidden());
            QCOMPARE(console.sorties().mid(10, 4), QByteArray("0111"));
            QCOMPARE(console.sorties()[7], '1');
            cliquer(fenetre.Command1(2));
            QVERIFY(fenetre.indicateurTrappe(2)->isHidden());
            QCOMPARE(console.sorties().mid(10, 4), QByteArray("1111"));
            QVERIFY(fenetre.bouton(QStringLiteral("CmdCOFP"))->isEnabled());
        });
    }

    void cofpRefuseTrappeActive()
    {
        Console console;
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            // Hatch 3 is made active through its close button, which leaves COFP released.
            cliquer(fenetre.Command1(3));
            QVERIFY(!fenetre.indicateurTrappe(3)->isHidden());
            const QByteArray avant = console.sorties();
            // The button is enabled by hand, so what is tested is the click handler's own refusal
            // while a hatch is active, not just the disabled state: no output changes and the
            // button disables itself again.
            fenetre.bouton(QStringLiteral("CmdCOFP"))->setEnabled(true);
            cliquer(fenetre.bouton(QStringLiteral("CmdCOFP")));
            QVERIFY(!fenetre.bouton(QStringLiteral("CmdCOFP"))->isEnabled());
            QCOMPARE(console.sorties(), avant);
            QVERIFY(fenetre.indicateur(QStringLiteral("PictureCOFP"))->isHidden());
            cliquer(fenetre.Command1(3));
            cliquer(fenetre.bouton(QStringLiteral("CmdCOFP")));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureCOFP"))->isHidden());
            QCOMPARE(console.sorties()[7], '0');
        });
    }

    void toutesLesTrappes()
    {
        Console console;
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            cliquer(fenetre.bouton(QStringLiteral("CmdAllDoor")));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureAllDoor"))->isHidden());
            QCOMPARE(console.sorties().mid(7, 2), QByteArray("00"));
            // "Tout Fermé" drives them all the other way: COFP released.
            const QDateTime avant = console.horloge.maintenant();
            cliquer(fenetre.bouton(QStringLiteral("Command2")));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureAllDoor"))->isHidden());
            QVERIFY(fenetre.indicateur(QStringLiteral("PictureCOFP"))->isHidden());
            QCOMPARE(console.sorties().mid(7, 2), QByteArray("10"));
            // The click returns only after its pauses, 0.3 s then 0.1 s, have run on the virtual
            // clock: 400 ms in all.
            QCOMPARE(avant.msecsTo(console.horloge.maintenant()), 400);
            cliquer(fenetre.bouton(QStringLiteral("Command2")));
            QVERIFY(fenetre.indicateur(QStringLiteral("PictureAllDoor"))->isHidden());
            QCOMPARE(console.sorties().mid(7, 2), QByteArray("11"));
            QVERIFY(fenetre.bouton(QStringLiteral("CmdCOFP"))->isEnabled());
        });
    }

    // However the console closes, every output it drove is released and
    // the outputs it switched on are switched off: the drum stops, COFP and
    // the hatch address drop. A button still waiting when the console
    // closes writes nothing more.
    void fermetureRendLaCarte_data()
    {
        QTest::addColumn<QString>("fermeture");
        QTest::newRow("its button") << "bouton";
        QTest::newRow("closed from outside") << "dehors";
        QTest::newRow("closed while a button waits") << "pendant";
    }
    void fermetureRendLaCarte()
    {
        QFETCH(QString, fermeture);
        Console console;
        debesGestX fenetre(console.station);
        // Scheduled directly, not through jouer, because how the window closes is what each row
        // varies.
        console.horloge.programmer(50, [&] {
            cliquer(fenetre.bouton(QStringLiteral("m1ma")));
            cliquer(fenetre.bouton(QStringLiteral("m1le")));
            cliquer(fenetre.CmDP(4));
            QCOMPARE(console.sorties(), QByteArray("11101010110011"));
            if (fermeture == QLatin1String("bouton")) {
                cliquer(fenetre.bouton(QStringLiteral("closePcib")));
                return;
            }
            if (fermeture == QLatin1String("dehors")) {
                fenetre.close();
                return;
            }
            // The last row starts a "Tout Fermé" and schedules the close to land while its 0.4 s
            // of pauses are still running.
            cliquer(fenetre.Command1(4));
            cliquer(fenetre.bouton(QStringLiteral("CmdAllDoor")));
            // "Tout Fermé" waits 0.3 s then 0.1 s before it drives line 8.
            console.horloge.programmer(100, [&] { fenetre.close(); });
            cliquer(fenetre.bouton(QStringLiteral("Command2")));
        });
        fenetre.executer();
        QVERIFY(!fenetre.isVisible());
        // Whichever way the window closed, all 14 outputs are released.
        QCOMPARE(console.sorties(), QByteArray("11111111111111"));
        const QList<QByteArray> appels = console.dossier.lire(QStringLiteral("arcpci.log")).trimmed().split('\n');
        // arcpci.log records each call made to the simulated library; its last line must be the
        // outputs-enable call with the arguments shown, proving that nothing reached the card
        // after it.
        QVERIFY2(appels.last().contains("PciIB40_OutputsEnable(1, 0)"), appels.last().constData());
    }

    void entrees()
    {
        // Type 6 is needed so hatch 8 exists.
        Console console(6);
        debesGestX fenetre(console.station);
        // Inputs change at 50 ms and are checked at 100 ms, leaving the console's polling time to
        // read them in between.
        console.horloge.programmer(50, [&] {
            // Hatch 8's sensor is line 34; encoder 36 = weights 4 (line 27)
            // and 32 (line 28) read 1, every other encoder line 0.
            console.entrees({ 16, 34, 25, 24, 26, 29 });
        });
        console.horloge.programmer(100, [&] {
            QCOMPARE(fenetre.Text1()->text(), QStringLiteral("OK"));
            QCOMPARE(console.dossier.lire(QStringLiteral("arcpci_entrees.txt")).left(20), QByteArray("11111111111111110111"));
            QVERIFY(!fenetre.indicateur(QStringLiteral("PictureSecuPorte"))->isHidden());
            QVERIFY(!fenetre.capteurTrappe(8)->isHidden());
            QVERIFY(fenetre.capteurTrappe(1)->isHidden());
            QCOMPARE(fenetre.Tcpt()->text(), QStringLiteral("36"));
            // CmdSynchro copies the encoder value into the second counter field.
            cliquer(fenetre.bouton(QStringLiteral("CmdSynchro")));
            QCOMPARE(fenetre.TcptCP1()->text(), QStringLiteral("36"));
            console.entrees({ 30 });
        });
        console.horloge.programmer(150, [&] { console.entrees({}); });
        console.horloge.programmer(200, [&] {
            QCOMPARE(fenetre.TcptCP1()->text(), QStringLiteral("1"));
            console.entrees({ 30 });
        });
        console.horloge.programmer(250, [&] { console.entrees({}); });
        console.horloge.programmer(300, [&] {
            QCOMPARE(fenetre.compteurImpulsions(), 2);
            // razcpt brings the displayed count back to 0.
            cliquer(fenetre.bouton(QStringLiteral("razcpt")));
            QCOMPARE(fenetre.TcptCP1()->text(), QStringLiteral("0"));
        });
        // Closing is what ends executer; without it the test would never return.
        console.horloge.programmer(350, [&] { fenetre.close(); });
        fenetre.executer();
    }

    void carteEnEchec_data()
    {
        QTest::addColumn<QString>("simulateurIni");
        QTest::addColumn<QString>("statut");
        QTest::newRow("init") << QStringLiteral("[Echecs]\nPciIB40_Init=7\n") << QStringLiteral("7");
        QTest::newRow("groupe") << QStringLiteral("[Echecs]\nPciIB40_DigGroupWrite=9\n") << QStringLiteral("9");
        QTest::newRow("activation") << QStringLiteral("[Echecs]\nPciIB40_OutputsEnable=4\n") << QStringLiteral("4");
    }

    // The status box keeps the code; no polling; the buttons still work.
    void carteEnEchec()
    {
        QFETCH(QString, simulateurIni);
        QFETCH(QString, statut);
        Console console(5, simulateurIni);
        debesGestX fenetre(console.station);
        jouer(console, fenetre, [&] {
            // The failing call's code stays in the status box and polling never starts, yet a
            // hatch button still lights its indicator.
            QCOMPARE(fenetre.Text1()->text(), statut);
            QVERIFY(!fenetre.lectureActive());
            cliquer(fenetre.CmDP(1));
            QVERIFY(!fenetre.indicateurTrappe(1)->isHidden());
        });
    }

    void bibliothequeAbsente()
    {
        Console console;
        // The library is removed after Console installed it, so the console must cope with no card
        // at all.
        QFile::remove(console.dossier.chemin(QStringLiteral("libarcpci.so")));
        debesGestX fenetre(console.station);
        int activites = 0;
        // Counts the activite signal: both presses below still emit it without a card, giving 2.
        connect(&fenetre, &debesGestX::activite, this, [&] { ++activites; });
        jouer(console, fenetre, [&] {
            QCOMPARE(fenetre.Text1()->text(), QString::number(CarteArcPci::ErreurBibliotheque));
            cliquer(fenetre.CmDP(1));
            cliquer(fenetre.bouton(QStringLiteral("arpr")));
        });
        QCOMPARE(activites, 2);
        const auto erreurs = console.dossier.erreursJournal();
        // Only the failed PciIB40_Init is logged; the presses that follow add no error lines.
        QCOMPARE(erreurs.size(), 1);
        QCOMPARE(erreurs[0][1], QStringLiteral("PciIB40_Init"));
    }
};

// Creates the application and runs each private slot, with data rows where a _data slot exists;
// the moc include is needed because the class is declared in this .cpp.
QTEST_MAIN(TestDebesGestX)
#include "tst_debesgestx.moc"
