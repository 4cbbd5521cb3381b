/*
 * Tests of the Base database layer, run on whichever engine the test program was started for: the
 * embedded file or a database server reached through MoteurEssai. Most cases build a fresh
 * StationDeTest, open its database and check with pret() that it landed on the engine asked for.
 * They then fill rows through the executer, vente and articles helpers and compare what the Base
 * queries return with expected rows, sums and ordered column names read by champs. Some checks
 * branch on surSqlite() where the two engines differ, such as query plans against the server's
 * index catalogue.
 */
#include "StationDeTest.h"

#include "data/SchemaBase.h"
#include "data/Transaction.h"
#include "data/sqlite/DialecteSqlite.h"

#include <QFile>
#include <QSqlRecord>
#include <QTest>

namespace {

// Lower-case: the server folds the names it is given, and the station
// reads its columns by name whatever their case.
QStringList champs(const QSqlQuery& requete)
{
    // Names come from the query's record, not from a fetched row, so this works before next() is
    // called. They keep the order of the SELECT list, so each comparison checks the order of the
    // columns as well as their names.
    QStringList noms;
    const QSqlRecord enregistrement = requete.record();
    for (int i = 0; i < enregistrement.count(); ++i)
        noms << enregistrement.fieldName(i).toLower();
    return noms;
}

// Builds an instant on a day of one fixed month, with minute and second defaulting to 0. For
// example, le(5, 23, 59, 59) is the last second of day 5, which the window tests use as an exact
// bound.
QDateTime le(int jour, int heure, int minute = 0, int seconde = 0)
{
    return QDateTime(QDate(2026, 3, jour), QTime(heure, minute, seconde));
}

} // namespace

class TestBase : public QObject
{
    Q_OBJECT

private:
    // The engine for the whole run. Started in initTestCase and asked in the failed-open case
    // whether it is on a server and for that server's host, port and user.
    MoteurEssai m_moteur;

    // On failure the message carries the driver's error text followed by the SQL. QVERIFY2 returns
    // from this helper only.
    static void executer(Base& base, const QString& sql, const QVariantList& valeurs = {})
    {
        const QSqlQuery requete = base.executer(sql, valeurs);
        QVERIFY2(requete.isActive(), qPrintable(requete.lastError().text() + QStringLiteral(" : ") + sql));
    }

