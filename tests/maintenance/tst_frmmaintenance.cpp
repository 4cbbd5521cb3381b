#include "ArmoiresDeTest.h"
#include "support/BibliothequeSimulee.h"
#include "support/Capture.h"
#include "maintenance/FrmMaintenance.h"
#include "tools/FenNumPanne.h"
#include "tools/ProgessBarre.h"
#include "tools/debesGestX.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

constexpr int Colonne = 3;

// A station whose cabinet 1 is laid out as type 1 (4 floors, 9 columns),
// its maintenance window, and the articles 1001, 2002, 3003 with 10 units
// each in the warehouse. Slot of floor f in column c: (f - 1) * 9 + c.
class Fenetre : public ArmoiresDeTest
{
public:
    explicit Fenetre(const QString& chargement = QStringLiteral("COLONNE"), const QString& ini = ArmoiresDeTest::ini(1, 1))
        : ArmoiresDeTest(ini)
    {
        if (!chargement.isEmpty())
            armoire(1, chargement, 1);
        for (qint64 reference : Articles)
            article(reference, 10);
    }

    static int empl(int etage, int colonne = Colonne) { return (etage - 1) * 9 + colonne; }

    // Opens the window, plays `actions` once it is up, then closes it
    // (unless the actions left it open on purpose for the clock to close).
    void jouer(const std::function<void(FrmMaintenance&)>& actions, bool fermer = true)
    {
        FrmMaintenance fenetre(station);
        fenetre.resize(800, 600);
        horloge.programmer(50, [&] { actions(fenetre); });
        if (fermer) {
            const QPointer<FrmMaintenance> ouverte(&fenetre);
            horloge.programmer(100, [ouverte] {
                if (ouverte)
                    ouverte->close();
            });
        }
        QObject::connect(&fenetre, &FenetreModale::fermee, [this] { fermeture = horloge.maintenant(); });
        ouverture = horloge.maintenant();
        fenetre.executer();
    }
    qint64 dureeOuverte() const { return ouverture.msecsTo(fermeture); }

    // The maintenance movements recorded, one "operation badge cabinet
    // unit-type unit article loaded emptied" per row, in order.
    QStringList mouvements() const
    {
        QStringList lignes;
        // The table has no key: rows come in the order they were written,
        // which each engine keeps in its row address.
        const QString ordre = base->dialecte().nom() == QLatin1String("SQLITE") ? QStringLiteral("rowid") : QStringLiteral("ctid");
        QSqlQuery q = base->executer(QStringLiteral("SELECT Operation, Badge, NoMachine, TypeUnite, Unite, Reference, Charges, Vides "
                                                    "FROM MouvementMaintenance ORDER BY ")
            + ordre);
        while (q.next()) {
            QStringList champs;
            for (int i = 0; i < 8; ++i)
                champs << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            lignes << champs.join(QLatin1Char(' '));
        }
        return lignes;
    }

    static constexpr std::array<qint64, 3> Articles { 1001, 2002, 3003 };
    QDateTime ouverture;
    QDateTime fermeture;
};

