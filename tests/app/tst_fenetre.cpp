/*
 * Tests FrmPrincipal, the station's main window: its message and status labels, the touch and
 * keyboard layouts, the logo, and keys routed to Clavier. Banc builds a station with its screen,
 * stop handler, keyboard and actions in dependency order, then creates the window and links it to
 * the actions. The F key goes through ArretStation, which rewrites RUNAUTO.INI and reports its
 * exit code to Banc. The T key reaches a CycleVente spy. Other cases check scaling with the window
 * size and the status, lamp and network indicators.
 */
#include "support/Capture.h"
#include "support/DossierStation.h"

#include "app/ActionsStation.h"
#include "app/FrmPrincipal.h"
#include "app/PanneauClavier.h"
#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "cycle/CycleVente.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Records the flag of each SelectionProduit call and runs no distribution.
class CycleVenteEspion : public CycleVente
{
public:
    void SelectionProduit(bool distributionService) override { appels.append(distributionService); }
    void SuiteDistribution() override {}

    QList<bool> appels;
};

// A station with its main window, as the application assembles it, on the
// virtual clock at 08:00:00.
struct Banc
{
    // Members are built in declaration order: the station needs the folder, clock and display; the
    // stop handler needs the station and the screen. The stop handler's lambda collects exit codes
    // instead of ending the process.
    DossierStation dossier;
    HorlogeVirtuelle horloge { QDateTime(QDate(2026, 3, 2), QTime(8, 0)) };
    Afficheur afficheur;
    Station station { dossier.dossier(), horloge, afficheur };
    Ecran ecran { station.journal() };
    QList<int> fins;
    ArretStation arret { station, ecran, [this](int code) { fins.append(code); } };
    Clavier clavier { station };
    ActionsStation actions { station, arret };
    std::unique_ptr<FrmPrincipal> fenetre;

    explicit Banc(const Parametres& parametres = {})
    {
        // The parameters and the French messages are in place before the window is built, and the
        // catalogue text is what several tests compare against.
        station.parametres = parametres;
        station.catalogue.ChargerMessages(QStringLiteral("FR"));
        clavier.setActions(&actions);
        fenetre = std::make_unique<FrmPrincipal>(station, clavier);
        actions.setFenetre(fenetre.get());
    }

    // Finds the label by its object name.
    QLabel* label(const char* nom) const { return fenetre->findChild<QLabel*>(QLatin1String(nom)); }
    QString texte(const char* nom) const { return label(nom)->text(); }
};

} // namespace

class TestFenetre : public QObject
{
    Q_OBJECT

private slots:
    void titre()
    {
        Banc banc;
        QCOMPARE(banc.fenetre->windowTitle(), QStringLiteral("Vovizude VER"));
    }

    void afficheLesDeuxLignesEtVideLaLigneDeDiagnostic()
    {
        Banc banc;
        // The diagnostic line is filled first so that the test can see a displayed message clear
        // it.
        banc.label("LabelDebug")->setText(QStringLiteral("trace"));
        banc.station.AffichezMessage(false, QStringLiteral("CODE ARTICLE ?      "), QStringLiteral("12"));
        QCOMPARE(banc.texte("Label1"), QStringLiteral("CODE ARTICLE ?      "));
        QCOMPARE(banc.texte("Label2"), QStringLiteral("12"));
        QVERIFY(banc.texte("LabelDebug").isEmpty());
    }

    void reprendLeMessageAfficheAvantSaCreation()
    {
        DossierStation dossier;
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        Clavier clavier(station);
        // The station keeps the last message, and a window created afterwards must show it.
        station.AffichezMessage(true, QStringLiteral("Initialisation "), QStringLiteral("en cours... "));
        FrmPrincipal fenetre(station, clavier);
        QCOMPARE(fenetre.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Initialisation "));
        QCOMPARE(fenetre.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("en cours... "));
    }

    void plusDeMessageApresFermeture()
    {
        Banc banc;
        // Once the window is destroyed, a message must still reach the Afficheur without touching
        // the window.
        banc.fenetre.reset();
        // The window is gone: the display must not reach it any more.
        banc.station.AffichezMessage(true, QStringLiteral("A"), QStringLiteral("B"));
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("A"));
    }

