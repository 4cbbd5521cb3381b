/*
 * A suite of badge, keypad, mail and display tests on one demo station, built and started once in
 * initTestCase; Qt Test runs the slots in declaration order, so each one starts on the station and
 * database the previous one left, and the badge tests end with attendreRepos for that reason. A
 * badge test first registers its scripted keys with m_demo.quand, keyed on what the display shows,
 * then presents the badge through the simulator panel. It then waits for the expected lines in the
 * screen log and checks the database with valeur. The last tests check a test mail against a local
 * SMTP server and the bytes of the LCD file.
 */
#include "support/ServeurSmtp.h"
#include "support/StationDemo.h"

#include "core/FnVeradav.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "integration/Notifications.h"
#include "simulation/EcranLCDSimule.h"

#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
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
    // Shared by every slot; nothing rebuilds it between tests.
    StationDemo m_demo;
    PresentateurBadges* m_presentateur = nullptr;

    bool attendreMessage(const QString& ligne1, const QString& ligne2, int delaiMs = 15000)
    {
        // Polls the screen log for the pair of lines until it appears or delaiMs runs out (15 s by
        // default).
        return QTest::qWaitFor([&] { return m_demo.ecran.aAffiche(ligne1, ligne2); }, delaiMs);
    }

    bool attendreRepos()
    {
        return QTest::qWaitFor([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.MessageAttente() && !m_demo.station->cycle.DialogueEnCours; }, 60000);
    }

    QString valeur(const QString& sql, const QVariantList& valeurs) const
    {
        QSqlQuery requete = m_demo.station->base()->executer(sql, valeurs);
        // Takes the first column of the first row as text, or an empty string when there is no
        // row; a NULL such as SUM over no rows also gives an empty string, so callers that use
        // toInt() get 0 in both cases.
        return requete.next() ? requete.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QString raison;
        QVERIFY2(m_demo.preparer(raison), qPrintable(raison));
        m_presentateur = m_demo.lecteur.presentateur();
        m_demo.assembler();

        QCOMPARE(m_demo.assemblage->demarrer(), Demarrage::Issue::EnService);
        QVERIFY(!m_demo.station->MachineEnPanne);
        // The startup must have shown the initialisation message before any badge is presented.
        QVERIFY(m_demo.ecran.aAffiche(QStringLiteral("Initialisation "), QStringLiteral("en cours... ")));
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
    }

    void employeSansAccesRefuse()
    {
        m_demo.ecran.vider();
        QVERIFY(m_presentateur->presenter(DonneesDemo::badge(9)));
        QVERIFY(attendreMessage(DonneesDemo::badge(9), QString()));
        QVERIFY(attendreMessage(m_demo.station->catalogue.message(Catalogue::PasDePermission), QString()));
        QVERIFY(attendreRepos());
    }

    // The keys of the dialog itself are played in virtual time by the
    // identification tests; here the new badge must open it.
    void nouveauBadgeOuvreLEnrolement()
    {
        m_demo.ecran.vider();
        // This badge is not one of the demo employees, so it must lead to the enrolment prompt.
        const QString badge = QStringLiteral("0400000042");
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY2(attendreMessage(m_demo.station->catalogue.message(Catalogue::InitialisationBadge), m_demo.station->catalogue.message(Catalogue::TapezVotreCode), 60000), qPrintable(m_demo.vus()));
        QVERIFY(attendreRepos());
        // The dialog is left without a code, and no user row may be created for the badge.
        QVERIFY(valeur(QStringLiteral("SELECT NoBadge FROM Utilisateurs WHERE NoBadge = ?"), { badge }).isEmpty());
    }

    void employeConnuIdentifie()
    {
        m_demo.ecran.vider();
        const QString badge = DonneesDemo::badge(1);
        QString utilisateur;
        // Once identified, the article code is asked for; the employee leaves.
        m_demo.quand([&] { return m_demo.station->UtilisateurCourant.NoBadge == badge && m_demo.station->cycle.DernierBadge == badge; }, [&] {
            utilisateur = m_demo.station->UtilisateurCourant.MatriculeSalarie;
            QTimer::singleShot(500, this, [this] { m_demo.clavier->toucheRelachee(Qt::Key_Escape); }); });
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY(QTest::qWaitFor([&] { return !utilisateur.isEmpty(); }, 30000));
        // The demo data gives badge 1 the employee number 20001.
        QCOMPARE(utilisateur, QStringLiteral("20001"));
        QVERIFY(attendreRepos());
    }

    void badgeDeMaintenanceReconnu()
    {
        m_demo.ecran.vider();
        const QString badge = QString::fromLatin1(DonneesDemo::BadgeMaintenance);
        // The maintenance menu opens; the technician leaves it.
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_demo.clavier->toucheRelachee(Qt::Key_Escape); });
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY(attendreMessage(badge, QString()));
        QVERIFY(attendreMessage(m_demo.station->catalogue.message(Catalogue::Touche7Remplir), m_demo.station->catalogue.message(Catalogue::Touche9Vider)));
        QVERIFY(attendreRepos());
        // Not an unknown badge: the maintenance side takes it.
        QVERIFY(!m_demo.ecran.aAffiche(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !")));
        QVERIFY(!m_demo.ecran.aAffiche(m_demo.station->catalogue.message(Catalogue::InitialisationBadge), m_demo.station->catalogue.message(Catalogue::TapezVotreCode)));
    }

    // The main form's "Test Email" button sends the test mail with the
    // settings of the moment.
    void boutonTestEmail()
    {
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        QVERIFY(FnVeradav::EcrireIniString(m_demo.station->cheminIni(), QStringLiteral("Email"), QStringLiteral("Port"),
            QString::number(serveur.port())));
        QVERIFY(FnVeradav::EcrireIniString(m_demo.station->cheminIni(), QStringLiteral("Email"), QStringLiteral("SMTP"),
            QStringLiteral("127.0.0.1")));
        // The port and server are written to the ini file before the click, and the button reads
        // them at that moment.
        QTest::mouseClick(m_demo.fenetre->boutonTestEmail(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return serveur.nombreMessages() == 1; }, 15000));
        QVERIFY(serveur.message(1).contains("Subject: DA EPI\r\n\r\nTest Email"));
        QCOMPARE(serveur.enveloppe(1).value(1), QStringLiteral("magasin@demo.invalid"));
        // The mail log is read only once the notifications are no longer busy, so its accepted
        // line has been written.
        QVERIFY(QTest::qWaitFor([&] { return !m_demo.assemblage->notifications().occupe(); }, 15000));
        QFile journal(m_demo.station->chemin(QStringLiteral("Emaillog.txt")));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // The expected text is matched as raw bytes, with the accented letter as the single byte
        // 0xE9.
        QVERIFY(journal.readAll().contains("Email accept\xe9 250"));
    }

    // The technician's badge, key 7 and OK: every empty slot the planograms
    // assign is loaded, and the warehouse gives exactly those units.
    void maintenanceRemplitLesArmoires()
    {
        // One unit leaves the stock for each empty slot: with 12 empty slots and 500 units, the
        // test expects 0 empty slots and 488 units afterwards.
        const int vides = valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NULL"), {}).toInt();
        const int stock = valeur(QStringLiteral("SELECT SUM(QteEnStock) FROM ArticleEnStock"), {}).toInt();
        QVERIFY(vides > 0);
        m_demo.ecran.vider();
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_demo.clavier->boutonClique(QStringLiteral("7")); });
        // Key 7 opens the reload prompt, and OK confirms it once the display shows Rechargement.
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.message(Catalogue::Rechargement); }, [&] { m_demo.clavier->boutonClique(QStringLiteral("OK")); });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(attendreMessage(m_demo.station->catalogue.message(Catalogue::OperationEffectuee), QString(), 30000), qPrintable(m_demo.vus()));
        QVERIFY(attendreRepos());
        QCOMPARE(valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NULL"), {}).toInt(), 0);
        QCOMPARE(valeur(QStringLiteral("SELECT SUM(QteEnStock) FROM ArticleEnStock"), {}).toInt(), stock - vides);
    }

    // Key 9, cabinet 2 (loaded by column), column 03: its four slots are
    // emptied and go back to the stock of the column's article.
    void maintenanceVideUneColonne()
    {
        // The article set up for machine 2 at level 3; its stock is read before the column is
        // emptied.
        const QString reference = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 2 AND Etage = 3"), {});
        const int stock = valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toInt();
        m_demo.ecran.vider();
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.message(Catalogue::Touche7Remplir); }, [&] { m_demo.clavier->boutonClique(QStringLiteral("9")); });
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == QStringLiteral("Machine numero ?"); }, [&] { m_demo.clavier->boutonClique(QStringLiteral("2")); });
        m_demo.quand([&] { return m_demo.afficheur.ligne1() == QStringLiteral("COLONNE numero ?"); }, [&] {
            // The column number is typed as two digits, 0 then 3.
            m_demo.clavier->boutonClique(QStringLiteral("0"));
            m_demo.clavier->boutonClique(QStringLiteral("3")); });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(attendreMessage(m_demo.station->catalogue.message(Catalogue::OperationEffectuee), QStringLiteral("Colonne 3 vide."), 30000), qPrintable(m_demo.vus()));
        QVERIFY(m_demo.ecran.aAffiche(QStringLiteral("COLONNE numero ?"), QStringLiteral("de 1 a 9")));
        QVERIFY(attendreRepos());
        QCOMPARE(valeur(QStringLiteral("SELECT COUNT(Reference) FROM EmplacementsMachine1 WHERE NoMachine = 2 AND Colonne = 3"), {}).toInt(), 0);
        // The four emptied slots go back to stock: 10 units before means 14 after.
        QCOMPARE(valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toInt(), stock + 4);
    }

    // The display's bytes follow the screen within a few timer steps.
    void lcdSuitLAffichage()
    {
        const QString chemin = m_demo.station->chemin(QStringLiteral("lcd.bin"));
        EcranLCDSimule ecran;
        QString texte;
        const auto suit = [&] {
            ecran.lireFichier(chemin);
            // Both display lines are joined and brought to exactly 40 characters: two 16-character
            // lines get 8 trailing spaces, and 20 plus 25 characters are cut at 40.
            texte = (m_demo.afficheur.ligne1() + m_demo.afficheur.ligne2()).leftJustified(40, QLatin1Char(' '), true);
            return ecran.ligne(0) + ecran.ligne(1) == texte;
        };
        // The file is reread on every poll for up to 2 s; on failure both texts are printed side
        // by side.
        QVERIFY2(QTest::qWaitFor(suit, 2000), qPrintable(ecran.ligne(0) + ecran.ligne(1) + QStringLiteral(" / ") + texte));
    }
};

QTEST_MAIN(TestStationDemo)
#include "tst_stationdemo.moc"
