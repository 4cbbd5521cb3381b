/*
 * Tests DonneesDemo::creerDossier. One test builds a demo station folder in a scratch directory.
 * It then reads the folder's ini through LecteurParametres and opens its database through Base,
 * checking settings, table sizes, slot contents, sales history and the queries a sales cycle runs.
 * The other two tests check refusal: an existing station folder is left byte for byte, and a path
 * that cannot be created leaves nothing behind. Each call gets the same fixed `maintenant`, so
 * generated dates are reproducible.
 */
#include "data/StationDeTest.h"

#include "core/LecteurParametres.h"
#include "demo/DonneesDemo.h"

#include <QFile>
#include <QTest>

class TestDemo : public QObject
{
    Q_OBJECT

private:
    // Fixed moment passed to every creerDossier call; the sales-date checks below compare against
    // it rather than the real clock.
    const QDateTime maintenant { QDate(2026, 3, 12), QTime(10, 0) };

private slots:
    void dossierDemoComplet()
    {
        DossierStation racine;
        const QString dossier = racine.chemin(QStringLiteral("demo"));
        QString erreur;
        QVERIFY2(DonneesDemo::creerDossier(dossier, &erreur, maintenant), qPrintable(erreur));
        QVERIFY(racine.existe(QStringLiteral("demo/MAINTEN.MDB")));

        StationDeTest t;
        Station station(dossier, t.horloge, t.afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        QCOMPARE(station.parametres.Moteur, QStringLiteral("SQLITE"));
        QCOMPARE(station.parametres.NbMachine, 2);
        QCOMPARE(station.parametres.TypeLecteurBadge, TypeLecteur::Serie);
        QVERIFY(station.parametres.MachineServeur);
        for (int type : station.parametres.TypeMachine)
            QVERIFY(type != 0);
        // The two machines must have different types; the query below ties the first to shelf
        // loading (ETAGE) and the second to column loading (COLONNE).
        QVERIFY(station.parametres.TypeMachine.at(0) != station.parametres.TypeMachine.at(1));

        t.base = Base::ouvrir(station);
        QVERIFY(t.base->estOuverte());
        QCOMPARE(t.valeur(QStringLiteral("SELECT VD FROM InfoSociete")).toString(), QStringLiteral("011"));
        QCOMPARE(t.noms(QStringLiteral("SELECT Chargement || '/' || Type FROM Machines ORDER BY NoMachine")),
            QStringList({ "ETAGE/" + QString::number(station.parametres.TypeMachine.at(0)),
                "COLONNE/" + QString::number(station.parametres.TypeMachine.at(1)) }));
        // 5 × 18 + 4 × 9 = 90 + 36 = 126 slot rows in total; the same 126 bounds the loaded-slot
        // count further down.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1")).toInt(), 5 * 18 + 4 * 9);
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM ConfigMachines")).toInt(), 5 + 9);
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM ArticleEnStock")).toInt(), 30);
        QVERIFY(t.valeur(QStringLiteral("SELECT COUNT(DISTINCT Taille) FROM ArticleEnStock WHERE Famille = 1")).toInt() >= 4);
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(DISTINCT NoBadge) FROM Utilisateurs")).toInt(), 50);
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM BadgeMaintenance WHERE NoBadge = ?"),
                      { QString::fromLatin1(DonneesDemo::BadgeMaintenance) })
                     .toInt(),
            1);
        QVERIFY(t.valeur(QStringLiteral("SELECT COUNT(*) FROM ProfileQuota WHERE Profile LIKE 'ILLIMIT%'")).toInt() == 1);
        QVERIFY(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Quota")).toInt() > 20);
        const int charges = t.valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference IS NOT NULL")).toInt();
        // Strictly between 60 and 126, so more than half the slots are loaded but at least one is
        // empty.
        QVERIFY(charges > 60 && charges < 126);
        // Every loaded slot holds its unit's article.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 e JOIN Machines m ON m.NoMachine = e.NoMachine "
                                         "JOIN ConfigMachines c ON c.NoMachine = e.NoMachine AND c.Etage = "
                                         "CASE m.Chargement WHEN 'ETAGE' THEN e.Etage ELSE e.Colonne END "
                                         "WHERE e.Reference IS NOT NULL AND e.Reference <> c.ReferenceArticle"))
                     .toInt(),
            0);
        QVERIFY(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toInt() > 200);
        // The LEFT JOIN leaves d.NumVente NULL for a sale with no detail row, so zero means every
        // sale has at least one detail line.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes v LEFT JOIN DetailVente d ON d.NumVente = v.NumVente "
                                         "WHERE d.NumVente IS NULL"))
                     .toInt(),
            0);
        const QDateTime premiere = t.valeur(QStringLiteral("SELECT MIN(LaDate) FROM Ventes")).toDateTime();
        const QDateTime derniere = t.valeur(QStringLiteral("SELECT MAX(LaDate) FROM Ventes")).toDateTime();
        // History must span more than 80 days and end before `maintenant`, so no sale lies in the
        // future.
        QVERIFY(premiere.daysTo(derniere) > 80);
        QVERIFY(derniere < maintenant);
        // A few articles run low, so the stock-alert mail has something to say.
        QVERIFY(t.valeur(QStringLiteral("SELECT COUNT(*) FROM AlertStock")).toInt() > 0);

        // The cycle's queries find their rows.
        QSqlQuery badge = t.base->BadgeIndentifie(DonneesDemo::badge(1));
        QVERIFY(badge.next());
        QVERIFY(!badge.value(QStringLiteral("TailleM")).toString().isEmpty());
        // Takes the article code configured for machine 1, unit 1, and requires SelectionProduit
        // to find at least one row for it.
        const int code = t.valeur(QStringLiteral("SELECT CodeArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 1")).toInt();
        QVERIFY(t.base->SelectionProduit(code, 1).next());
    }

    void dossierDeStationExistantRefuse()
    {
        // The folder already holds an ini, so creerDossier must fail with a message, keep
        // automat.ini unchanged and create no EPI.db.
        DossierStation racine(QStringLiteral("[Machine]\nNbMachine=1\n"));
        const QByteArray avant = racine.lire(QStringLiteral("automat.ini"));
        QString erreur;
        QVERIFY(!DonneesDemo::creerDossier(racine.dossier(), &erreur, maintenant));
        QVERIFY(!erreur.isEmpty());
        QCOMPARE(racine.lire(QStringLiteral("automat.ini")), avant);
        QVERIFY(!racine.existe(QStringLiteral("EPI.db")));
    }

    void echecSansRienLaisser()
    {
        DossierStation racine;
        // A plain file named "fichier" blocks creating "fichier/demo" as a directory; after the
        // failure the root must hold only that file, with no partial output.
        QVERIFY(racine.ecrire(QStringLiteral("fichier"), "x"));
        QString erreur;
        QVERIFY(!DonneesDemo::creerDossier(racine.chemin(QStringLiteral("fichier/demo")), &erreur, maintenant));
        QVERIFY(!erreur.isEmpty());
        QCOMPARE(racine.fichiers(), QStringList { QStringLiteral("fichier") });
    }
};

// Runs the tests without a GUI application; the trailing moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