    // Adds a sale in two steps. insererAvecIdentifiant creates the Ventes header and returns its
    // NumVente, then one DetailVente line is bound to that number. Utilisateur is always "B1",
    // TypeMouvement 1 and Profile 2, and famille defaults to 1. The instant goes through
    // base.date() before it is bound.
    static void vente(Base& base, const QDateTime& quand, const QString& nom, const QString& prenom, int reference,
        int quantite, int famille = 1)
    {
        QSqlError erreur;
        const QVariant numero = base.insererAvecIdentifiant(QStringLiteral("Ventes"),
            { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
                QStringLiteral("TypeMouvement") },
            { base.date(quand), QStringLiteral("B1"), nom, prenom, 1 }, QStringLiteral("NumVente"), erreur);
        // An invalid number means the header insert failed. The check returns here, so no detail
        // line is bound to a missing sale.
        QVERIFY2(numero.isValid(), qPrintable(erreur.text()));
        executer(base, QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, NoFamille, Profile) "
                                      "VALUES (?, ?, 'Article', ?, ?, 2)"),
            { numero, reference, quantite, famille });
    }

    // Two families, two sizes, one supplier and two articles. Article 100 has code 12, family 1,
    // size 8, 10 in stock and alert 2. Article 101 has code 13, family 2, no size, nothing in
    // stock and alert 3.
    static void articles(Base& base)
    {
        executer(base, QStringLiteral("INSERT INTO Familles VALUES (1, 'Gants'), (2, 'Masques')"));
        executer(base, QStringLiteral("INSERT INTO Tailles VALUES (8, 'T8', 8), (9, 'T9', 9)"));
        executer(base, QStringLiteral("INSERT INTO Fournisseur (No, CodeFournisseur, Societe) VALUES (1, 'F01', 'Protec')"));
        executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, NoFournisseur, "
                                      "QteEnStock, StockAlert) VALUES (100, 12, 'Gant nitrile T8', 1, 8, 1, 10, 2), "
                                      "(101, 13, 'Masque FFP2', 2, NULL, 1, 0, 3)"));
    }

    // Uses the embedded engine's EXPLAIN QUERY PLAN and joins column 3, the text of each plan
    // step, one per line. It is only reached on the embedded engine, because the schema case
    // returns earlier on a server.
    static QString plan(Base& base, const RequeteSql& requete)
    {
        QSqlQuery explication = base.executer(QStringLiteral("EXPLAIN QUERY PLAN ") + requete.sql, requete.valeurs);
        QString details;
        while (explication.next())
            details += explication.value(3).toString() + QLatin1Char('\n');
        return details;
    }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its database is on the engine asked for.
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }

    // Checks a new database in stages. First the schema version row and the AUTOMATE movement
    // type. Then every expected table and view, by lower-case name. Then, depending on the engine,
    // either the server's index names or the embedded file, its journal mode and its query plans.
    void baseNeuveCreeeAvecSonSchema()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        QCOMPARE(t.noms(QStringLiteral("SELECT VD FROM InfoSociete")), QStringList { QString::fromLatin1(SchemaBase::Version) });
        QCOMPARE(t.noms(QStringLiteral("SELECT TypeMouvementLibel FROM TypeMouvement WHERE TypeMouvementLibel LIKE 'AUTOMATE'")),
            QStringList { QStringLiteral("AUTOMATE") });
        const QStringList tables = t.objets(TypeObjet::Table);
        for (const char* table : { "InfoSociete", "Machines", "EmplacementsMachine1", "ConfigMachines", "ArticleEnStock",
                 "Familles", "Tailles", "Fournisseur", "Utilisateurs", "Services", "Sites", "ProfileQuota", "Quota",
                 "TypeMouvement", "Ventes", "DetailVente", "AlarmeTambour", "ImageProduit", "CA", "FichierTransfer",
                 "Detail", "BadgeMaintenance", "ModuleExtention" })
            QVERIFY2(tables.contains(QString::fromLatin1(table).toLower()), table);
        const QStringList vues = t.objets(TypeObjet::Vue);
        for (const char* vue : { "StockGlobal", "GrUtilisateur", "AlertStock" })
            QVERIFY2(vues.contains(QString::fromLatin1(vue).toLower()), vue);
        if (!t.surSqlite()) {
            // The indexes the vending cycle's queries need are there (on a
            // table this small the server's planner reads the table anyway).
            const QStringList index = t.noms(QStringLiteral("SELECT indexname FROM pg_indexes"));
            // These names are lower-case because the server folds them. The embedded plans further
            // on are searched for the mixed-case names.
            for (const char* nom : { "ix_utilisateurs_badge", "ix_emplacements_reference_machine", "ix_ventes_nom_date" })
                QVERIFY2(index.contains(QLatin1String(nom)), nom);
            return;
        }
        // The embedded file is made under a temporary name, in WAL mode.
        QVERIFY(QFile::exists(t.dossier.chemin(QStringLiteral("EPI.db"))));
        // The temporary ".creation" file no longer exists once the database is in place.
        QVERIFY(!QFile::exists(t.dossier.chemin(QStringLiteral("EPI.db.creation"))));
        QCOMPARE(t.valeur(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // The queries of the vending cycle find their index.
        const QDateTime instant = le(2, 10);
        // The bound value only fills the placeholder. Only the index name in the plan text is
        // checked.
        QVERIFY(plan(base, base.dialecte().BadgeIndentifie(QStringLiteral("x"))).contains(QStringLiteral("IX_Utilisateurs_Badge")));
        const QString planProduit = plan(base, base.dialecte().SelectionProduit(12, 1));
        // On failure the whole plan is printed, to show which access path was chosen instead.
        QVERIFY2(planProduit.contains(QStringLiteral("IX_Emplacements_Reference_Machine")), qPrintable(planProduit));
        // The same instant serves as both bounds. The plan depends on the shape of the query, not
        // on the range.
        QVERIFY(plan(base, base.dialecte().SelectionQuotaConso(instant, instant, QStringLiteral("a"), QStringLiteral("b"), 1))
                    .contains(QStringLiteral("IX_Ventes_Nom_Date")));
    }

    // On a server, StationDeTest remembers the name of the database it created, so the second
    // ouvrirBase opens that same database instead of a new one. That is why the inserted row must
    // still be there.
    void baseExistanteRouverteSansToucherAuxDonnees()
    {
        StationDeTest t;
        executer(t.ouvrirBase(), QStringLiteral("INSERT INTO Sites VALUES (5, 'Lyon')"));
        // The station holds the raw pointer handed over by setBase. It is cleared before the Base
        // is destroyed, so the station never points at a deleted object.
        t.station.setBase(nullptr);
        t.base.reset();
        t.ouvrirBase();
        QVERIFY(t.pret());
        QCOMPARE(t.noms(QStringLiteral("SELECT NomSite FROM Sites")), QStringList { QStringLiteral("Lyon") });
    }

    // A database that cannot be opened is logged once, leaves the Base
    // closed, and on the embedded engine leaves no file behind.
    void baseImpossibleAOuvrirEstJournaliseeSansFichierLaisse_data()
    {
        // Each engine gets two rows. On the embedded engine: a name inside a folder that does not
        // exist, and a file holding bytes that are not a database. On the server: an absent
        // database with the right password, and a wrong password, so exactly one thing fails per
        // row.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("motDePasse");
        if (MoteurEssai::demande() == QLatin1String("SQLITE")) {
            QTest::newRow("dossier absent") << "absent/EPI" << QByteArray() << QString();
            QTest::newRow("fichier qui n'est pas une base") << "EPI" << QByteArray("ceci n'est pas une base SQLite, loin de là")
                                                            << QString();
            return;
        }
        QTest::newRow("base absente") << "absente" << QByteArray() << ServeurPostgres::MotDePasse;
        QTest::newRow("mot de passe refuse") << "postgres" << QByteArray() << "faux";
    }
    void baseImpossibleAOuvrirEstJournaliseeSansFichierLaisse()
    {
        QFETCH(QString, nom);
        QFETCH(QByteArray, contenu);
        QFETCH(QString, motDePasse);
        StationDeTest t;
        Parametres& p = t.station.parametres;
        p.Nom = nom;
        // On a server the settings are pointed at the test server. The port goes into automat.ini
        // (CRLF line ends, "[Base de donnée]" section), and engine, host, user and the row's
        // password go into the parameters. Nom names the database.
        if (m_moteur.surServeur()) {
            const ServeurBase serveur = m_moteur.serveur(nom);
            QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"), QStringLiteral("[Base de donnée]\r\nPort=%1\r\n").arg(serveur.port)));
            p.Moteur = QStringLiteral("POSTGRESQL");
            p.Serveur = serveur.hote;
            p.Utilisateur = serveur.utilisateur;
            p.P = motDePasse;
        }
        if (!contenu.isEmpty())
            QVERIFY(t.dossier.ecrire(nom + QStringLiteral(".db"), contenu));
        // Opens through Base::ouvrir with the settings just written, not through the test engine's
        // helper, so the row's settings are what fail.
        Base& base = t.ouvrirSelonReglages();
        // Even a failed open yields a Base carrying the dialect of the engine asked for.
        QCOMPARE(base.dialecte().nom(), MoteurEssai::demande());
        QVERIFY(!base.estOuverte());
        // The failure is logged exactly once, under the context "Base".
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("Base") });
        // The wrong password must appear in no logged entry.
        QVERIFY(!t.lignesJournal().join(QString()).contains(QStringLiteral("faux")));
        QCOMPARE(t.dossier.lire(nom + QStringLiteral(".db")), contenu);
        QVERIFY(!t.dossier.existe(nom + QStringLiteral(".db.creation")));
        // The closed Base still accepts a query, but the query comes back inactive.
        const QSqlQuery requete = base.executer(QStringLiteral("SELECT 1"));
        QVERIFY(!requete.isActive());
    }

    // The badge holds a quote, a statement separator and a comment marker, and the name holds an
    // apostrophe. Both are stored and found again as plain values, and Utilisateurs still has
    // exactly its one row.
    void valeursLieesJamaisInterpretees()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        const QString badge = QStringLiteral("12'; DROP TABLE Utilisateurs; --");
        executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge) VALUES (?, ?, ?)"),
            { QStringLiteral("D'Artagnan"), QStringLiteral("Charles"), badge });
        QSqlQuery requete = base.BadgeIndentifie(badge);
        QVERIFY(requete.next());
        QCOMPARE(requete.value(QStringLiteral("Nom")).toString(), QStringLiteral("D'Artagnan"));
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")).toInt(), 1);
    }

    // Inserts a sale with only a name and returns its NumVente, or an invalid value on failure.
    // The error itself is discarded.
    static QVariant venteNommee(Base& base, const QString& nom)
    {
        QSqlError erreur;
        return base.insererAvecIdentifiant(QStringLiteral("Ventes"), { QStringLiteral("Nom") }, { nom },
            QStringLiteral("NumVente"), erreur);
    }

    // Each connection reads back the number of its own insert. The first connection's row gets 1,
    // and the second connection, under another connection name, gets 2.
    void identiteRelueParConnexion()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        QCOMPARE(venteNommee(base, QStringLiteral("A")).toLongLong(), 1);
        const std::unique_ptr<Base> autre = base.nouvelleConnexion();
        QVERIFY(autre->estOuverte());
        QVERIFY(autre->nomConnexion() != base.nomConnexion());
        QCOMPARE(venteNommee(*autre, QStringLiteral("B")).toLongLong(), 2);
        // Each connection sees the other's committed rows.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toInt(), 2);
    }

    // A trigger that inserts elsewhere (an audit table with identities of its
    // own, further on) never answers for the sale's number.
    void identiteDeLInsertionPasCelleDUnDeclencheur()
    {
        // Both branches make the trigger's audit row 501. On the embedded engine, AUTOINCREMENT
        // continues after the seeded 500. On the server, the identity starts at 501 and the
        // explicit 500 does not move it. A sale number of 1 therefore cannot be confused with the
        // trigger's 501.
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        if (t.surSqlite()) {
            executer(base, QStringLiteral("CREATE TABLE Audit (No INTEGER PRIMARY KEY AUTOINCREMENT, Quoi TEXT)"));
            executer(base, QStringLiteral("CREATE TRIGGER AuditVentes AFTER INSERT ON Ventes BEGIN "
                                          "INSERT INTO Audit (Quoi) VALUES ('vente'); END"));
        } else {
            // The server's lastval() would answer the trigger's sequence here.
            executer(base, QStringLiteral("CREATE TABLE Audit (No integer GENERATED BY DEFAULT AS IDENTITY (START WITH 501), Quoi text)"));
            executer(base, QStringLiteral("CREATE FUNCTION auditer() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN INSERT INTO Audit (Quoi) VALUES ('vente'); RETURN NEW; END $$"));
            executer(base, QStringLiteral("CREATE TRIGGER AuditVentes AFTER INSERT ON Ventes FOR EACH ROW EXECUTE FUNCTION auditer()"));
        }
        // Seeds the audit table with an explicit number, so the trigger's row follows at a known
        // value.
        executer(base, QStringLiteral("INSERT INTO Audit (No, Quoi) VALUES (500, 'amorce')"));
        QSqlError erreur;
        const QVariant numero = base.insererAvecIdentifiant(QStringLiteral("Ventes"),
            { QStringLiteral("Nom"), QStringLiteral("Prenom") }, { QStringLiteral("D'Éon"), QStringLiteral("Paul") },
            QStringLiteral("NumVente"), erreur);
        QVERIFY2(numero.isValid(), qPrintable(erreur.text()));
        QCOMPARE(numero.toLongLong(), 1);
        // A maximum of 501 proves the trigger did run during the sale insert, so the 1 above
        // really came from Ventes.
        QCOMPARE(t.valeur(QStringLiteral("SELECT MAX(No) FROM Audit")).toInt(), 501);
        QCOMPARE(t.valeur(QStringLiteral("SELECT Nom FROM Ventes WHERE NumVente = 1")).toString(), QStringLiteral("D'Éon"));
        // The statement is finished: the transaction around it commits.
        {
            Transaction transaction(base);
            QVERIFY(venteNommee(base, QStringLiteral("B")).isValid());
            QVERIFY(transaction.valider());
        }
        // Two sales: the one above plus "B" committed inside the transaction.
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toInt(), 2);
    }

    // The insert names a column Ventes does not have. The result is invalid, the error text names
    // that column, and no row is left behind.
    void identiteIllisibleSiLInsertionEchoue()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        QSqlError erreur;
        const QVariant numero = base.insererAvecIdentifiant(QStringLiteral("Ventes"), { QStringLiteral("Inconnue") },
            { 1 }, QStringLiteral("NumVente"), erreur);
        QVERIFY(!numero.isValid());
        QVERIFY2(erreur.text().contains(QStringLiteral("Inconnue"), Qt::CaseInsensitive), qPrintable(erreur.text()));
        QCOMPARE(t.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes")).toInt(), 0);
    }

    // The first scope ends without valider, so its insert is discarded. The second commits, so
    // only its site remains.
    void transactionAnnuleeSiNonValidee()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        {
            Transaction transaction(base);
            QVERIFY(transaction.active());
            executer(base, QStringLiteral("INSERT INTO Sites VALUES (1, 'Annulé')"));
        }
        {
            Transaction transaction(base);
            executer(base, QStringLiteral("INSERT INTO Sites VALUES (2, 'Gardé')"));
            QVERIFY(transaction.valider());
        }
        QCOMPARE(t.noms(QStringLiteral("SELECT NomSite FROM Sites")), QStringList { QStringLiteral("Gardé") });
    }

    // The connection is closed underneath the Base, and reconnecter must reopen it. The checks
    // then read the schema version, and on the embedded engine the journal mode, through the
    // reopened connection.
    void reconnexion()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        base.connexion().close();
        QVERIFY(!base.estOuverte());
        QVERIFY(base.reconnecter());
        QCOMPARE(t.valeur(QStringLiteral("SELECT VD FROM InfoSociete")).toString(), QString::fromLatin1(SchemaBase::Version));
        if (t.surSqlite())
            QCOMPARE(t.valeur(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    // Slots are ranked by oldest DateChargement, then lowest Colonne. Slot 4 (day 1) comes first,
    // then slots 2 (day 3, column 2) and 1 (day 3, column 5), then slot 3 (day 4), giving 4, 2, 1,
    // 3. Slots on machine 2, of article 101, or with no article are left out.
    void selectionProduitLePlusAncienPuisLaColonneLaPlusBasse()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        articles(base);
        const QString insertion = QStringLiteral(
            "INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) VALUES (?, ?, 1, ?, ?, ?)");
        executer(base, insertion, { 1, 1, 5, 100, base.date(le(3, 8)) });
        executer(base, insertion, { 1, 2, 2, 100, base.date(le(3, 8)) });
        executer(base, insertion, { 1, 3, 1, 100, base.date(le(4, 8)) });
        executer(base, insertion, { 1, 4, 1, 100, base.date(le(1, 9)) });
        executer(base, insertion, { 2, 1, 1, 100, base.date(le(1, 8)) }); // another cabinet
        executer(base, insertion, { 1, 5, 1, 101, base.date(le(1, 8)) }); // another article
        executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne) VALUES (1, 6, 1, 1)"));

        QSqlQuery requete = base.SelectionProduit(12, 1);
        QVERIFY(requete.isActive());
        // The expected list is lower-cased like champs, so both engines compare equal whatever
        // case the server returns.
        QCOMPARE(champs(requete),
            StationDeTest::minuscules(QStringList({ "Reference", "Designation", "NomFamille", "CodeArticle", "NoEmpl", "PrixAchatUnit", "CodeFournisseur",
                "Societe", "Ordre", "Famille", "NoTaille", "Taille", "Etage", "Colonne", "NoMachine", "RefFournisseur",
                "DateChargement", "Image" })));
        QList<int> emplacements;
        while (requete.next())
            emplacements << requete.value(QStringLiteral("NoEmpl")).toInt();
        QCOMPARE(emplacements, QList<int>({ 4, 2, 1, 3 }));
        // A new query, because the first was read to its end. Its first row is slot 4, with the
        // family, size and supplier labels joined in.
        QSqlQuery premier = base.SelectionProduit(12, 1);
        QVERIFY(premier.next());
        QCOMPARE(premier.value(QStringLiteral("NomFamille")).toString(), QStringLiteral("Gants"));
        QCOMPARE(premier.value(QStringLiteral("Taille")).toString(), QStringLiteral("T8"));
        QCOMPARE(premier.value(QStringLiteral("Societe")).toString(), QStringLiteral("Protec"));
        QCOMPARE(premier.value(QStringLiteral("DateChargement")).toDateTime(), le(1, 9));
        // No article has code 99, so no slot is returned.
        QVERIFY(!base.SelectionProduit(99, 1).next());
    }

    // The stored badge is "AB12" and it is looked up as "ab12". The matching row brings the labels
    // joined from Tailles for hand size 8 and shoe size 42, along with the service, site and
    // profile names.
    void badgeIdentifieAvecSesLibelles()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        executer(base, QStringLiteral("INSERT INTO Tailles VALUES (8, 'T8', 8), (42, '42', 42)"));
        executer(base, QStringLiteral("INSERT INTO Services VALUES (3, 'Atelier')"));
        executer(base, QStringLiteral("INSERT INTO Sites VALUES (4, 'Lyon')"));
        executer(base, QStringLiteral("INSERT INTO ProfileQuota VALUES (2, 'Soudeur')"));
        executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, TailleChaussure, TailleMain, "
                                      "Service, Site, Quota, MachineAutorise, Langue) VALUES "
                                      "('Martin', 'Paul', 'AB12', 'M001', 42, 8, 3, 4, 2, '1,2', 'FR')"));
        QSqlQuery requete = base.BadgeIndentifie(QStringLiteral("ab12"));
        QCOMPARE(champs(requete),
            StationDeTest::minuscules(QStringList({ "Nom", "Prenom", "NoBadge", "TailleChaussure", "TailleCh", "OrdreCh", "TailleMain", "TailleM", "OrdreM",
                "NoService", "Service", "NomService", "Site", "NomSite", "Quota", "Profile", "NoUtilisateur", "NoSite",
                "MatriculeSalarie", "MachineAutorise", "Langue" })));
        QVERIFY2(requete.next(), "badge numbers compare without case, as on the server");
        QCOMPARE(requete.value(QStringLiteral("TailleM")).toString(), QStringLiteral("T8"));
        QCOMPARE(requete.value(QStringLiteral("OrdreM")).toInt(), 8);
        QCOMPARE(requete.value(QStringLiteral("TailleCh")).toString(), QStringLiteral("42"));
        QCOMPARE(requete.value(QStringLiteral("NomService")).toString(), QStringLiteral("Atelier"));
        QCOMPARE(requete.value(QStringLiteral("NomSite")).toString(), QStringLiteral("Lyon"));
        QCOMPARE(requete.value(QStringLiteral("Profile")).toString(), QStringLiteral("Soudeur"));
        // A shorter badge finds nothing, so the match is on the whole value, not a prefix.
        QVERIFY(!base.BadgeIndentifie(QStringLiteral("AB1")).next());
        // The view of older schemas has the same columns.
        QCOMPARE(champs(base.executer(QStringLiteral("SELECT * FROM GrUtilisateur"))), champs(requete));
    }

    // Each quantity is a distinct power of two, so any wrongly counted sale changes the sum to a
    // value that shows which one it was. The start (4) is counted and the sale before it (8) is
    // not. Days 6 and 11 are counted (1 and 1). The end itself (16), another person (32) and
    // another article (64) are all excluded, which gives 6.
    void consommationDebutInclusFinExclue()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        vente(base, le(5, 23, 59, 59), QStringLiteral("Martin"), QStringLiteral("Paul"), 100, 4); // the start itself
        vente(base, le(5, 14, 0), QStringLiteral("Martin"), QStringLiteral("Paul"), 100, 8); // before
        vente(base, le(6, 9, 0), QStringLiteral("Martin"), QStringLiteral("Paul"), 100, 1);
        vente(base, le(11, 9, 0), QStringLiteral("Martin"), QStringLiteral("Paul"), 100, 1);
        vente(base, le(12, 23, 59, 59), QStringLiteral("Martin"), QStringLiteral("Paul"), 100, 16); // the end itself
        vente(base, le(7, 9, 0), QStringLiteral("Martin"), QStringLiteral("Pierre"), 100, 32); // someone else
        vente(base, le(7, 9, 0), QStringLiteral("Martin"), QStringLiteral("Paul"), 101, 64, 2); // another article

        QSqlQuery requete = base.SelectionQuotaConso(le(5, 23, 59, 59), le(12, 23, 59, 59), QStringLiteral("Martin"),
            QStringLiteral("Paul"), 100);
        QCOMPARE(champs(requete), StationDeTest::minuscules(QStringList({ "LaDate", "Utilisateur", "Reference", "Quantite", "NumVente", "Nom", "Prenom" })));
        int somme = 0;
        QList<QDateTime> dates;
        while (requete.next()) {
            somme += requete.value(QStringLiteral("Quantite")).toInt();
            dates << requete.value(QStringLiteral("LaDate")).toDateTime();
        }
        QCOMPARE(somme, 4 + 1 + 1);
        QCOMPARE(dates, QList<QDateTime>({ le(5, 23, 59, 59), le(6, 9, 0), le(11, 9, 0) }));

        // Names passed in lower case still match. Family 1 covers only article 100, so its sum is
        // the same 6, and the 64 of family 2 is left out.
        QSqlQuery famille = base.SelectionQuotaConsoParFamille(le(5, 23, 59, 59), le(12, 23, 59, 59), QStringLiteral("martin"),
            QStringLiteral("paul"), 1);
        QCOMPARE(champs(famille),
            StationDeTest::minuscules(QStringList({ "LaDate", "Utilisateur", "Reference", "Quantite", "NoFamille", "NumVente", "Nom", "Prenom" })));
        somme = 0;
        while (famille.next())
            somme += famille.value(QStringLiteral("Quantite")).toInt();
        QCOMPARE(somme, 6);
    }

    // Sales exactly at day 1 00:00:00 and at day 31 23:59:59 are both left out, while one second
    // inside each bound is kept. Only B and C remain, and the earlier "ancien" row is gone.
    // Profile 2, set by vente, resolves to "Soudeur".
    void etatCaExclutLesDeuxBornesEtRemplaceLeContenu()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        executer(base, QStringLiteral("INSERT INTO ProfileQuota VALUES (2, 'Soudeur')"));
        executer(base, QStringLiteral("INSERT INTO CA (NomMois) VALUES ('ancien')"));
        vente(base, le(1, 0, 0, 0), QStringLiteral("A"), QStringLiteral("a"), 100, 1); // the start bound
        vente(base, le(1, 0, 0, 1), QStringLiteral("B"), QStringLiteral("b"), 100, 1);
        vente(base, le(31, 23, 59, 58), QStringLiteral("C"), QStringLiteral("c"), 100, 1);
        vente(base, le(31, 23, 59, 59), QStringLiteral("D"), QStringLiteral("d"), 100, 1); // the end bound
        QVERIFY(base.EtatCA(QDate(2026, 3, 1), QDate(2026, 3, 31)).isActive());
        QCOMPARE(t.noms(QStringLiteral("SELECT Nom FROM CA ORDER BY Ladate")), QStringList({ "B", "C" }));
        QCOMPARE(t.noms(QStringLiteral("SELECT DISTINCT NomMois || '/' || Profile FROM CA")), QStringList { QStringLiteral("mars/Soudeur") });
    }

    // A refill whose commit is refused (here a deferred key check) reports
    // the failure and leaves the previous report in place.
    void etatCaDontLaValidationEchoue()
    {
        // CA is rebuilt with a NumVente key that is checked only at commit, against an empty
        // table, so the refill's inserts pass and its commit is refused. The embedded engine
        // checks keys only with foreign_keys on. The "ancien" row surviving shows the delete and
        // the refill were undone together.
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        if (t.surSqlite())
            executer(base, QStringLiteral("PRAGMA foreign_keys = ON"));
        executer(base, QStringLiteral("CREATE TABLE VentesArchivees (NumVente INTEGER PRIMARY KEY)"));
        executer(base, QStringLiteral("DROP TABLE CA"));
        executer(base, QStringLiteral("CREATE TABLE CA (NomMois TEXT, TypeMouvement INTEGER, Ladate TEXT, Utilisateur TEXT, "
                                      "Nom TEXT, Prenom TEXT, Reference INTEGER, Designation TEXT, Quantite INTEGER, "
                                      "NomFamille TEXT, NomSite TEXT, NomService TEXT, Profile TEXT, CodeFournisseur TEXT, "
                                      "Societe TEXT, PrixAchatUnit NUMERIC, Taille TEXT, RefFournisseur TEXT, "
                                      "NumVente INTEGER REFERENCES VentesArchivees (NumVente) DEFERRABLE INITIALLY DEFERRED, "
                                      "NoMachine INTEGER)"));
        executer(base, QStringLiteral("INSERT INTO CA (NomMois) VALUES ('ancien')"));
        vente(base, le(10, 12), QStringLiteral("A"), QStringLiteral("a"), 100, 1);
        QVERIFY(!base.EtatCA(QDate(2026, 3, 1), QDate(2026, 3, 31)).isActive());
        QCOMPARE(t.noms(QStringLiteral("SELECT NomMois FROM CA")), QStringList { QStringLiteral("ancien") });
        // No transaction is left open behind the failure.
        QVERIFY(base.commencerTransaction());
        QVERIFY(base.annulerTransaction());
    }

    // Only profile 2's quota comes back: article 100, every 7, 2 allowed. Profile 3's row for
    // article 101 is not returned.
    void quotasDuProfil()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        articles(base);
        executer(base, QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (2, 100, 7, 2), (3, 101, 30, 5)"));
        QSqlQuery requete = base.SelectionQuotaArticleStock(2);
        QVERIFY(requete.next());
        QCOMPARE(requete.value(QStringLiteral("RefArticle")).toInt(), 100);
        QCOMPARE(requete.value(QStringLiteral("Periodicite")).toInt(), 7);
        QCOMPARE(requete.value(QStringLiteral("QtePermise")).toInt(), 2);
        QVERIFY(!requete.next());
    }

    void alerteStockAuSeuilOuEnDessous()
    {
        StationDeTest t;
        Base& base = t.ouvrirBase();
        QVERIFY(t.pret());
        articles(base); // 100: 10 in stock, alert 2; 101: 0 in stock, alert 3
        executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, QteEnStock, StockAlert) "
                                      "VALUES (102, 14, 'Bouchons', 1, 3)"));
        executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Reference) VALUES (1, 1, 101), (1, 2, 101), "
                                      "(1, 3, 101), (1, 4, 101), (1, 5, 102), (1, 6, 102)"));
        // 101: 0 + 4 > 3, not in alert; 102: 1 + 2 = 3, at the threshold.
        QCOMPARE(t.noms(QStringLiteral("SELECT Reference FROM AlertStock ORDER BY Reference")), QStringList { QStringLiteral("102") });
        // QteGlobal adds stock and filled slots: 0 in stock plus 4 slots of 101. Article 100 has
        // no slot, 10 + 0 is above 2, and it is not in alert.
        QCOMPARE(t.valeur(QStringLiteral("SELECT QteGlobal FROM StockGlobal WHERE Reference = 101")).toInt(), 4);
    }
};

// Runs without a GUI application object. QTest calls initTestCase before the cases, so the engine
// is started before any database is opened.
QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
