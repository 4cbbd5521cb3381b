#include "support/Capture.h"

#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "app/FrmPrincipal.h"
#include "demo/LecteurDemo.h"
#include "demo/PreparationDemo.h"
#include "demo/PresentateurBadges.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "distribution/FrmTactileHO.h"
#include "maintenance/FrmMaintenance.h"
#include "tools/FenNumPanne.h"
#include "tools/debesGestX.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The touch-screen demo station as its program assembles it, on the system
// clock: a badge through the simulator panel's pseudo-terminal, the article
// picked in the product list, the delivery recorded; the maintenance badge
// opens the maintenance window, where a column is validated and the two
// service tools open and close.
class TestStationTactile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_racine;
    QString m_dossier;
    std::unique_ptr<LecteurDemo> m_lecteur;
    PresentateurBadges* m_presentateur = nullptr;
    std::unique_ptr<HorlogeSysteme> m_horloge;
    std::unique_ptr<Afficheur> m_afficheur;
    EnregistreurAffichage m_ecran;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<Ecran> m_bureau;
    QList<int> m_fins;
    std::unique_ptr<ArretStation> m_arret;
    std::unique_ptr<Clavier> m_clavier;
    std::unique_ptr<ActionsStation> m_actions;
    std::unique_ptr<FrmPrincipal> m_fenetre;
    std::unique_ptr<AssemblageStation> m_assemblage;

    bool attendreRepos()
    {
        return QTest::qWaitFor([&] { return m_afficheur->ligne1() == m_station->catalogue.MessageAttente() && !liste(); }, 60000);
    }

    QString vus() const
    {
        QStringList lignes;
        for (const auto& message : m_ecran.messages())
            lignes << message.first + QLatin1Char('|') + message.second;
        return lignes.join(QLatin1Char('\n'));
    }

    template<typename Fenetre>
    Fenetre* ouverte() const
    {
        Fenetre* fenetre = m_fenetre->findChild<Fenetre*>();
        return fenetre && fenetre->isVisible() ? fenetre : nullptr;
    }

    FrmTactileHO* liste() const
    {
        FrmTactileHO* formulaire = m_fenetre->findChild<FrmTactileHO*>();
        return formulaire && formulaire->isVisible() ? formulaire : nullptr;
    }

    // The list runs inside the service tick, in a nested event loop: the
    // test acts on it from a timer, as a person at the screen would.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        auto* minuterie = new QTimer(this);
        minuterie->setInterval(50);
        connect(minuterie, &QTimer::timeout, this, [minuterie, condition, action] {
            if (!condition())
                return;
            minuterie->stop();
            minuterie->deleteLater();
            action();
        });
        minuterie->start();
    }

    QVariant valeur(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery requete = m_station->base()->executer(sql, valeurs);
        return requete.next() ? requete.value(0) : QVariant();
    }

