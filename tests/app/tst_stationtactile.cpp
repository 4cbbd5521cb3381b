/*
 * Drives the assembled touch-screen demo station end to end through QTest. initTestCase prepares
 * and starts the station. Each later slot arms callbacks with m_demo.quand, presents a badge
 * through the presenter, then waits on the database or on flags those callbacks set. The slots
 * share one station and one database in declaration order, so each depends on the previous one
 * leaving the station idle, which attendreRepos checks. Small helpers find visible child windows,
 * read the simulated I/O card's output file and fetch single SQL values.
 */
#include "support/Capture.h"
#include "support/StationDemo.h"

#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "distribution/FrmTactileHO.h"
#include "maintenance/FrmMaintenance.h"
#include "tools/FenNumPanne.h"
#include "tools/debesGestX.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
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
    // Shared by every slot: rows a slot writes or consumes are still there for the next one.
    StationDemo m_demo;
    // Taken from the reader in initTestCase before assembler runs; null until then.
    PresentateurBadges* m_presentateur = nullptr;

    bool attendreRepos()
    {
        // Idle means the first display line shows the catalogue's waiting message and no product
        // list is visible. Polls for up to 60 s and returns false on timeout, so callers wrap it
        // in QVERIFY.
        return QTest::qWaitFor([&] { return m_demo.afficheur.ligne1() == m_demo.station->catalogue.MessageAttente() && !liste(); }, 60000);
    }

    template<typename Fenetre>
    Fenetre* ouverte() const
    {
        // A found but hidden window counts as closed, so a callback armed on this helper waits for
        // it to be shown.
        Fenetre* fenetre = m_demo.fenetre->findChild<Fenetre*>();
        return fenetre && fenetre->isVisible() ? fenetre : nullptr;
    }

    FrmTactileHO* liste() const
    {
        // Same rule as ouverte, for the product list.
        FrmTactileHO* formulaire = m_demo.fenetre->findChild<FrmTactileHO*>();
        return formulaire && formulaire->isVisible() ? formulaire : nullptr;
    }

    // Output lines 0 to 13 of the simulated I/O card.
    QByteArray sorties() const
    {
        // The simulated card writes its output states to this file in the demo folder.
        QFile fichier(QDir(m_demo.dossier).filePath(QStringLiteral("arcpci_sorties.txt")));
        // An unopenable file gives an empty array, which fails the comparisons instead of
        // crashing. left(14) keeps one character per output line.
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll().left(14) : QByteArray();
    }

    QVariant valeur(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery requete = m_demo.station->base()->executer(sql, valeurs);
        // First column of the first row, or a null QVariant when no row comes back; toLongLong
        // then yields 0.
        return requete.next() ? requete.value(0) : QVariant();
    }

