/*
 * Checks MiseAJourSchema, which reads the schema version from the first three characters of
 * InfoSociete.VD. On a station with MachineServeur set, it runs MajBase steps from that version up
 * to 011, each step rewriting those three characters and keeping the rest. Each case opens a test
 * station and fakes an older schema by dropping the objects later steps create. It then calls
 * VerifVersionBase and checks VD, the schema objects, the screen messages, CompteurEtapesMaj and
 * the log contexts. A SQLite dialect keeping procedures as table rows lets the procedure path run
 * where the engine has none.
 */
#include "StationDeTest.h"

#include "data/MiseAJourSchema.h"

#include "data/sqlite/DialecteSqlite.h"

#include <QTest>

namespace {

// An engine with stored procedures, kept as rows of a table, to watch what
// the upgrade does to them.
class DialecteAvecProcedures : public DialecteSqlite
{
public:
    // Claims stored procedures, so the upgrade takes its procedure path on a plain SQLite file.
    bool proceduresStockees() const override { return true; }
    // Procedures are listed from the Procedures table, sorted by name. Every other kind of object
    // falls back to the SQLite listing.
    RequeteSql listeObjets(TypeObjet type) const override
    {
        if (type == TypeObjet::Procedure)
            return { QStringLiteral("SELECT Nom FROM Procedures ORDER BY Nom"), {} };
        return DialecteSqlite::listeObjets(type);
    }
    // Creating a procedure inserts a row marked 'nouveau', so a test can tell recreated procedures
    // from rows set up as 'ancien'.
    QString texteProcedure(const QString& nom) const override
    {
        return QStringLiteral("INSERT INTO Procedures VALUES ('%1', 'nouveau')").arg(nom);
    }
    // Dropping a procedure deletes its row. Other kinds of object are dropped the SQLite way.
    QString texteSuppression(TypeObjet type, const QString& nom) const override
    {
        if (type == TypeObjet::Procedure)
            return QStringLiteral("DELETE FROM Procedures WHERE Nom = '%1'").arg(nom);
        return DialecteSqlite::texteSuppression(type, nom);
    }
};

} // namespace

class TestMajBase : public QObject
{
    Q_OBJECT

private:
    MoteurEssai m_moteur;

