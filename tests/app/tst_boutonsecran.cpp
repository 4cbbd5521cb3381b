#include "support/Capture.h"
#include "support/DossierStation.h"

#include "app/CommandesStation.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "cycle/BoucleService.h"
#include "cycle/Clavier.h"
#include "distribution/DelaiBoutonsEcran.h"

#include <QPushButton>
#include <QTest>

namespace {

// The main form of a touch-screen station with its on-screen OK and
// Annuler buttons, on the virtual clock; the badge polling is stopped while
// they wait, as the prompt that shows them does.
struct Banc
{
    DossierStation dossier;
    HorlogeVirtuelle horloge { QDateTime(QDate(2026, 3, 2), QTime(8, 0)) };
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station { dossier.dossier(), horloge, afficheur };
    Clavier clavier { station };
    std::unique_ptr<FrmPrincipal> fenetre;
    std::unique_ptr<BoucleService> boucle;
    std::unique_ptr<CommandesStation> commandes;

    Banc()
    {
        station.parametres.EcranTactile = true;
        station.catalogue.ChargerMessages(QStringLiteral("FR"));
        station.catalogue.setMessageAttente(QStringLiteral("PASSEZ VOTRE BADGE !"));
        afficheur.ajouterSortie(&ecran);
        fenetre = std::make_unique<FrmPrincipal>(station, clavier);
        fenetre->show();
        boucle = std::make_unique<BoucleService>(station, BoucleService::Services {});
        commandes = std::make_unique<CommandesStation>(*boucle, *fenetre);
        commandes->brancherBoutonsEcran(station, *fenetre);
        commandes->arreterLectureBadge();
        commandes->afficherBoutonsEcran(true);
    }

    bool boutonsVisibles() const { return fenetre->CmdOK()->isVisible() && fenetre->CmdAnnuler()->isVisible(); }
};

} // namespace

class TestBoutonsEcran : public QObject
{
    Q_OBJECT

private slots:
    void bouton_data()
    {
        QTest::addColumn<QString>("bouton");
        QTest::addColumn<QString>("saisie");
        QTest::newRow("OK") << QStringLiteral("CmdOK") << QStringLiteral("OK");
        QTest::newRow("Annuler") << QStringLiteral("CmdAnnuler") << QStringLiteral("ANN");
    }

    // Either button answers as the keypad key, hides both and stops the
    // time-out: 30 seconds later nothing more happens.
    void bouton()
    {
        QFETCH(QString, bouton);
        QFETCH(QString, saisie);
        Banc banc;
        QVERIFY(banc.boutonsVisibles());
        QCOMPARE(banc.fenetre->CmdAnnuler()->text(), QStringLiteral("Annuler"));
        QVERIFY(banc.commandes->TimerOuvrirMemePorteTactile()->actif());
        banc.station.cycle.SaisieClavier = QStringLiteral("12");
        banc.horloge.avancer(3000);
        capturerSiDemande(*banc.fenetre, QStringLiteral("principal-boutons-ecran"));
        QTest::mouseClick(banc.fenetre->findChild<QPushButton*>(bouton), Qt::LeftButton);
        QCOMPARE(banc.station.cycle.SaisieClavier, saisie);
        QVERIFY(!banc.boutonsVisibles());
        QVERIFY(!banc.commandes->TimerOuvrirMemePorteTactile()->actif());
        banc.ecran.vider();
        banc.horloge.avancer(40000);
        QVERIFY(banc.ecran.messages().isEmpty());
        QVERIFY(!banc.boucle->TimerLectureCarte()->isActive());
    }

    // 200 ticks of 150 ms without a press: the idle screen, the buttons
    // hidden and the badge polling back.
    void delai()
    {
        Banc banc;
        banc.horloge.avancer(29 * 1000 + 850);
        QVERIFY(banc.boutonsVisibles());
        QVERIFY(!banc.boucle->TimerLectureCarte()->isActive());
        banc.horloge.avancer(150);
        QVERIFY(!banc.boutonsVisibles());
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("PASSEZ VOTRE BADGE !"), QStringLiteral("      08:00:30")));
        QVERIFY(banc.boucle->TimerLectureCarte()->isActive());
        QVERIFY(!banc.commandes->TimerOuvrirMemePorteTactile()->actif());
        // Shown again, the buttons get their whole 30 seconds.
        banc.commandes->arreterLectureBadge();
        banc.commandes->afficherBoutonsEcran(true);
        banc.horloge.avancer(29 * 1000);
        QVERIFY(banc.boutonsVisibles());
    }
};

QTEST_MAIN(TestBoutonsEcran)
#include "tst_boutonsecran.moc"