    void lignesDeStatut_data()
    {
        QTest::addColumn<int>("numeroMachine");
        QTest::addColumn<int>("nbMachine");
        QTest::addColumn<bool>("tactile");
        QTest::addColumn<bool>("versionVisible");
        QTest::addColumn<bool>("machineVisible");

        // Without touch the version line is always shown. The machine line is hidden only for
        // machine 1 of 1, so "2 de 1" still shows it. Touch hides both lines.
        QTest::newRow("une seule machine") << 1 << 1 << false << true << false;
        QTest::newRow("machine 2 de 2") << 2 << 2 << false << true << true;
        QTest::newRow("machine 1 de 3") << 1 << 3 << false << true << true;
        QTest::newRow("machine 2 seule") << 2 << 1 << false << true << true;
        QTest::newRow("écran tactile") << 2 << 2 << true << false << false;
    }

    void lignesDeStatut()
    {
        QFETCH(int, numeroMachine);
        QFETCH(int, nbMachine);
        QFETCH(bool, tactile);
        Parametres parametres;
        parametres.NumeroMachine = numeroMachine;
        parametres.NbMachine = nbMachine;
        parametres.EcranTactile = tactile;
        Banc banc(parametres);
        banc.fenetre->show();

        QCOMPARE(banc.texte("Label4_0"), QStringLiteral("Version: " VOVIZUDE_VERSION "  - Base: 011"));
        QCOMPARE(banc.texte("Label4_1"), QStringLiteral("Machine No: %1 - Nbre Machine: %2").arg(numeroMachine).arg(nbMachine));
        QTEST(banc.label("Label4_0")->isVisible(), "versionVisible");
        QTEST(banc.label("Label4_1")->isVisible(), "machineVisible");
        QCOMPARE(banc.label("Label3")->isVisible(), !tactile);
        // Only the touch layout shows the on-screen keypad.
        QCOMPARE(banc.fenetre->panneauClavier()->isVisible(), tactile);
    }

    void disposition_data()
    {
        QTest::addColumn<bool>("tactile");
        QTest::newRow("clavier") << false;
        QTest::newRow("tactile") << true;
    }

    void disposition()
    {
        QFETCH(bool, tactile);
        Parametres parametres;
        parametres.EcranTactile = tactile;
        Banc banc(parametres);
        // isVisibleTo is used because the window is shown only at the end of the test.
        banc.station.AffichezMessage(true, QStringLiteral("INITIALISATION BADGE"), QStringLiteral("Tapez votre code !"));
        // The message reaches both pairs of lines; only one pair is on screen.
        QCOMPARE(banc.texte("Label5"), QStringLiteral("INITIALISATION BADGE"));
        QCOMPARE(banc.texte("Label6"), QStringLiteral("Tapez votre code !"));
        QCOMPARE(banc.texte("Label1"), QStringLiteral("INITIALISATION BADGE"));
        QCOMPARE(banc.label("Label5")->isVisibleTo(banc.fenetre.get()), tactile);
        QCOMPARE(banc.label("Label1")->isVisibleTo(banc.fenetre.get()), !tactile);
        PanneauClavier* clavier = banc.fenetre->panneauClavier();
        QCOMPARE(clavier->isVisibleTo(banc.fenetre.get()), tactile);
        // Twelve keys: ten digits, plus OK and ANN at indexes 10 and 11.
        QCOMPARE(clavier->findChildren<QPushButton*>().size(), 12);
        // The keys answer only while a dialog takes them.
        QVERIFY(!clavier->isEnabled());
        banc.fenetre->activerClavierEcran(true);
        QVERIFY(clavier->isEnabled());
        banc.fenetre->show();
        // Saves a screenshot only when one is requested.
        capturerSiDemande(*banc.fenetre, tactile ? QStringLiteral("disposition-tactile") : QStringLiteral("disposition-clavier"));
    }

    void logo_data()
    {
        QTest::addColumn<bool>("tactile");
        QTest::addColumn<bool>("fichier");
        QTest::addColumn<bool>("visible");
        QTest::newRow("tactile avec logo") << true << true << true;
        QTest::newRow("tactile sans logo") << true << false << false;
        // The keyboard layout hides the logo even when the file is present.
        QTest::newRow("clavier avec logo") << false << true << false;
    }