private slots:
    void initTestCase()
    {
        m_dossier = m_racine.filePath(QStringLiteral("demo"));
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(m_dossier, &raison), qPrintable(raison));
        m_lecteur = std::make_unique<LecteurDemo>(TypeLecteur::Serie);
        m_presentateur = m_lecteur->presentateur();
        QVERIFY2(PreparationDemo::preparer(m_dossier, qEnvironmentVariable("VOVIZUDE_BIN"), *m_lecteur, raison, true),
            qPrintable(raison));

        m_horloge = std::make_unique<HorlogeSysteme>();
        m_afficheur = std::make_unique<Afficheur>();
        m_afficheur->ajouterSortie(&m_ecran);
        m_station = std::make_unique<Station>(m_dossier, *m_horloge, *m_afficheur);
        m_station->parametres = LecteurParametres::lire(m_station->cheminIni(), &m_station->journal());
        QVERIFY(m_station->parametres.EcranTactile);
        QVERIFY(m_station->parametres.ListeProduitDefilante);
        m_bureau = std::make_unique<Ecran>(m_station->journal());
        m_arret = std::make_unique<ArretStation>(*m_station, *m_bureau, [this](int code) { m_fins.append(code); });
        m_clavier = std::make_unique<Clavier>(*m_station);
        m_actions = std::make_unique<ActionsStation>(*m_station, *m_arret);
        m_clavier->setActions(m_actions.get());
        m_fenetre = std::make_unique<FrmPrincipal>(*m_station, *m_clavier);
        m_fenetre->setPleinEcran(false);
        m_actions->setFenetre(m_fenetre.get());
        m_assemblage = std::make_unique<AssemblageStation>(*m_station, *m_fenetre, *m_arret, *m_actions, *m_bureau);

        QCOMPARE(m_assemblage->demarrer(), Demarrage::Issue::EnService);
        QVERIFY(!m_station->MachineEnPanne);
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
        capturerSiDemande(*m_fenetre, QStringLiteral("principal-tactile"));
    }

    void badgeListeChoixLivraison()
    {
        const qint64 ventes = valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toLongLong();
        QString choisi;
        qint64 charges = -1;
        bool imageVue = false;
        // An article without size (gloves and shoes are checked against
        // the employee's sizes), looked for page by page.
        std::function<void()> choisir = [&] {
            FrmTactileHO& formulaire = *liste();
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k) {
                const QString designation = formulaire.designation(k)->text();
                if (designation.isEmpty() || designation.startsWith(QLatin1String("Gant")) || designation.startsWith(QLatin1String("Chaussures")))
                    continue;
                capturerSiDemande(formulaire, QStringLiteral("liste-produits"));
                QVERIFY(!formulaire.vignette(k)->isHidden());
                choisi = designation;
                charges = valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 JOIN ArticleEnStock "
                                                "ON ArticleEnStock.Reference = EmplacementsMachine1.Reference WHERE Designation = ?"),
                    { choisi })
                              .toLongLong();
                QTest::mouseClick(formulaire.designation(k), Qt::LeftButton);
                QTimer::singleShot(300, this, [this] {
                    FrmTactileHO* ouvert = liste();
                    QVERIFY(ouvert && !ouvert->panneauDetail()->isHidden());
                    QVERIFY(!ouvert->grandeImage()->isHidden());
                    capturerSiDemande(*ouvert, QStringLiteral("liste-detail"));
                    QTest::mouseClick(ouvert->boutonOK(), Qt::LeftButton);
                });
                return;
            }
            QTest::mouseClick(formulaire.boutonSuivant(), Qt::LeftButton);
            QTimer::singleShot(300, this, choisir);
        };
        quand([&] { return liste() && !liste()->designation(1)->text().isEmpty(); }, choisir);
        quand([&] { return !m_fenetre->imageArticle()->isHidden(); }, [&] {
            imageVue = true;
            capturerSiDemande(*m_fenetre, QStringLiteral("principal-image-article"));
        });
        QVERIFY(m_presentateur->presenter(DonneesDemo::badge(1)));
        QVERIFY2(QTest::qWaitFor([&] { return valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toLongLong() == ventes + 1; }, 30000),
            qPrintable(vus()));
        QVERIFY(attendreRepos());
        QVERIFY(!choisi.isEmpty());
        QVERIFY(imageVue);
        QVERIFY(m_fenetre->imageArticle()->isHidden());
        QCOMPARE(valeur(QStringLiteral("SELECT Designation FROM DetailVente ORDER BY NumVente DESC LIMIT 1")).toString(), choisi);
        // Its slot was emptied.
        QCOMPARE(valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 JOIN ArticleEnStock "
                                       "ON ArticleEnStock.Reference = EmplacementsMachine1.Reference WHERE Designation = ?"),
                     { choisi })
                     .toLongLong(),
            charges - 1);
    }

    // Cabinet 1 of the demo is loaded by floor: in column 5, floor 1 is
    // made loaded and floor 2 empty beforehand; the window empties the
    // first and loads the second, each with its own floor's article.
    void badgeMaintenanceEcran()
    {
        constexpr int Colonne = 5;
        const qint64 article1 = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 1")).toLongLong();
        const qint64 article2 = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 2")).toLongLong();
        QVERIFY(article1 != 0 && article2 != 0);
        QVERIFY(m_station->base()->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = 1 AND Colonne = ? AND Etage = 1"),
            { article1, Colonne }).isActive());
        QVERIFY(m_station->base()->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = 1 AND Colonne = ? AND Etage = 2"),
            { Colonne }).isActive());
        const auto stock = [this](qint64 reference) {
            return valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toLongLong();
        };
        const auto slot = [this](int etage) {
            return valeur(QStringLiteral("SELECT Reference FROM EmplacementsMachine1 WHERE NoMachine = 1 AND Colonne = ? AND Etage = ?"),
                { Colonne, etage });
        };
        // One unit back for floor 1's article, one out for floor 2's.
        QHash<qint64, qint64> stocks { { article1, stock(article1) }, { article2, stock(article2) } };
        stocks[article1] += 1;
        stocks[article2] -= 1;

        bool valide = false;
        bool consoleVue = false;
        bool manuelVu = false;
        bool parcouru = false;
        quand([&] { return ouverte<FrmMaintenance>() != nullptr; }, [&] {
            FrmMaintenance& f = *ouverte<FrmMaintenance>();
            capturerSiDemande(f, QStringLiteral("maintenance-station"));
            QTest::mouseClick(f.Command2(), Qt::LeftButton);
            QTest::mouseClick(f.Command3(Colonne), Qt::LeftButton);
            QCOMPARE(f.tag(1), QStringLiteral("1"));
            QCOMPARE(f.tag(2), QStringLiteral("vide"));
            QTest::mouseClick(f.Command4(1), Qt::LeftButton);
            QTest::mouseClick(f.Command4(2), Qt::LeftButton);
            capturerSiDemande(f, QStringLiteral("maintenance-panneau-station"));
            QTest::mouseClick(f.Command6(), Qt::LeftButton);
            valide = f.messagePanneau()->text() == QStringLiteral("Opération effectuée ");
            QTest::mouseClick(f.Command5(), Qt::LeftButton);
            QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
            quand([&] { return ouverte<debesGestX>() != nullptr; }, [&] {
                debesGestX& console = *ouverte<debesGestX>();
                consoleVue = console.lectureActive();
                capturerSiDemande(console, QStringLiteral("console-station"));
                QTest::mouseClick(console.bouton(QStringLiteral("closePcib")), Qt::LeftButton);
            });
            QTest::mouseClick(f.Command8(), Qt::LeftButton);
            quand([&] { return ouverte<FenNumPanne>() && ouverte<FenNumPanne>()->List1()->count() > 0; }, [&] {
                FenNumPanne& manuel = *ouverte<FenNumPanne>();
                manuelVu = true;
                capturerSiDemande(manuel, QStringLiteral("manuel-station"));
                QTest::mouseClick(manuel.Command2(), Qt::LeftButton);
            });
            QTest::mouseClick(f.Command9(), Qt::LeftButton);
            parcouru = f.isVisible();
            QTest::mouseClick(f.Command7(), Qt::LeftButton);
        });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(QTest::qWaitFor([&] { return parcouru; }, 30000), qPrintable(vus()));
        QVERIFY(attendreRepos());
        QVERIFY(!ouverte<FrmMaintenance>());
        QVERIFY(valide);
        QVERIFY(consoleVue);
        QVERIFY(manuelVu);
        QVERIFY(slot(1).isNull());
        QCOMPARE(slot(2).toLongLong(), article2);
        for (auto it = stocks.cbegin(); it != stocks.cend(); ++it)
            QCOMPARE(stock(it.key()), it.value());
    }
};

QTEST_MAIN(TestStationTactile)
#include "tst_stationtactile.moc"