private slots:
    void initTestCase()
    {
        QString raison;
        // If setup fails, the whole test case stops with the reason preparer reported.
        QVERIFY2(m_demo.preparer(raison, true), qPrintable(raison));
        m_presentateur = m_demo.lecteur.presentateur();
        m_demo.assembler();
        // The list-picking slots below need the touch screen and the scrolling product list
        // enabled in the demo parameters.
        QVERIFY(m_demo.station->parametres.EcranTactile);
        QVERIFY(m_demo.station->parametres.ListeProduitDefilante);

        // Any start outcome other than EnService stops every slot.
        QCOMPARE(m_demo.assemblage->demarrer(), Demarrage::Issue::EnService);
        QVERIFY(!m_demo.station->MachineEnPanne);
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
        capturerSiDemande(*m_demo.fenetre, QStringLiteral("principal-tactile"));
    }

    void badgeListeChoixLivraison()
    {
        // Count before the badge, so the wait below looks for exactly one more sale.
        const qint64 ventes = valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toLongLong();
        QString choisi;
        // Stays -1 until an article is picked.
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
                // Slots in cabinet 1's table holding this designation before the sale. The final
                // check expects one fewer; for example 3 before means 2 after.
                charges = valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 JOIN ArticleEnStock "
                                                "ON ArticleEnStock.Reference = EmplacementsMachine1.Reference WHERE Designation = ?"),
                    { choisi })
                              .toLongLong();
                QTest::mouseClick(formulaire.designation(k), Qt::LeftButton);
                // The delay lets the detail panel appear after the click. The panel and the large
                // image must both be shown before OK confirms the choice.
                QTimer::singleShot(300, this, [this] {
                    FrmTactileHO* ouvert = liste();
                    QVERIFY(ouvert && !ouvert->panneauDetail()->isHidden());
                    QVERIFY(!ouvert->grandeImage()->isHidden());
                    capturerSiDemande(*ouvert, QStringLiteral("liste-detail"));
                    QTest::mouseClick(ouvert->boutonOK(), Qt::LeftButton);
                });
                // Stops after one pick, so only one article is clicked per list.
                return;
            }
            QTest::mouseClick(formulaire.boutonSuivant(), Qt::LeftButton);
            QTimer::singleShot(300, this, choisir);
        };
        // Armed before the badge is presented, so it is ready when the list fills.
        m_demo.quand([&] { return liste() && !liste()->designation(1)->text().isEmpty(); }, choisir);
        // Records that the main window showed the article image at some point during the delivery.
        m_demo.quand([&] { return !m_demo.fenetre->imageArticle()->isHidden(); }, [&] {
            imageVue = true;
            capturerSiDemande(*m_demo.fenetre, QStringLiteral("principal-image-article")); });
        QVERIFY(m_presentateur->presenter(DonneesDemo::badge(1)));
        // Up to 30 s for the sale row. On timeout the message is what m_demo.vus() collected.
        QVERIFY2(QTest::qWaitFor([&] { return valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toLongLong() == ventes + 1; }, 30000),
            qPrintable(m_demo.vus()));
        QVERIFY(attendreRepos());
        QVERIFY(!choisi.isEmpty());
        QVERIFY(imageVue);
        // The image is hidden again once the station is back at rest.
        QVERIFY(m_demo.fenetre->imageArticle()->isHidden());
        // The newest sale line must name the article the list picked.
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
        // The column prepared below and then driven through the maintenance window.
        constexpr int Colonne = 5;
        // Articles configured for floors 1 and 2 of cabinet 1. A missing row reads as 0, which the
        // next check rejects.
        const qint64 article1 = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 1")).toLongLong();
        const qint64 article2 = valeur(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 2")).toLongLong();
        QVERIFY(article1 != 0 && article2 != 0);
        // isActive confirms each statement ran. Floor 1 becomes loaded and floor 2 empty, which
        // the tags "1" and "vide" then reflect.
        QVERIFY(m_demo.station->base()->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = 1 AND Colonne = ? AND Etage = 1"),
                                          { article1, Colonne })
                    .isActive());
        QVERIFY(m_demo.station->base()->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = 1 AND Colonne = ? AND Etage = 2"),
                                          { Colonne })
                    .isActive());
        const auto stock = [this](qint64 reference) {
            return valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toLongLong();
        };
        // Returns a null QVariant when the slot has no reference.
        const auto slot = [this](int etage) {
            return valeur(QStringLiteral("SELECT Reference FROM EmplacementsMachine1 WHERE NoMachine = 1 AND Colonne = ? AND Etage = ?"),
                { Colonne, etage });
        };
        // One unit back for floor 1's article, one out for floor 2's.
        QHash<qint64, qint64> stocks { { article1, stock(article1) }, { article2, stock(article2) } };
        // Expected stock after the window's work. For example, 10 and 4 become 11 and 3. If both
        // floors share one article, the hash holds one key and the two changes cancel.
        stocks[article1] += 1;
        stocks[article2] -= 1;

        bool valide = false;
        bool consoleVue = false;
        QByteArray sortiesPilotees;
        bool manuelVu = false;
        bool parcouru = false;
        // Runs the whole maintenance sequence from inside the callback: column selection, both
        // floors toggled, validation, then the console, then the manual, and finally Command7,
        // which closes the window.
        m_demo.quand([&] { return ouverte<FrmMaintenance>() != nullptr; }, [&] {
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
            // Exact comparison, including the trailing space.
            valide = f.messagePanneau()->text() == QStringLiteral("Opération effectuée ");
            QTest::mouseClick(f.Command5(), Qt::LeftButton);
            QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
            // Nested arming: the console is handled only once it is visible.
            m_demo.quand([&] { return ouverte<debesGestX>() != nullptr; }, [&] {
                debesGestX& console = *ouverte<debesGestX>();
                consoleVue = console.lectureActive();
                // The drum turning, COFP and hatch 1 addressed, then closed.
                QTest::mouseClick(console.bouton(QStringLiteral("m1ma")), Qt::LeftButton);
                QTest::mouseClick(console.CmDP(1), Qt::LeftButton);
                // Read while the console still holds the outputs, before closePcib releases them.
                sortiesPilotees = sorties();
                capturerSiDemande(console, QStringLiteral("console-station"));
                QTest::mouseClick(console.bouton(QStringLiteral("closePcib")), Qt::LeftButton);
            });
            QTest::mouseClick(f.Command8(), Qt::LeftButton);
            // Waits for the manual's list to be filled, not just for its window to show.
            m_demo.quand([&] { return ouverte<FenNumPanne>() && ouverte<FenNumPanne>()->List1()->count() > 0; }, [&] {
                FenNumPanne& manuel = *ouverte<FenNumPanne>();
                manuelVu = true;
                capturerSiDemande(manuel, QStringLiteral("manuel-station"));
                QTest::mouseClick(manuel.Command2(), Qt::LeftButton);
            });
            QTest::mouseClick(f.Command9(), Qt::LeftButton);
            // The outer wait polls this flag, so the window must still be visible after Command9
            // for the slot to pass.
            parcouru = f.isVisible();
            QTest::mouseClick(f.Command7(), Qt::LeftButton); });
        // The maintenance badge constant is Latin-1 bytes, converted to a QString for the
        // presenter.
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(QTest::qWaitFor([&] { return parcouru; }, 30000), qPrintable(m_demo.vus()));
        QVERIFY(attendreRepos());
        // Command7 closed the window, and the station returned to rest.
        QVERIFY(!ouverte<FrmMaintenance>());
        QVERIFY(valide);
        QVERIFY(consoleVue);
        // The console drove outputs 5, 7 and the hatch address, and left
        // every one released when it closed.
        QCOMPARE(sortiesPilotees, QByteArray("11111010110100"));
        QCOMPARE(sorties(), QByteArray("11111111111111"));
        QVERIFY(manuelVu);
        // The window emptied floor 1 and loaded floor 2 with floor 2's configured article.
        QVERIFY(slot(1).isNull());
        QCOMPARE(slot(2).toLongLong(), article2);
        // Compares each expected stock with the database, one article per hash key.
        for (auto it = stocks.cbegin(); it != stocks.cend(); ++it)
            QCOMPARE(stock(it.key()), it.value());
    }

    // Another station shares the database: its cabinet 3 holds the first
    // article of another employee's list, which this station's cabinets 1 and
    // 2 no longer hold. The list does not offer it: picking it could only
    // end in "ARTICLE EN RUPTURE".
    void articleChargeAilleursPasListe()
    {
        // The employee's profile is the Quota column. 0 or ProfilIllimite means no restriction.
        const int profil = valeur(QStringLiteral("SELECT Quota FROM Utilisateurs WHERE NoBadge = ?"), { DonneesDemo::badge(2) }).toInt();
        // For example, profile 4 is restricted, so the query below receives (1, 4).
        const bool restreint = profil != 0 && profil != m_demo.station->ProfilIllimite;
        // Finds the first article, by CodeArticle, that is loaded and configured in cabinets 1 or
        // 2 and, when restricted, is on the profile's quota list. The "? = 0" test lets an
        // unrestricted profile skip the subquery.
        QSqlQuery premier = m_demo.station->base()->executer(
            QStringLiteral("SELECT ArticleEnStock.Reference, ArticleEnStock.Designation FROM EmplacementsMachine1 "
                           "JOIN ArticleEnStock ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
                           "JOIN ConfigMachines ON ConfigMachines.ReferenceArticle = ArticleEnStock.Reference "
                           "AND ConfigMachines.NoMachine IN (1, 2) "
                           "WHERE EmplacementsMachine1.NoMachine IN (1, 2) "
                           "AND (? = 0 OR ArticleEnStock.Reference IN (SELECT RefArticle FROM Quota WHERE NoQota = ?)) "
                           "ORDER BY ConfigMachines.CodeArticle LIMIT 1"),
            { restreint ? 1 : 0, profil });
        QVERIFY(premier.next());
        const qint64 reference = premier.value(0).toLongLong();
        const QString designation = premier.value(1).toString();
        // Releases the open query before the updates on the same connection.
        premier.finish();
        Base& base = *m_demo.station->base();
        // Empties every slot of this article in the table, across all machines present.
        QVERIFY(base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE Reference = ?"), { reference }).isActive());
        // Declares machine 3, whose slot then receives the article, standing for the other
        // station.
        QVERIFY(base.executer(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (3, 'COLONNE', 1)")).isActive());
        QVERIFY(base.executer(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) "
                                             "VALUES (3, 1, 1, 1, ?)"),
                        { reference })
                    .isActive());

        QStringList premierePage;
        bool ferme = false;
        // Records the first page's designations, then closes the list without a choice.
        m_demo.quand([&] { return liste() && !liste()->designation(1)->text().isEmpty(); }, [&] {
            FrmTactileHO& formulaire = *liste();
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k)
                premierePage << formulaire.designation(k)->text();
            // Left without a choice, as its inactivity would.
            formulaire.close();
            ferme = true; });
        QVERIFY(m_presentateur->presenter(DonneesDemo::badge(2)));
        QVERIFY2(QTest::qWaitFor([&] { return ferme; }, 30000), qPrintable(m_demo.vus()));
        QVERIFY(attendreRepos());
        QVERIFY(!premierePage.isEmpty());
        // On failure, prints the designation and the page joined with '|'.
        QVERIFY2(!premierePage.contains(designation), qPrintable(designation + QStringLiteral(" listed: ") + premierePage.join(QLatin1Char('|'))));
    }
};

// Builds the application and runs the slots in declaration order after initTestCase.
QTEST_MAIN(TestStationTactile)
#include "tst_stationtactile.moc"