    void logo()
    {
        QFETCH(bool, tactile);
        QFETCH(bool, fichier);
        QFETCH(bool, visible);
        Parametres parametres;
        parametres.EcranTactile = tactile;
        DossierStation dossier;
        if (fichier) {
            QImage image(120, 60, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            // Found whatever the case of its name.
            QVERIFY(image.save(dossier.chemin(QStringLiteral("LOGO.JPG")), "JPG"));
        }
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres = parametres;
        Clavier clavier(station);
        FrmPrincipal fenetre(station, clavier);
        // The logo is checked at a 1024 x 768 window size.
        fenetre.resize(1024, 768);
        QLabel* picture1 = fenetre.findChild<QLabel*>(QStringLiteral("Picture1"));
        QVERIFY(picture1);
        QCOMPARE(picture1->isVisibleTo(&fenetre), visible);
        if (visible)
            QVERIFY(!picture1->pixmap().isNull());
    }

    void lesTouchesDeLaFenetreVontAuClavier()
    {
        Banc banc;
        banc.station.cycle.DialogueEnCours = true;
        // Keys 0, 0, 7 leave "07" as the typed digits, echoed on Label1. Return then sets
        // SaisieClavier to "OK" without clearing the digits.
        QTest::keyClicks(banc.fenetre.get(), QStringLiteral("007"));
        QCOMPARE(banc.station.cycle.SaisieChiffres, QStringLiteral("07"));
        QCOMPARE(banc.texte("Label1"), QStringLiteral("07"));
        QTest::keyClick(banc.fenetre.get(), Qt::Key_Return);
        QCOMPARE(banc.station.cycle.SaisieClavier, QStringLiteral("OK"));
        QCOMPARE(banc.station.cycle.SaisieChiffres, QStringLiteral("07"));
    }

    void lesTouchesALEcranVontAuClavier()
    {
        Banc banc;
        banc.station.cycle.DialogueEnCours = true;
        // As a dialog that takes keys does.
        banc.fenetre->activerClavierEcran(true);
        const auto touche = [&](int index) {
            return banc.fenetre->findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(index));
        };
        QCOMPARE(touche(10)->text(), QStringLiteral("OK"));
        QCOMPARE(touche(11)->text(), QStringLiteral("ANN"));
        // Digit keys are indexed by their digit, so index 4 then index 2 gives "42". ANN replaces
        // the echo but keeps the digits.
        touche(4)->click();
        touche(2)->click();
        QCOMPARE(banc.texte("Label1"), QStringLiteral("42"));
        touche(11)->click();
        QCOMPARE(banc.station.cycle.SaisieClavier, QStringLiteral("ANN"));
        QCOMPARE(banc.station.cycle.SaisieChiffres, QStringLiteral("42"));
        QCOMPARE(banc.texte("Label1"), QStringLiteral("ANN"));
    }

    void toucheFArreteLaStation()
    {
        Banc banc;
        QVERIFY(banc.dossier.ecrireTexte(QStringLiteral("RUNAUTO.INI"),
            QStringLiteral("[Application]\nRunning=OUI\nDernier=2026-03-01\n[Autre]\nCle=1\n")));
        // Shift+F must request the end with code 0. It sets only Running to NON: Dernier and the
        // other section stay as written, and the display shows the out-of-service message.
        QTest::keyClick(banc.fenetre.get(), Qt::Key_F, Qt::ShiftModifier);

        QCOMPARE(banc.fins, QList<int> { 0 });
        const QString runAuto = banc.dossier.chemin(QStringLiteral("RUNAUTO.INI"));
        QCOMPARE(FnVeradav::LireIniString(runAuto, QStringLiteral("Application"), QStringLiteral("Running"), QString()),
            QStringLiteral("NON"));
        QCOMPARE(FnVeradav::LireIniString(runAuto, QStringLiteral("Application"), QStringLiteral("Dernier"), QString()),
            QStringLiteral("2026-03-01"));
        QCOMPARE(FnVeradav::LireIniString(runAuto, QStringLiteral("Autre"), QStringLiteral("Cle"), QString()),
            QStringLiteral("1"));
        QCOMPARE(banc.texte("Label1"), banc.station.catalogue.message(Catalogue::HorsService));
        QVERIFY(banc.texte("Label1").startsWith(QLatin1String("HORS SERVICE")));
    }

    void toucheFCreeRunAutoAbsent()
    {
        Banc banc;
        // A lower-case f also stops the station, and creates RUNAUTO.INI when it is absent.
        QTest::keyClick(banc.fenetre.get(), 'f');
        QCOMPARE(banc.fins, QList<int> { 0 });
        QCOMPARE(FnVeradav::LireIniString(banc.dossier.chemin(QStringLiteral("RUNAUTO.INI")), QStringLiteral("Application"),
                     QStringLiteral("Running"), QString()),
            QStringLiteral("NON"));
    }

    void toucheFSansMessageDepuisLeChampCache()
    {
        Banc banc;
        banc.station.AffichezMessage(true, QStringLiteral("AVANT"), QString());
        // F coming from the hidden Text1 field stops the station but leaves the display unchanged.
        banc.clavier.touchePressee(QStringLiteral("F"), Qt::Key_F, Clavier::Source::Text1);
        QCOMPARE(banc.fins, QList<int> { 0 });
        QCOMPARE(banc.texte("Label1"), QStringLiteral("AVANT"));
    }