void cliquer(QWidget* widget)
{
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The colour the button is painted with, away from its caption.
QColor couleur(QPushButton* bouton)
{
    const QImage image = bouton->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

QList<int> visibles(const std::function<QWidget*(int)>& bouton, int nombre)
{
    QList<int> liste;
    for (int i = 1; i <= nombre; ++i) {
        if (!bouton(i)->isHidden())
            liste << i;
    }
    return liste;
}

} // namespace

class TestFrmMaintenance : public QObject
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
    // The panel shows the cabinet's columns; a column shows its floors,
    // loaded ones dark with their number, empty ones light and "vide".
    // A press only marks a floor: nothing is written before "Valider".
    void colonnesEtagesEtMarques()
    {
        Fenetre e;
        QVERIFY(e.pret());
        e.charger(1, Fenetre::empl(1), 1001);
        e.charger(1, Fenetre::empl(3), 1001);
        e.jouer([&](FrmMaintenance& f) {
            QVERIFY(f.Frame1()->isHidden());
            cliquer(f.Command2());
            QVERIFY(f.Frame1()->isVisible());
            QCOMPARE(f.Frame1()->geometry(), f.rect());
            QCOMPARE(visibles([&](int c) { return f.Command3(c); }, FrmMaintenance::ColonnesMax), QList<int>({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
            QVERIFY(visibles([&](int n) { return f.Command4(n); }, FrmMaintenance::EtagesMax).isEmpty());
            cliquer(f.Command3(Colonne));
            for (int c = 1; c <= 9; ++c)
                QCOMPARE(couleur(f.Command3(c)), c == Colonne ? FrmMaintenance::CouleurColonneChoisie : FrmMaintenance::CouleurColonne);
            QCOMPARE(visibles([&](int n) { return f.Command4(n); }, FrmMaintenance::EtagesMax), QList<int>({ 1, 2, 3, 4 }));
            capturerSiDemande(f, QStringLiteral("maintenance-colonne"));
            QCOMPARE(f.Command4(1)->text(), QStringLiteral("1"));
            QCOMPARE(f.tag(1), QStringLiteral("1"));
            QCOMPARE(couleur(f.Command4(1)), FrmMaintenance::CouleurEtageCharge);
            QCOMPARE(f.Command4(2)->text(), QStringLiteral("2\nvide"));
            QCOMPARE(f.tag(2), QStringLiteral("vide"));
            QCOMPARE(couleur(f.Command4(2)), FrmMaintenance::CouleurEtageVide);

            cliquer(f.Command4(1));
            cliquer(f.Command4(2));
            QCOMPARE(f.tag(1), QStringLiteral("vide"));
            QCOMPARE(f.Command4(1)->text(), QStringLiteral("1\nvide"));
            QCOMPARE(couleur(f.Command4(1)), FrmMaintenance::CouleurEtageVide);
            QCOMPARE(f.tag(2), QStringLiteral("2"));
            QCOMPARE(couleur(f.Command4(2)), FrmMaintenance::CouleurEtageCharge);
            QCOMPARE(e.reference(1, Fenetre::empl(1)).toLongLong(), 1001);
            QVERIFY(e.reference(1, Fenetre::empl(2)).isNull());
            // Another column: its own floors, the marks of the first are gone.
            cliquer(f.Command3(4));
            QCOMPARE(couleur(f.Command3(Colonne)), FrmMaintenance::CouleurColonne);
            QCOMPARE(f.tag(1), QStringLiteral("vide"));
            QCOMPARE(f.tag(3), QStringLiteral("vide"));
            // Leaving the panel writes nothing either.
            cliquer(f.Command5());
            QVERIFY(f.Frame1()->isHidden());
        });
        QCOMPARE(e.charges(1), 2);
        QCOMPARE(e.stock(1001), 10);
    }

    // "Valider" on column 3 after pressing floor buttons. Each slot moves
    // its own unit's planogram article: the column's on a column cabinet,
    // the floor's on a floor cabinet, the locker's on a locker cabinet.
    void valider_data()
    {
        QTest::addColumn<QString>("chargement");
        QTest::addColumn<QList<int>>("plan"); // unit, article, unit, article...
        QTest::addColumn<QList<int>>("avant"); // article in floors 1..4 of the column, 0 = empty
        QTest::addColumn<QList<int>>("clics"); // floor buttons pressed
        QTest::addColumn<QList<int>>("apres");
        QTest::addColumn<QList<int>>("stocks"); // 1001, 2002, 3003 afterwards
        QTest::addColumn<QString>("message");
        const QString fait = QStringLiteral("Opération effectuée ");

        QTest::newRow("column: one emptied, one loaded, stock unchanged")
            << "COLONNE" << QList<int> { 3, 1001 } << QList<int> { 1001, 0, 1001, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 1001, 1001, 0 } << QList<int> { 10, 10, 10 } << fait;
        QTest::newRow("column: emptied slot credits the planogram article, not its content")
            << "COLONNE" << QList<int> { 3, 1001 } << QList<int> { 2002, 2002, 0, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 0, 0, 0 } << QList<int> { 12, 10, 10 } << fait;
        QTest::newRow("column: two loaded")
            << "COLONNE" << QList<int> { 3, 1001 } << QList<int> { 0, 0, 0, 1001 } << QList<int> { 1, 3 }
            << QList<int> { 1001, 0, 1001, 1001 } << QList<int> { 8, 10, 10 } << fait;
        QTest::newRow("column: a press twice is no change")
            << "COLONNE" << QList<int> { 3, 1001 } << QList<int> { 1001, 0, 0, 0 } << QList<int> { 1, 1, 2, 2 }
            << QList<int> { 1001, 0, 0, 0 } << QList<int> { 10, 10, 10 } << fait;
        QTest::newRow("column without planogram article: emptied, never loaded")
            << "COLONNE" << QList<int> { 4, 1001 } << QList<int> { 2002, 0, 0, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 0, 0, 0 } << QList<int> { 10, 10, 10 }
            << QStringLiteral("Colonne 3, non chargé (pas d'article au planogramme) : étage 2");
        // Lockers 3, 12, 21, 30 of column 3, each planned with its own article.
        QTest::newRow("lockers of different articles")
            << "CASIER" << QList<int> { 3, 1001, 12, 2002, 21, 3003 } << QList<int> { 1001, 0, 3003, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 2002, 3003, 0 } << QList<int> { 11, 9, 10 } << fait;
        QTest::newRow("lockers: one emptied, one loaded, both of one article")
            << "CASIER" << QList<int> { 3, 1001, 12, 1001 } << QList<int> { 1001, 0, 0, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 1001, 0, 0 } << QList<int> { 10, 10, 10 } << fait;
        // Floors 1 and 2 planned; unit 3 (the column's number) too, to
        // show the column's number plays no part on a floor cabinet.
        QTest::newRow("floor cabinet: each floor's article")
            << "ETAGE" << QList<int> { 1, 1001, 2, 2002, 3, 3003 } << QList<int> { 1001, 0, 0, 0 } << QList<int> { 1, 2 }
            << QList<int> { 0, 2002, 0, 0 } << QList<int> { 11, 9, 10 } << fait;
    }
    void valider()
    {
        QFETCH(QString, chargement);
        QFETCH(QList<int>, plan);
        QFETCH(QList<int>, avant);
        QFETCH(QList<int>, clics);
        QFETCH(QList<int>, apres);
        QFETCH(QList<int>, stocks);
        QFETCH(QString, message);
        Fenetre e(chargement);
        QVERIFY(e.pret());
        for (int i = 0; i + 1 < plan.size(); i += 2)
            e.plan(1, plan.at(i), plan.at(i + 1));
        for (int etage = 1; etage <= avant.size(); ++etage) {
            if (avant.at(etage - 1) != 0)
                e.charger(1, Fenetre::empl(etage), avant.at(etage - 1), QStringLiteral("2026-01-05T08:00:00.000"));
        }
        e.charger(1, Fenetre::empl(1, 4), 2002); // another column
        e.jouer([&](FrmMaintenance& f) {
            cliquer(f.Command2());
            cliquer(f.Command3(Colonne));
            for (int etage : clics)
                cliquer(f.Command4(etage));
            cliquer(f.Command6());
            QCOMPARE(f.messagePanneau()->text(), message);
            // The panel stays, ready for another column.
            QVERIFY(f.Frame1()->isVisible());
            QCOMPARE(couleur(f.Command3(Colonne)), FrmMaintenance::CouleurColonne);
            QVERIFY(visibles([&](int n) { return f.Command4(n); }, FrmMaintenance::EtagesMax).isEmpty());
        });
        for (int etage = 1; etage <= apres.size(); ++etage)
            QCOMPARE(e.reference(1, Fenetre::empl(etage)).toInt(), apres.at(etage - 1));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(e.stock(Fenetre::Articles.at(i)), stocks.at(i));
        QCOMPARE(e.reference(1, Fenetre::empl(1, 4)).toInt(), 2002);
        // This screen leaves load dates alone: a slot loaded here keeps
        // its old date (none here), so it is not taken as the newest.
        for (int etage = 1; etage <= avant.size(); ++etage) {
            const QString attendu = avant.at(etage - 1) != 0 ? QStringLiteral("2026-01-05T08:00:00.000") : QString();
            QCOMPARE(e.dateChargement(1, Fenetre::empl(etage)), attendu);
        }
        QVERIFY(e.lignesJournal().isEmpty());
    }

    // The column changed after it was shown (a refill or a delivery
    // meanwhile): a slot already in the marked state moves no stock.
    void colonneChangeeEntreTemps_data()
    {
        QTest::addColumn<QVariant>("avant");
        QTest::addColumn<QVariant>("entreTemps");
        QTest::newRow("loaded meanwhile") << QVariant() << QVariant(2002);
        QTest::newRow("emptied meanwhile") << QVariant(1001) << QVariant();
    }
    void colonneChangeeEntreTemps()
    {
        QFETCH(QVariant, avant);
        QFETCH(QVariant, entreTemps);
        Fenetre e;
        QVERIFY(e.pret());
        e.plan(1, Colonne, 1001);
        if (avant.isValid())
            e.charger(1, Fenetre::empl(1), avant.toLongLong());
        e.jouer([&](FrmMaintenance& f) {
            cliquer(f.Command2());
            cliquer(f.Command3(Colonne));
            cliquer(f.Command4(1));
            e.sql(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = 1 AND NoEmpl = ?"),
                { entreTemps.isValid() ? entreTemps : QVariant(QMetaType::fromType<int>()), Fenetre::empl(1) });
            cliquer(f.Command6());
        });
        QCOMPARE(e.reference(1, Fenetre::empl(1)).isNull(), !entreTemps.isValid());
        QCOMPARE(e.reference(1, Fenetre::empl(1)).toLongLong(), entreTemps.toLongLong());
        QCOMPARE(e.stock(1001), 10);
        QCOMPARE(e.stock(2002), 10);
    }

    // A failure in the middle of "Valider" (the second slot, or the stock)
    // rolls the column back whole; the window says so, logs it, keeps the
    // marks, and a second "Valider" once the database is sound goes through.
    void erreurPendantValidation_data()
    {
        QTest::addColumn<QString>("evenement");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::newRow("second slot") << "BEFORE UPDATE"
                                     << "EmplacementsMachine1" << QStringLiteral("NEW.NoEmpl = %1").arg(Fenetre::empl(2));
        QTest::newRow("stock") << "BEFORE UPDATE OF QteEnStock"
                               << "ArticleEnStock" << QString();
    }
    void erreurPendantValidation()
    {
        QFETCH(QString, evenement);
        QFETCH(QString, table);
        QFETCH(QString, condition);
        Fenetre e(QStringLiteral("CASIER"));
        QVERIFY(e.pret());
        e.plan(1, Fenetre::empl(1), 1001);
        e.plan(1, Fenetre::empl(2), 2002);
        e.charger(1, Fenetre::empl(1), 1001);
        for (const QString& texte :
            MoteurEssai::declencheurEnEchec(*e.base, QStringLiteral("panne"), evenement, table, condition, QStringLiteral("disque plein")))
            e.sql(texte);
        e.jouer([&](FrmMaintenance& f) {
            cliquer(f.Command2());
            cliquer(f.Command3(Colonne));
            cliquer(f.Command4(1));
            cliquer(f.Command4(2));
            cliquer(f.Command6());
            QCOMPARE(f.messagePanneau()->text(), QStringLiteral("ERREUR"));
            QCOMPARE(e.reference(1, Fenetre::empl(1)).toLongLong(), 1001);
            QVERIFY(e.reference(1, Fenetre::empl(2)).isNull());
            QCOMPARE(e.stock(1001), 10);
            QCOMPARE(e.stock(2002), 10);
            QCOMPARE(e.contextesJournal(), QStringList { QStringLiteral("frmMaintenance Command6_Click") });
            QVERIFY(f.isVisible());
            QCOMPARE(f.tag(1), QStringLiteral("vide"));
            QCOMPARE(f.tag(2), QStringLiteral("2"));
            // Nothing moved, nothing recorded.
            QVERIFY(e.mouvements().isEmpty());

            e.sql(MoteurEssai::suppressionDeclencheur(*e.base, QStringLiteral("panne"), table));
            cliquer(f.Command6());
            QCOMPARE(f.messagePanneau()->text(), QStringLiteral("Opération effectuée "));
        });
        QCOMPARE(e.mouvements(), (QStringList { QStringLiteral("Valider - 1 CASIER 3 1001 0 1"), QStringLiteral("Valider - 1 CASIER 12 2002 1 0") }));
        QVERIFY(e.reference(1, Fenetre::empl(1)).isNull());
        QCOMPARE(e.reference(1, Fenetre::empl(2)).toLongLong(), 2002);
        QCOMPARE(e.stock(1001), 11);
        QCOMPARE(e.stock(2002), 9);
    }

    // A column that cannot be read shows no floor, says so and is logged;
    // the next press reads it again.
    void lectureColonneEchoue()
    {
        Fenetre e;
        QVERIFY(e.pret());
        e.jouer([&](FrmMaintenance& f) {
            cliquer(f.Command2());
            e.sql(QStringLiteral("ALTER TABLE EmplacementsMachine1 RENAME TO EmplacementsAilleurs"));
            cliquer(f.Command3(Colonne));
            QCOMPARE(f.messagePanneau()->text(), QStringLiteral("ERREUR"));
            QVERIFY(visibles([&](int n) { return f.Command4(n); }, FrmMaintenance::EtagesMax).isEmpty());
            QCOMPARE(e.contextesJournal(), QStringList { QLatin1String(FrmMaintenance::ContexteLecture) });
            e.sql(QStringLiteral("ALTER TABLE EmplacementsAilleurs RENAME TO EmplacementsMachine1"));
            cliquer(f.Command3(Colonne));
            QVERIFY(f.messagePanneau()->text().isEmpty());
            QCOMPARE(visibles([&](int n) { return f.Command4(n); }, FrmMaintenance::EtagesMax), QList<int>({ 1, 2, 3, 4 }));
        });
    }

    // "Tout Remplir" refills every cabinet, says so (accented in French),
    // logs it and shows the new fill rate; a failed refill says "ERREUR".
    void toutRemplir_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("taux");
        QTest::newRow("French") << ArmoiresDeTest::ini(1, 1) << "Opération effectuée "
                                << "Remplissage machine OK"
                                << "22%";
        QTest::newRow("English")
            << ArmoiresDeTest::ini(1, 1).replace(QStringLiteral("Langue=FR"), QStringLiteral("Langue=EN")) << "Operation effectuee "
            << "Remplissage machine OK"
            << "22%";
        // Cabinet 2 has no Machines row: cabinet 1 is loaded before the failure.
        QTest::newRow("failure") << ArmoiresDeTest::ini(1, 2, { 1, 1 }) << "ERREUR"
                                 << "Remplissage machine NOT OK"
                                 << "22%";
    }
    void toutRemplir()
    {
        QFETCH(QString, ini);
        QFETCH(QString, message);
        QFETCH(QString, journal);
        QFETCH(QString, taux);
        Fenetre e(QStringLiteral("COLONNE"), ini);
        QVERIFY(e.pret());
        e.station.catalogue.ChargerMessages(QStringLiteral("FR"));
        e.plan(1, 1, 1001);
        e.plan(1, 2, 2002);
        e.charger(1, Fenetre::empl(1, 1), 1001);
        e.jouer([&](FrmMaintenance& f) {
            QCOMPARE(f.TauxRempli()->texte()->text(), QStringLiteral("3%"));
            cliquer(f.Command1());
            cliquer(f.boutonConfirmer());
            QCOMPARE(f.Label3()->text(), message);
            QCOMPARE(f.TauxRempli()->texte()->text(), taux);
            // 8 of 36 slots: the bar is 22 % of the gauge's width.
            QVERIFY(qAbs(f.TauxRempli()->rectangle()->width() - f.TauxRempli()->width() * 22 / 100) <= 1);
            capturerSiDemande(f, QStringLiteral("maintenance"));
        });
        QCOMPARE(e.charges(1, 1001), 4);
        QCOMPARE(e.charges(1, 2002), 4);
        QCOMPARE(e.stock(1001), 7);
        QCOMPARE(e.stock(2002), 6);
        QCOMPARE(e.lignesJournal().last(), QStringLiteral("Rechargement: ") + journal);
    }

    // "Tout Remplir" first asks; only OK refills. Annuler, or no answer
    // until the window closes, leaves every slot as it was.
    void toutRemplirDemande_data()
    {
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<int>("charges");
        QTest::newRow("OK") << "OK" << 4;
        QTest::newRow("Annuler") << "Annuler" << 0;
        QTest::newRow("no answer") << "" << 0;
    }
    void toutRemplirDemande()
    {
        QFETCH(QString, reponse);
        QFETCH(int, charges);
        Fenetre e;
        QVERIFY(e.pret());
        e.plan(1, 1, 1001);
        bool demande = false;
        e.jouer(
            [&](FrmMaintenance& f) {
                QVERIFY(f.confirmation()->isHidden());
                cliquer(f.Command1());
                demande = f.confirmation()->isVisible() && f.confirmation()->geometry() == f.rect();
                capturerSiDemande(f, QStringLiteral("maintenance-tout-remplir"));
                QCOMPARE(e.charges(1), 0);
                if (reponse.isEmpty())
                    return;
                cliquer(reponse == QLatin1String("OK") ? f.boutonConfirmer() : f.boutonAnnulerRemplissage());
                QVERIFY(f.confirmation()->isHidden());
                QCOMPARE(f.Label3()->text(), reponse == QLatin1String("OK") ? QStringLiteral("Opération effectuée ") : QString());
                cliquer(f.Command7());
            },
            false);
        QVERIFY(demande);
        QCOMPARE(e.charges(1), charges);
        QCOMPARE(e.stock(1001), 10 - charges);
        if (reponse.isEmpty())
            QCOMPARE(e.dureeOuverte(), FrmMaintenance::InactiviteMs + 50);
    }

    // A station of two cabinets: the window offers both for "Vider" and
    // the gauge, the station's own first; "Tout Remplir" fills both.
    void choixArmoire()
    {
        Fenetre e(QStringLiteral("COLONNE"), ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        QVERIFY(e.pret());
        e.armoire(2, QStringLiteral("CASIER"), 1);
        e.plan(2, Fenetre::empl(2), 2002);
        e.charger(2, Fenetre::empl(1), 3003);
        e.charger(2, Fenetre::empl(4), 3003);
        e.charger(2, Fenetre::empl(1, 5), 3003);
        e.jouer([&](FrmMaintenance& f) {
            QCOMPARE(f.armoires(), (QList<int> { 1, 2 }));
            QVERIFY(f.boutonArmoire(1) && f.boutonArmoire(1)->isVisible());
            QVERIFY(f.boutonArmoire(2) && f.boutonArmoire(2)->isVisible());
            QCOMPARE(f.armoire().numero, 1);
            QCOMPARE(couleur(f.boutonArmoire(1)), FrmMaintenance::CouleurColonneChoisie);
            QCOMPARE(f.TauxRempli()->texte()->text(), QStringLiteral("0%"));

            cliquer(f.boutonArmoire(2));
            QCOMPARE(f.armoire().numero, 2);
            QCOMPARE(f.armoire().unite, ModeleMachine::Unite::Casier);
            QCOMPARE(couleur(f.boutonArmoire(2)), FrmMaintenance::CouleurColonneChoisie);
            QCOMPARE(couleur(f.boutonArmoire(1)), FrmMaintenance::CouleurColonne);
            // 3 of cabinet 2's 36 slots.
            QCOMPARE(f.TauxRempli()->texte()->text(), QStringLiteral("8%"));
            capturerSiDemande(f, QStringLiteral("maintenance-choix-armoire"));

            cliquer(f.Command2());
            cliquer(f.Command3(Colonne));
            QCOMPARE(f.tag(1), QStringLiteral("1"));
            QCOMPARE(f.tag(2), QStringLiteral("vide"));
            cliquer(f.Command4(1));
            cliquer(f.Command4(2));
            capturerSiDemande(f, QStringLiteral("maintenance-panneau-armoire-2"));
            cliquer(f.Command6());
            QCOMPARE(f.messagePanneau()->text(), QStringLiteral("Opération effectuée "));
            cliquer(f.Command5());
            QCOMPARE(f.TauxRempli()->texte()->text(), QStringLiteral("8%"));
        });
        QVERIFY(e.reference(2, Fenetre::empl(1)).isNull());
        QCOMPARE(e.reference(2, Fenetre::empl(2)).toLongLong(), 2002);
        QCOMPARE(e.charges(1), 0);
        QCOMPARE(e.stock(2002), 9);
        // Locker 1 had no planogram article: nothing credited.
        QCOMPARE(e.stock(3003), 10);
    }

    // A station with one cabinet shows no choice.
    void sansChoixArmoire()
    {
        Fenetre e;
        QVERIFY(e.pret());
        e.jouer([&](FrmMaintenance& f) {
            QCOMPARE(f.armoires(), QList<int> { 1 });
            QVERIFY(!f.boutonArmoire(1));
            QVERIFY(f.findChild<QWidget*>(QStringLiteral("ChoixArmoires"))->isHidden());
        });
    }

    // Every movement of stock by maintenance is recorded: who, when, which
    // cabinet and unit, which article, how many slots loaded and emptied.
    void mouvementsEnregistres()
    {
        Fenetre e;
        QVERIFY(e.pret());
        e.plan(1, 1, 1001);
        e.plan(1, Colonne, 2002);
        e.charger(1, Fenetre::empl(4), 2002);
        e.station.UtilisateurCourant.NoBadge = QStringLiteral("999");
        e.jouer([&](FrmMaintenance& f) {
            cliquer(f.Command2());
            cliquer(f.Command3(Colonne));
            cliquer(f.Command4(4));
            cliquer(f.Command6());
            cliquer(f.Command5());
            cliquer(f.Command1());
            cliquer(f.boutonConfirmer());
        });
        QCOMPARE(e.mouvements(), (QStringList { QStringLiteral("Valider 999 1 COLONNE 3 2002 0 1"), QStringLiteral("Tout Remplir 999 1 COLONNE 1 1001 4 0"), QStringLiteral("Tout Remplir 999 1 COLONNE 3 2002 4 0") }));
        QCOMPARE(e.valeur(QStringLiteral("SELECT MIN(LaDate) FROM MouvementMaintenance")).toString(), QStringLiteral("2026-03-02 10:00:00"));
        QCOMPARE(e.stock(2002), 10 + 1 - 4);
    }

    // The window closes itself 60 seconds after the last press on a
    // working button (refill, panel, column, floor, validation, panel
    // exit, or any button of the console), taking the console with it.
    // The expert label does not count. Marks not validated are lost.
    void inactivite_data()
    {
        QTest::addColumn<QString>("geste");
        QTest::addColumn<qint64>("duree");
        QTest::newRow("untouched") << "" << qint64(60000);
        QTest::newRow("floor marked at 30 s") << "etage" << qint64(90000);
        QTest::newRow("expert label at 30 s") << "expert" << qint64(60000);
        QTest::newRow("console open, pressed at 30 s") << "console" << qint64(90000);
        QTest::newRow("fault manual open") << "manuel" << qint64(60000);
        QTest::newRow("fault manual open, code looked up at 30 s") << "manuel trouve" << qint64(90000);
    }
    void inactivite()
    {
        QFETCH(QString, geste);
        QFETCH(qint64, duree);
        Fenetre e;
        QVERIFY(e.pret());
        e.plan(1, Colonne, 1001);
        QVERIFY(installerBibliothequeSimulee(e.dossier, QStringLiteral("libarcpci.so")));
        e.manuelPannes();
        const bool manuel = geste.startsWith(QLatin1String("manuel"));
        QPointer<debesGestX> console;
        bool consoleFermee = false;
        bool manuelFerme = false;
        e.jouer(
            [&](FrmMaintenance& f) {
                cliquer(f.Command2());
                cliquer(f.Command3(Colonne));
                e.horloge.programmer(30000, [&] {
                    if (geste == QLatin1String("etage"))
                        cliquer(f.Command4(1));
                    else if (geste == QLatin1String("expert"))
                        QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
                    else if (geste == QLatin1String("console")) {
                        console = f.console();
                        QVERIFY(console);
                        cliquer(console->bouton(QStringLiteral("raztpv")));
                    } else if (geste == QLatin1String("manuel trouve")) {
                        QVERIFY(f.manuel());
                        f.manuel()->Text1()->setText(QStringLiteral("110"));
                        cliquer(f.manuel()->Command1());
                        QCOMPARE(f.manuel()->labelEtape()->text(), QStringLiteral("10"));
                    }
                });
                if (geste == QLatin1String("console")) {
                    QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
                    cliquer(f.Command8());
                    // Back here once the console has closed.
                    consoleFermee = !f.console();
                }
                if (manuel) {
                    QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
                    cliquer(f.Command9());
                    // Back here once the manual has closed, with the window.
                    manuelFerme = !f.manuel() && e.ouverture.msecsTo(e.horloge.maintenant()) == duree + 50;
                }
            },
            false);
        if (geste == QLatin1String("console")) {
            QVERIFY(consoleFermee);
            QVERIFY(console.isNull());
        }
        if (manuel)
            QVERIFY(manuelFerme);
        QCOMPARE(e.dureeOuverte(), duree + 50);
        QVERIFY(e.reference(1, Fenetre::empl(1)).isNull());
        QCOMPARE(e.stock(1001), 10);
    }

    // The expert label reveals the two tools; each opens over the window
    // and hands it back when closed.
    void outilsExperts()
    {
        Fenetre e;
        QVERIFY(e.pret());
        QVERIFY(installerBibliothequeSimulee(e.dossier, QStringLiteral("libarcpci.so")));
        bool consoleVue = false;
        bool manuelVu = false;
        e.jouer([&](FrmMaintenance& f) {
            QVERIFY(f.Command8()->isHidden());
            QVERIFY(f.Command9()->isHidden());
            QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
            QVERIFY(f.Command8()->isVisible());
            QVERIFY(f.Command9()->isVisible());
            capturerSiDemande(f, QStringLiteral("maintenance-expert"));
            e.horloge.programmer(100, [&] {
                consoleVue = f.console() && f.console()->isVisible() && f.console()->lectureActive();
                cliquer(f.console()->bouton(QStringLiteral("closePcib")));
            });
            cliquer(f.Command8());
            QVERIFY(!f.console());
            // No manual in this folder: the window says so and closes after 2 s.
            e.horloge.programmer(100, [&] { manuelVu = f.manuel() && f.manuel()->isVisible(); });
            cliquer(f.Command9());
            QVERIFY(!f.manuel());
            cliquer(f.Command7());
        },
            false);
        QVERIFY(consoleVue);
        QVERIFY(manuelVu);
    }

    // A cabinet without Machines row has no columns; the window still opens,
    // shows 0 % and closes.
    void armoireAbsente()
    {
        Fenetre e { QString() };
        e.jouer([&](FrmMaintenance& f) {
            QCOMPARE(f.armoire().dimensions.colonnes, 0);
            QCOMPARE(f.TauxRempli()->texte()->text(), QStringLiteral("0%"));
            cliquer(f.Command2());
            QVERIFY(visibles([&](int c) { return f.Command3(c); }, FrmMaintenance::ColonnesMax).isEmpty());
            cliquer(f.Command5());
            cliquer(f.Command7());
            QVERIFY(!f.isVisible());
        });
        QCOMPARE(e.contextesJournal(), QStringList { QLatin1String(FrmMaintenance::ContexteChargement) });
    }

    // When the station quits, the window and an open console unwind at once.
    void arretDeLaStation()
    {
        Fenetre e;
        QVERIFY(e.pret());
        QVERIFY(installerBibliothequeSimulee(e.dossier, QStringLiteral("libarcpci.so")));
        bool revenu = false;
        e.jouer(
            [&](FrmMaintenance& f) {
                QTest::mouseClick(f.LabelMenuExpert(), Qt::LeftButton);
                e.horloge.programmer(100, [&] { e.horloge.demanderArret(); });
                cliquer(f.Command8());
                revenu = true;
            },
            false);
        QVERIFY(revenu);
        QVERIFY(e.dureeOuverte() < 1000);
    }
};

QTEST_MAIN(TestFrmMaintenance)
#include "tst_frmmaintenance.moc"
