#include "support/ServeurSmtp.h"

#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"
#include "demo/PreparationDemo.h"
#include "demo/PresentateurBadges.h"
#include "integration/Notifications.h"
#include "peripherals/EcranLCDSimule.h"

#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

// The demo station as its program assembles it, on the system clock, with
// the simulated cabinet; badges come in through the pseudo-terminal of the
// simulator panel.
class TestStationDemo : public QObject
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

    bool attendreMessage(const QString& ligne1, const QString& ligne2, int delaiMs = 15000)
    {
        return QTest::qWaitFor([&] { return m_ecran.aAffiche(ligne1, ligne2); }, delaiMs);
    }

    QString vus() const
    {
        QStringList lignes;
        for (const auto& message : m_ecran.messages())
            lignes << message.first + QLatin1Char('|') + message.second;
        return lignes.join(QLatin1Char('\n'));
    }

    bool attendreRepos()
    {
        return QTest::qWaitFor([&] { return m_afficheur->ligne1() == m_station->catalogue.MessageAttente() && !m_station->cycle.DialogueEnCours; }, 60000);
    }

    // Dialogs run inside the service tick, in nested event loops: the test
    // acts on them from a timer, as a person at the keypad would.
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

    QString valeur(const QString& sql, const QVariantList& valeurs) const
    {
        QSqlQuery requete = m_station->base()->executer(sql, valeurs);
        return requete.next() ? requete.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        m_dossier = m_racine.filePath(QStringLiteral("demo"));
        QString raison;
        QVERIFY2(DonneesDemo::creerDossier(m_dossier, &raison), qPrintable(raison));
        m_lecteur = std::make_unique<LecteurDemo>(TypeLecteur::Serie);
        m_presentateur = m_lecteur->presentateur();
        QVERIFY2(PreparationDemo::preparer(m_dossier, qEnvironmentVariable("VOVIZUDE_BIN"), *m_lecteur, raison), qPrintable(raison));

        m_horloge = std::make_unique<HorlogeSysteme>();
        m_afficheur = std::make_unique<Afficheur>();
        m_afficheur->ajouterSortie(&m_ecran);
        m_station = std::make_unique<Station>(m_dossier, *m_horloge, *m_afficheur);
        m_station->parametres = LecteurParametres::lire(m_station->cheminIni(), &m_station->journal());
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
        QVERIFY(m_ecran.aAffiche(QStringLiteral("Initialisation "), QStringLiteral("en cours... ")));
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
    }

    void employeSansAccesRefuse()
    {
        m_ecran.vider();
        QVERIFY(m_presentateur->presenter(DonneesDemo::badge(9)));
        QVERIFY(attendreMessage(DonneesDemo::badge(9), QString()));
        QVERIFY(attendreMessage(m_station->catalogue.message(Catalogue::PasDePermission), QString()));
        QVERIFY(attendreRepos());
    }

    // The keys of the dialog itself are played in virtual time by the
    // identification tests; here the new badge must open it.
    void nouveauBadgeOuvreLEnrolement()
    {
        m_ecran.vider();
        const QString badge = QStringLiteral("0400000042");
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY2(attendreMessage(m_station->catalogue.message(Catalogue::InitialisationBadge), m_station->catalogue.message(Catalogue::TapezVotreCode), 60000), qPrintable(vus()));
        QVERIFY(attendreRepos());
        QVERIFY(valeur(QStringLiteral("SELECT NoBadge FROM Utilisateurs WHERE NoBadge = ?"), { badge }).isEmpty());
    }

    void employeConnuIdentifie()
    {
        m_ecran.vider();
        const QString badge = DonneesDemo::badge(1);
        QString utilisateur;
        // Once identified, the article code is asked for; the employee leaves.
        quand([&] { return m_station->UtilisateurCourant.NoBadge == badge && m_station->cycle.DernierBadge == badge; }, [&] {
            utilisateur = m_station->UtilisateurCourant.MatriculeSalarie;
            QTimer::singleShot(500, this, [this] { m_clavier->toucheRelachee(Qt::Key_Escape); });
        });
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY(QTest::qWaitFor([&] { return !utilisateur.isEmpty(); }, 30000));
        QCOMPARE(utilisateur, QStringLiteral("20001"));
        QVERIFY(attendreRepos());
    }

    void badgeDeMaintenanceReconnu()
    {
        m_ecran.vider();
        const QString badge = QString::fromLatin1(DonneesDemo::BadgeMaintenance);
        // The maintenance menu opens; the technician leaves it.
        quand([&] { return m_afficheur->ligne1() == m_station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_clavier->toucheRelachee(Qt::Key_Escape); });
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY(attendreMessage(badge, QString()));
        QVERIFY(attendreMessage(m_station->catalogue.message(Catalogue::Touche7Remplir), m_station->catalogue.message(Catalogue::Touche9Vider)));
        QVERIFY(attendreRepos());
        // Not an unknown badge: the maintenance side takes it.
        QVERIFY(!m_ecran.aAffiche(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !")));
        QVERIFY(!m_ecran.aAffiche(m_station->catalogue.message(Catalogue::InitialisationBadge), m_station->catalogue.message(Catalogue::TapezVotreCode)));
    }

    // The main form's "Test Email" button sends the test mail with the
    // settings of the moment.
    void boutonTestEmail()
    {
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        QVERIFY(FnVeradav::EcrireIniString(m_station->cheminIni(), QStringLiteral("Email"), QStringLiteral("Port"),
            QString::number(serveur.port())));
        QVERIFY(FnVeradav::EcrireIniString(m_station->cheminIni(), QStringLiteral("Email"), QStringLiteral("SMTP"),
            QStringLiteral("127.0.0.1")));
        QTest::mouseClick(m_fenetre->boutonTestEmail(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return serveur.nombreMessages() == 1; }, 15000));
        QVERIFY(serveur.message(1).contains("Subject: DA EPI\r\n\r\nTest Email"));
        QCOMPARE(serveur.enveloppe(1).value(1), QStringLiteral("magasin@demo.invalid"));
        QVERIFY(QTest::qWaitFor([&] { return !m_assemblage->notifications().occupe(); }, 15000));
        QFile journal(m_station->chemin(QStringLiteral("Emaillog.txt")));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QVERIFY(journal.readAll().contains("Email accept\xe9 250"));
    }

    // The technician's badge, key 7 and OK: every empty slot the planograms
    // assign is loaded, and the warehouse gives exactly those units.
    void maintenanceRemplitLesArmoires()
    {
        const int vides = valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NULL"), {}).toInt();
        const int stock = valeur(QStringLiteral("SELECT SUM(QteEnStock) FROM ArticleEnStock"), {}).toInt();
        QVERIFY(vides > 0);
        m_ecran.vider();
        quand([&] { return m_afficheur->ligne1() == m_station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_clavier->boutonClique(QStringLiteral("7")); });
        quand([&] { return m_afficheur->ligne1() == m_station->catalogue.message(Catalogue::Rechargement); }, [&] { m_clavier->boutonClique(QStringLiteral("OK")); });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(attendreMessage(m_station->catalogue.message(Catalogue::OperationEffectuee), QString(), 30000), qPrintable(vus()));
        QVERIFY(attendreRepos());
        QCOMPARE(valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NULL"), {}).toInt(), 0);
        QCOMPARE(valeur(QStringLiteral("SELECT SUM(QteEnStock) FROM ArticleEnStock"), {}).toInt(), stock - vides);
    }

    // Key 9, cabinet 2 (loaded by column), column 03: its four slots are
    // emptied and go back to the stock of the column's article.
    void maintenanceVideUneColonne()
    {
        const QString reference = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 2 AND Etage = 3"), {});
        const int stock = valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toInt();
        m_ecran.vider();
        quand([&] { return m_afficheur->ligne1() == m_station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_clavier->boutonClique(QStringLiteral("9")); });
        quand([&] { return m_afficheur->ligne1() == QStringLiteral("Machine numero ?"); }, [&] { m_clavier->boutonClique(QStringLiteral("2")); });
        quand([&] { return m_afficheur->ligne1() == QStringLiteral("COLONNE numero ?"); }, [&] {
            m_clavier->boutonClique(QStringLiteral("0"));
            m_clavier->boutonClique(QStringLiteral("3"));
        });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(attendreMessage(m_station->catalogue.message(Catalogue::OperationEffectuee), QStringLiteral("Colonne 3 vide."), 30000), qPrintable(vus()));
        QVERIFY(m_ecran.aAffiche(QStringLiteral("COLONNE numero ?"), QStringLiteral("de 1 a 9")));
        QVERIFY(attendreRepos());
        QCOMPARE(valeur(QStringLiteral("SELECT COUNT(Reference) FROM EmplacementsMachine1 WHERE NoMachine = 2 AND Colonne = 3"), {}).toInt(), 0);
        QCOMPARE(valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toInt(), stock + 4);
    }

    // The display's bytes follow the screen within a few timer steps.
    void lcdSuitLAffichage()
    {
        const QString chemin = m_station->chemin(QStringLiteral("lcd.bin"));
        EcranLCDSimule ecran;
        QString texte;
        const auto suit = [&] {
            ecran.lireFichier(chemin);
            texte = (m_afficheur->ligne1() + m_afficheur->ligne2()).leftJustified(40, QLatin1Char(' '), true);
            return ecran.ligne(0) + ecran.ligne(1) == texte;
        };
        QVERIFY2(QTest::qWaitFor(suit, 2000), qPrintable(ecran.ligne(0) + ecran.ligne(1) + QStringLiteral(" / ") + texte));
    }
};

QTEST_MAIN(TestStationDemo)
#include "tst_stationdemo.moc"
