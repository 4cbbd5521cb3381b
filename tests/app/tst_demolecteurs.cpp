#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"
#include "demo/PanneauSimulateur.h"
#include "demo/PreparationDemo.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The demo station as its program assembles it for one reader kind, on the
// system clock, with the simulator panel driving the demo's reader.
struct StationDemo
{
    explicit StationDemo(TypeLecteur type)
        : dossier(racine.filePath(QStringLiteral("demo")))
        , lecteur(type)
    {
    }

    bool demarrer(QString& raison)
    {
        if (!DonneesDemo::creerDossier(dossier, &raison)
            || !PreparationDemo::preparer(dossier, qEnvironmentVariable("VOVIZUDE_BIN"), lecteur, raison))
            return false;
        afficheur.ajouterSortie(&ecran);
        station = std::make_unique<Station>(dossier, horloge, afficheur);
        station->parametres = LecteurParametres::lire(station->cheminIni(), &station->journal());
        bureau = std::make_unique<Ecran>(station->journal());
        arret = std::make_unique<ArretStation>(*station, *bureau, [](int) {});
        clavier = std::make_unique<Clavier>(*station);
        actions = std::make_unique<ActionsStation>(*station, *arret);
        clavier->setActions(actions.get());
        fenetre = std::make_unique<FrmPrincipal>(*station, *clavier);
        fenetre->setPleinEcran(false);
        actions->setFenetre(fenetre.get());
        panneau = std::make_unique<PanneauSimulateur>(station->dossier(), lecteur, PreparationDemo::badges(lecteur.type()));
        assemblage = std::make_unique<AssemblageStation>(*station, *fenetre, *arret, *actions, *bureau);
        if (assemblage->demarrer() != Demarrage::Issue::EnService) {
            raison = QStringLiteral("out of order: ") + afficheur.ligne1() + QLatin1Char('|') + afficheur.ligne2();
            return false;
        }
        return PreparationDemo::attribuerBadges(*station, lecteur.type());
    }

    bool cliquer(const QString& debut) const
    {
        for (QPushButton* bouton : panneau->findChildren<QPushButton*>()) {
            if (bouton->text().startsWith(debut)) {
                bouton->click();
                return true;
            }
        }
        return false;
    }

    // Acts from a timer while the service tick waits in its nested loops,
    // as a person at the cabinet would.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        auto* minuterie = new QTimer(fenetre.get());
        minuterie->setInterval(50);
        QObject::connect(minuterie, &QTimer::timeout, minuterie, [minuterie, condition, action] {
            if (!condition())
                return;
            minuterie->stop();
            minuterie->deleteLater();
            action();
        });
        minuterie->start();
    }

    bool auRepos() const
    {
        return afficheur.ligne1() == station->catalogue.MessageAttente() && !station->cycle.DialogueEnCours;
    }

    QTemporaryDir racine;
    QString dossier;
    LecteurDemo lecteur;
    HorlogeSysteme horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    std::unique_ptr<Station> station;
    std::unique_ptr<Ecran> bureau;
    std::unique_ptr<ArretStation> arret;
    std::unique_ptr<Clavier> clavier;
    std::unique_ptr<ActionsStation> actions;
    std::unique_ptr<FrmPrincipal> fenetre;
    std::unique_ptr<PanneauSimulateur> panneau;
    std::unique_ptr<AssemblageStation> assemblage;
};

} // namespace

class TestDemoLecteurs : public QObject
{
    Q_OBJECT

private slots:
    void employeIdentifie_data()
    {
        QTest::addColumn<TypeLecteur>("type");
        QTest::addColumn<QString>("retrait");
        QTest::newRow("lecteur de clés") << TypeLecteur::Cle << QStringLiteral("Retirer la clé");
        QTest::newRow("lecteur de cartes motorisé") << TypeLecteur::CarteMotorisee << QStringLiteral("Reprendre la carte");
    }

    void employeIdentifie()
    {
        QFETCH(TypeLecteur, type);
        QFETCH(QString, retrait);
        StationDemo demo(type);
        QString raison;
        QVERIFY2(demo.demarrer(raison), qPrintable(raison));
        QCOMPARE(demo.station->parametres.TypeLecteurBadge, type);
        const Catalogue& messages = demo.station->catalogue;

        // The card reader keeps its card until it is taken back.
        if (type == TypeLecteur::CarteMotorisee)
            demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::RetirezVotreCarte)); }, [&] { demo.cliquer(retrait); });
        // At the article prompt the employee goes away (Escape), then takes the badge back.
        bool invite = false;
        demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2)); }, [&] {
            invite = true;
            QTimer::singleShot(300, demo.fenetre.get(), [&] { demo.clavier->toucheRelachee(Qt::Key_Escape); });
        });
        QVERIFY(demo.cliquer(QStringLiteral("Employé connu")));
        QVERIFY(QTest::qWaitFor([&] { return invite; }, 30000));
        QCOMPARE(demo.station->UtilisateurCourant.MatriculeSalarie, QStringLiteral("20001"));
        QCOMPARE(demo.station->cycle.DernierBadge, PreparationDemo::badges(type).value(0).second);
        QVERIFY(demo.cliquer(retrait));
        QVERIFY(QTest::qWaitFor([&] { return demo.auRepos(); }, 30000));
    }
};

QTEST_MAIN(TestDemoLecteurs)
#include "tst_demolecteurs.moc"