    void toucheTDistributionDeService_data()
    {
        QTest::addColumn<TypeLecteur>("typeLecteur");
        QTest::addColumn<bool>("panneauActif");
        // After T, the panel is disabled for a serial reader and stays enabled when the staff
        // number is typed.
        QTest::newRow("lecteur série") << TypeLecteur::Serie << false;
        QTest::newRow("saisie du matricule") << TypeLecteur::SaisieMatricule << true;
    }

    // Closing the window asks for the orderly end instead of closing it.
    void fermerLaFenetreDemandeLArret()
    {
        Banc banc;
        banc.fenetre->show();
        int demandes = 0;
        QObject::connect(banc.fenetre.get(), &FrmPrincipal::fermetureDemandee, [&] { ++demandes; });

        // close() returns false because the close event is refused: the signal fires once and the
        // window stays visible.
        QVERIFY(!banc.fenetre->close());

        QCOMPARE(demandes, 1);
        QVERIFY(banc.fenetre->isVisible());
    }

    void toucheTDistributionDeService()
    {
        QFETCH(TypeLecteur, typeLecteur);
        Parametres parametres;
        parametres.TypeLecteurBadge = typeLecteur;
        parametres.TOUS = 83;
        Banc banc(parametres);
        CycleVenteEspion cycleVente;
        banc.actions.setCycleVente(&cycleVente);
        banc.station.UtilisateurCourant.Quota = 5;
        // Enabled, as the first activation leaves it for typed staff numbers.
        banc.fenetre->activerClavierEcran(true);

        // T must call SelectionProduit(true) once, leave the quota at 5 and leave no processing
        // flagged.
        QTest::keyClick(banc.fenetre.get(), Qt::Key_T, Qt::ShiftModifier);

        QCOMPARE(cycleVente.appels, QList<bool> { true });
        QCOMPARE(banc.station.UtilisateurCourant.Quota, 5);
        QTEST(banc.fenetre->panneauClavier()->isEnabled(), "panneauActif");
        QVERIFY(!banc.station.cycle.TraitementEnCours);
    }

    void miseALEchelleDeLEcran()
    {
        Banc banc;
        banc.fenetre->show();
        // The font size follows the window size: at 1600 x 1200 it must be exactly twice the size
        // at the starting width.
        const int taille800 = banc.label("Label1")->font().pixelSize();
        banc.fenetre->resize(1600, 1200);
        QCoreApplication::processEvents();
        QCOMPARE(banc.label("Label1")->font().pixelSize(), 2 * taille800);
        // The 21 characters of the longest first line fit on the panel.
        const QLabel* ligne = banc.label("Label1");
        QVERIFY(QFontMetrics(ligne->font()).horizontalAdvance(QString(21, QLatin1Char('W'))) <= ligne->contentsRect().width());
    }

    void statutEtLampeParLaStation()
    {
        Banc banc;
        banc.fenetre->show();
        // Index 1 sets and shows Label4_1. Index 2 is past the two status labels and is ignored,
        // so Label4_0 keeps its version text.
        banc.fenetre->afficherStatut(1, QStringLiteral("Machine No: 3 - Nbre Machine: 4"));
        QVERIFY(banc.label("Label4_1")->isVisible());
        QCOMPARE(banc.texte("Label4_1"), QStringLiteral("Machine No: 3 - Nbre Machine: 4"));
        banc.fenetre->afficherStatut(2, QStringLiteral("hors tableau"));
        QCOMPARE(banc.texte("Label4_0"), QStringLiteral("Version: " VOVIZUDE_VERSION "  - Base: 011"));

        // The lamp is shown through the "allume" property, which starts at false.
        QCOMPARE(banc.label("Label3")->property("allume"), QVariant(false));
        banc.fenetre->allumerLampe();
        QCOMPARE(banc.label("Label3")->property("allume"), QVariant(true));
    }

    void voyantReseau()
    {
        Banc banc;
        // The "connecte" property is unset until the first report, which makes three states:
        // unknown, disconnected and connected.
        QVERIFY(!banc.label("Reseau")->property("connecte").isValid());
        banc.fenetre->afficherEtatReseau(false);
        QCOMPARE(banc.label("Reseau")->property("connecte"), QVariant(false));
        banc.fenetre->afficherEtatReseau(true);
        QCOMPARE(banc.label("Reseau")->property("connecte"), QVariant(true));
    }
};

QTEST_MAIN(TestFenetre)
#include "tst_fenetre.moc"