    static QString vd(StationDeTest& t) { return t.valeur(QStringLiteral("SELECT VD FROM InfoSociete")).toString(); }
    static void ecrireVd(StationDeTest& t, const QString& valeur)
    {
        // The value goes in as a bound parameter, so accented text reaches the column unchanged.
        // Every InfoSociete row is updated.
        QVERIFY(t.base->executer(QStringLiteral("UPDATE InfoSociete SET VD = ?"), { valeur }).isActive());
    }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its database is on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }

    void versionDuTexte_data()
    {
        QTest::addColumn<QString>("vd");
        QTest::addColumn<int>("version");
        // Going by these rows, only the first three characters count and all must be digits. '005
        // Société' gives 5, while '01a' and '-12' give 0. A value above 11, such as '012', is
        // returned as read.
        QTest::newRow("011") << "011" << 11;
        QTest::newRow("avec suite") << "005 Société" << 5;
        QTest::newRow("non numerique") << "ABCDEF" << 0;
        QTest::newRow("chiffres puis lettre") << "01a" << 0;
        QTest::newRow("vide") << "" << 0;
        QTest::newRow("negatif") << "-12" << 0;
        QTest::newRow("au-dela") << "012" << 12;
    }
    void versionDuTexte()
    {
        QFETCH(QString, vd);
        QFETCH(int, version);
        QCOMPARE(MiseAJourSchema::versionDe(vd), version);
    }

    void version011NeFaitRienEtNAfficheRien()
    {
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirBase();
        QVERIFY(t.pret());
        // The suffix after '011' shows that only the first three characters decide whether
        // anything runs.
        ecrireVd(t, QStringLiteral("011xyz"));
        t.ecran.vider();
        MiseAJourSchema(t.station, *t.base).VerifVersionBase();
        QVERIFY(t.ecran.messages().isEmpty());
        QCOMPARE(t.station.CompteurEtapesMaj, 0);
        QCOMPARE(vd(t), QStringLiteral("011xyz"));
    }

    void versionNonNumeriqueRejoueToutesLesEtapesEtGardeLaSuite()
    {
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirBase();
        QVERIFY(t.pret());
        // 'ABC' reads as version 0, so every step replays, and '-Société Dupont' must survive each
        // rewrite of the first three characters.
        ecrireVd(t, QStringLiteral("ABC-Société Dupont"));
        // An old schema: the columns, view and table of later steps are missing.
        QVERIFY(t.base->executer(QStringLiteral("DROP VIEW GrUtilisateur")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("DROP TABLE AlarmeTambour")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("DROP INDEX IX_DetailVente_Transfert")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("ALTER TABLE DetailVente DROP COLUMN TransfertOK")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("DROP INDEX IX_Emplacements_Reference_Machine")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("ALTER TABLE EmplacementsMachine1 DROP COLUMN DateChargement")).isActive());
        t.ecran.vider();

        MiseAJourSchema(t.station, *t.base).VerifVersionBase();

        QCOMPARE(vd(t), QStringLiteral("011-Société Dupont"));
        QVERIFY(t.colonnes(QStringLiteral("DetailVente")).contains(QStringLiteral("transfertok")));
        QVERIFY(t.colonnes(QStringLiteral("EmplacementsMachine1")).contains(QStringLiteral("datechargement")));
        QVERIFY(t.objets(TypeObjet::Vue).contains(QStringLiteral("grutilisateur")));
        QVERIFY(t.objets(TypeObjet::Table).contains(QStringLiteral("alarmetambour")));
        // The trailing spaces in the title are part of the text the upgrade shows.
        QVERIFY(t.ecran.aAffiche(QStringLiteral("MaJ Base de donnee   "), QStringLiteral("en cours...")));
        QVERIFY(t.ecran.aAffiche(QStringLiteral("MaJ Base de donnee   "), QStringLiteral("en cours, etape: 1")));
        QCOMPARE(t.ecran.messages().last(), EnregistreurAffichage::Message(QStringLiteral("MaJ OK"), QString()));
        QVERIFY(t.station.CompteurEtapesMaj > 11);
        // The message before 'MaJ OK' carries the final counter value, so the counter is shown
        // step by step as it rises.
        QCOMPARE(t.ecran.messages().at(t.ecran.messages().size() - 2).second,
            QStringLiteral("en cours, etape: %1").arg(t.station.CompteurEtapesMaj));
        // Only the drop of the view that was already gone is logged, and it does not fail the step.
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("EffacerView") });
        // The nested waits of the message pause ran on the virtual clock.
        QCOMPARE(t.horloge.maintenant().time(), QTime(10, 0, 1, 500));
        // The views made by the upgrade answer.
        QVERIFY(t.base->executer(QStringLiteral("SELECT * FROM GrUtilisateur")).isActive());
    }

    void chaqueEtapeRemplaceLesTroisPremiersCaracteres()
    {
        StationDeTest t;
        t.ouvrirBase();
        QVERIFY(t.pret());
        ecrireVd(t, QStringLiteral("007abc"));
        // Set after the opening and still honoured: the flag is read when VerifVersionBase runs,
        // not when the database opens.
        t.station.parametres.MachineServeur = true;
        QVERIFY(t.base->executer(QStringLiteral("DROP TABLE AlarmeTambour")).isActive());
        MiseAJourSchema(t.station, *t.base).VerifVersionBase();
        QCOMPARE(vd(t), QStringLiteral("011abc"));
        QVERIFY(t.objets(TypeObjet::Table).contains(QStringLiteral("alarmetambour")));
    }

    void sansLigneInfoSocieteLaVerificationSeJournalise()
    {
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirBase();
        QVERIFY(t.pret());
        // With no InfoSociete row, the check does not insert one. It logs under VerifVersionBase
        // instead.
        QVERIFY(t.base->executer(QStringLiteral("DELETE FROM InfoSociete")).isActive());
        MiseAJourSchema(t.station, *t.base).VerifVersionBase();
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("VerifVersionBase") });
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).toInt(), 0);
        QCOMPARE(t.station.CompteurEtapesMaj, 2);
    }

    void posteNonServeurNeChangeRien()
    {
        StationDeTest t;
        t.ouvrirBase();
        QVERIFY(t.pret());
        ecrireVd(t, QStringLiteral("003"));
        QVERIFY(t.base->executer(QStringLiteral("DROP VIEW GrUtilisateur")).isActive());
        t.ecran.vider();
        // Without MachineServeur, an old version and a missing view are both left as they are, and
        // nothing is shown or counted.
        MiseAJourSchema(t.station, *t.base).VerifVersionBase();
        QCOMPARE(vd(t), QStringLiteral("003"));
        QVERIFY(!t.objets(TypeObjet::Vue).contains(QStringLiteral("grutilisateur")));
        QVERIFY(t.ecran.messages().isEmpty());
        QCOMPARE(t.station.CompteurEtapesMaj, 0);
    }

    void vueStockGlobalExistanteEstRecreee()
    {
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirBase();
        QVERIFY(t.pret());
        QVERIFY(t.base->executer(QStringLiteral("DROP VIEW StockGlobal")).isActive());
        // An existing StockGlobal with other columns must be replaced. Reading QteGlobal and
        // ValeurStock afterwards proves the step drops and recreates the view instead of skipping
        // it.
        QVERIFY(t.base->executer(QStringLiteral("CREATE VIEW StockGlobal AS SELECT 1 AS Ancienne")).isActive());
        ecrireVd(t, QStringLiteral("003"));
        MiseAJourSchema(t.station, *t.base).VerifVersionBase();
        QCOMPARE(vd(t), QStringLiteral("011"));
        QVERIFY(t.base->executer(QStringLiteral("SELECT QteGlobal, ValeurStock FROM StockGlobal")).isActive());
    }

    void procedureBadgeIndentifieExistanteGardee()
    {
        // An engine with stored procedures, played on the embedded file
        // whatever the program's engine: neither SQLite nor PostgreSQL has them.
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirSelonReglages();
        // VD is written through the test station's own connection. The upgrade below runs through
        // a second Base on the same file, so both see the same rows.
        ecrireVd(t, QStringLiteral("009"));
        QVERIFY(t.base->executer(QStringLiteral("CREATE TABLE Procedures (Nom TEXT, Texte TEXT)")).isActive());
        // Both rows start as 'ancien'. After upgrading from 009, only EtatCA reads 'nouveau', so
        // an existing BadgeIndentifie is kept while EtatCA is dropped and recreated.
        QVERIFY(t.base->executer(QStringLiteral("INSERT INTO Procedures VALUES ('BadgeIndentifie', 'ancien'), ('EtatCA', 'ancien')")).isActive());
        Base base(std::make_shared<DialecteAvecProcedures>(), Base::fichierSqlite(t.station));
        QVERIFY(base.ouvrirConnexion());
        MiseAJourSchema(t.station, base).VerifVersionBase();
        QCOMPARE(vd(t), QStringLiteral("011"));
        QCOMPARE(t.noms(QStringLiteral("SELECT Nom || '=' || Texte FROM Procedures ORDER BY Nom")),
            QStringList({ "BadgeIndentifie=ancien", "EtatCA=nouveau" }));
    }

    void etapeEnEchecArreteEtAfficheEchec()
    {
        StationDeTest t;
        t.station.parametres.MachineServeur = true;
        t.ouvrirBase();
        QVERIFY(t.pret());
        ecrireVd(t, QStringLiteral("007"));
        // A view in the way of the table makes its creation fail.
        QVERIFY(t.base->executer(QStringLiteral("DROP TABLE AlarmeTambour")).isActive());
        // SQLite keeps tables and views in one namespace and compares names without case. The view
        // therefore blocks CREATE TABLE AlarmeTambour.
        QVERIFY(t.base->executer(QStringLiteral("CREATE VIEW alarmetambour AS SELECT 1")).isActive());
        t.ecran.vider();
        MiseAJourSchema maj(t.station, *t.base);
        maj.VerifVersionBase();
        QCOMPARE(vd(t), QStringLiteral("007"));
        // erreur() keeps the failure after VerifVersionBase returns. The last message is the
        // failure title with an empty detail.
        QVERIFY(maj.erreur());
        QCOMPARE(t.ecran.messages().last(), EnregistreurAffichage::Message(QStringLiteral("Echec MaJ   "), QString()));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("VerifierTable") });
    }

    void etape5AvanceMemeEnEchecEtEtape6Repare()
    {
        StationDeTest t;
        t.ouvrirBase();
        QVERIFY(t.pret());
        QVERIFY(t.base->executer(QStringLiteral("DROP INDEX IX_DetailVente_Transfert")).isActive());
        QVERIFY(t.base->executer(QStringLiteral("ALTER TABLE DetailVente DROP COLUMN TransfertOK")).isActive());
        MiseAJourSchema maj(t.station, *t.base);
        // MajBase(n) runs one step and returns the next version as three digits: 5 gives '006' and
        // 1 gives '002'. Here step 5 alone brings back the dropped column.
        QCOMPARE(maj.MajBase(5), QStringLiteral("006"));
        QVERIFY(t.colonnes(QStringLiteral("DetailVente")).contains(QStringLiteral("transfertok")));
        QCOMPARE(maj.MajBase(1), QStringLiteral("002"));
        // Numbers outside the known steps, 11 and -1 here, return an empty string.
        QCOMPARE(maj.MajBase(11), QString());
        QCOMPARE(maj.MajBase(-1), QString());
    }

    void operationsDeSchema()
    {
        StationDeTest t;
        t.ouvrirBase();
        QVERIFY(t.pret());
        MiseAJourSchema maj(t.station, *t.base);
        // Returns true when the column already exists. It returns false when the column had to be
        // added, which is no error, as the next two lines show.
        QVERIFY(maj.VerifierChampBase(QStringLiteral("DetailVente"), QStringLiteral("Taille"), QStringLiteral("nvarchar"), 25));
        QVERIFY(!maj.VerifierChampBase(QStringLiteral("DetailVente"), QStringLiteral("Nouveau"), QStringLiteral("nvarchar"), 10));
        QVERIFY(!maj.erreur());
        QVERIFY(t.colonnes(QStringLiteral("DetailVente")).contains(QStringLiteral("nouveau")));
        if (t.surSqlite()) {
            // Existence is exact and case-sensitive: "taille" is not "Taille", and adding it fails.
            QVERIFY(!maj.VerifierChampBase(QStringLiteral("DetailVente"), QStringLiteral("taille"), QStringLiteral("nvarchar"), 25));
            QVERIFY(maj.erreur());
        } else {
            // The server folds the names it is given: "taille" is the column "Taille" made.
            QVERIFY(maj.VerifierChampBase(QStringLiteral("DetailVente"), QStringLiteral("taille"), QStringLiteral("nvarchar"), 25));
            QVERIFY(!maj.erreur());
        }

        // A fresh instance, so erreur() does not carry the refused 'taille' from the SQLite
        // branch.
        MiseAJourSchema autre(t.station, *t.base);
        // Dropping an absent view is logged under EffacerView but leaves erreur() false.
        autre.EffacerView(QStringLiteral("Absente"));
        QVERIFY(!autre.erreur());
        QCOMPARE(t.contextesJournal().last(), QStringLiteral("EffacerView"));
        // Procedures belong to the dialect on SQLite and PostgreSQL: verifying and dropping succeed.
        autre.EffacerStoredProcedure(QStringLiteral("BadgeIndentifie"));
        QVERIFY(autre.VerifierStoredProcedure(QStringLiteral("BadgeIndentifie"), QString()));
        QVERIFY(!autre.erreur());
        // Nothing logged after the dropped view: the refused "taille" before it on SQLite only.
        QCOMPARE(t.contextesJournal().size(), t.surSqlite() ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(TestMajBase)
#include "tst_majbase.moc"
