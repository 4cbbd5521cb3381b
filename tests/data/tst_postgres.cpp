// The PostgreSQL engine on a real server of the test's own, in what only
// compares engines or belongs to the server: the same columns and the
// procedures' rows as the embedded engine, local dates, the station's
// settings and their errors, backup with pg_dump, and a server that goes
// away and comes back. The schema, upgrade, withdrawal, quota, sale and
// maintenance suites run on this engine too (registered as *_postgres).
#include "StationDeTest.h"
#include "support/ServeurPostgres.h"

#include "core/HorlogeSysteme.h"
#include "core/FnVeradav.h"
#include "core/LecteurParametres.h"
#include "data/Sauvegarde.h"
#include "data/TachesQuotidiennes.h"
#include "data/postgresql/DialectePostgres.h"
#include "data/sqlite/DialecteSqlite.h"
#include "data/sqlserver/DialecteSqlServer.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Builds an instant on the given day of the one month all seeded rows use. For example, le(5, 23,
// 59, 59) is the last second of day 5.
QDateTime le(int jour, int heure, int minute = 0, int seconde = 0)
{
    return QDateTime(QDate(2026, 3, jour), QTime(heure, minute, seconde));
}

// One value as text the two engines agree on: dates in ISO form, numbers
// without their engine's trailing zeros.
QString texte(const QVariant& valeur)
{
    // A null value prints as NULL on either engine, so a missing value and an empty string never
    // compare equal.
    if (valeur.isNull())
        return QStringLiteral("NULL");
    // The text keeps milliseconds, so two engines that store or round an instant differently do
    // not compare equal.
    if (valeur.metaType().id() == QMetaType::QDateTime)
        return valeur.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    bool nombre = false;
    // Parsing the text tells whether the value reads as a number at all. Anything that does not,
    // such as a badge code, falls through unchanged.
    const double d = valeur.toString().toDouble(&nombre);
    // Typed numbers are rewritten by QString::number, and number-like strings are too when they
    // carry a decimal point. A numeric column returned as the string "2.50" becomes "2.5", like
    // SQLite's double 2.5. A text such as "007" has no point, so it keeps its leading zeros.
    if (nombre && (valeur.metaType().id() != QMetaType::QString || valeur.toString().contains(QLatin1Char('.'))))
        return QString::number(d);
    return valeur.toString();
}

// Column names (lower case: the server folds them) then one line per row.
QStringList lignes(QSqlQuery requete)
{
    QStringList resultat;
    // A query that failed yields one line holding its error text, so a comparison prints the
    // reason rather than an empty result.
    if (!requete.isActive())
        return { QStringLiteral("ERREUR ") + requete.lastError().text() };
    QStringList colonnes;
    for (int i = 0; i < requete.record().count(); ++i)
        colonnes << requete.record().fieldName(i).toLower();
    // The header is element 0 and the rows follow in the order the query returns them, so
    // comparing two lists also compares row order.
    resultat << colonnes.join(QLatin1Char('|'));
    while (requete.next()) {
        QStringList ligne;
        for (int i = 0; i < requete.record().count(); ++i)
            ligne << texte(requete.value(i));
        resultat << ligne.join(QLatin1Char('|'));
    }
    return resultat;
}

// Runs one statement with positional values. On failure it logs the engine's error next to the
// SQL, so a failed seed names the statement that broke it.
bool executer(Base& base, const QString& sql, const QVariantList& valeurs = {})
{
    const QSqlQuery requete = base.executer(sql, valeurs);
    if (!requete.isActive())
        qWarning() << requete.lastError().text() << sql;
    return requete.isActive();
}

// The same small site on any engine.
bool remplir(Base& base)
{
    // The inserts run in list order and the && chain stops at the first failure, so the warning
    // from executer is the one that matters. The user's surname holds an apostrophe and an
    // accented letter; it is bound as a value rather than written into the SQL, and later queries
    // must match it on both engines.
    bool ok = executer(base, QStringLiteral("INSERT INTO Familles VALUES (1, 'Gants'), (2, 'Masques')"))
        && executer(base, QStringLiteral("INSERT INTO Tailles VALUES (8, 'T8', 8), (9, 'T9', 9)"))
        && executer(base, QStringLiteral("INSERT INTO Fournisseur (No, CodeFournisseur, Societe) VALUES (1, 'F01', 'Protec')"))
        && executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, "
                                         "NoFournisseur, QteEnStock, StockAlert, PrixAchatUnit, RefFournisseur) VALUES "
                                         "(100, 12, 'Gant nitrile T8', 1, 8, 1, 10, 2, 2.5, 'RF-1'), "
                                         "(101, 13, 'Masque FFP2', 2, NULL, 1, 0, 3, 1.25, 'RF-2')"))
        && executer(base, QStringLiteral("INSERT INTO Sites VALUES (1, 'Usine Nord')"))
        && executer(base, QStringLiteral("INSERT INTO Services VALUES (1, 'Atelier')"))
        && executer(base, QStringLiteral("INSERT INTO ProfileQuota VALUES (2, 'Soudeur')"))
        && executer(base, QStringLiteral("INSERT INTO Quota VALUES (2, 100, 7, 3), (2, 101, 1, 1)"))
        && executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, TailleChaussure, "
                                         "TailleMain, Service, Site, Quota, MachineAutorise, Langue) VALUES "
                                         "(?, 'Charlotte', '04A7', '1234', 9, 8, 1, 1, 2, '1;2', 'FR')"),
            { QStringLiteral("D'Éon") });
    // Six values per cabinet slot, in the table's own column order, since the INSERT gives no
    // column list. Each load time goes through base.date, like every time written here.
    const QVariantList emplacements {
        1, 5, 1, 5, 100, base.date(le(2, 8)), //
        1, 3, 1, 3, 100, base.date(le(2, 8)), // same day: the lower column first
        1, 7, 2, 7, 100, base.date(le(1, 8)), // loaded the day before: first of all
        2, 1, 1, 1, 100, base.date(le(1, 8)), // another cabinet
        1, 8, 1, 8, 101, QVariant(), // no load date
    };
    // Steps through the flat list six values at a time. There are 5 rows × 6 = 30 values; mid(i,
    // 6) takes values 0–5, then 6–11, and so on. The loop ends at the first failed insert.
    for (qsizetype i = 0; ok && i < emplacements.size(); i += 6)
        ok = executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 VALUES (?, ?, ?, ?, ?, ?)"),
            emplacements.mid(i, 6));
    // One sale to record: its instant, the badge, and the article and family of its single detail
    // line.
    struct Vente
    {
        QDateTime quand;
        const char* badge;
        int reference;
        int famille;
    };
    // Two sales sit exactly on the bounds the quota queries use in memesLignesQueLeMoteurEmbarque,
    // and one lies inside. The day 1 sale at midnight falls outside that window but is the first
    // instant of the range EtatCA is asked for.
    const QList<Vente> ventes { { le(5, 23, 59, 59), "04A7", 100, 1 }, // the window's first instant
        { le(6, 10), "04A7", 100, 1 }, { le(8, 10), "04A7", 101, 2 }, { le(12, 23, 59, 59), "04A7", 100, 1 }, // its end
        { le(1, 0, 0, 0), "04A7", 100, 1 } };
    for (const Vente& v : ventes) {
        // ok is checked before each sale, so one failed sale leaves the rest unwritten and the
        // function returns false.
        if (!ok)
            break;
        QSqlError erreur;
        // The engine assigns the sale header its NumVente. That returned value links the detail
        // line written next, so an invalid number ends the seeding.
        const QVariant numero = base.insererAvecIdentifiant(QStringLiteral("Ventes"),
            { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
                QStringLiteral("TypeMouvement"), QStringLiteral("Total") },
            { base.date(v.quand), QLatin1String(v.badge), QStringLiteral("D'Éon"), QStringLiteral("Charlotte"), 1, 2.5 },
            QStringLiteral("NumVente"), erreur);
        // Each detail line is quantity 1 of one article, for quota profile 2 on machine 1, with
        // the family taken from the Vente entry.
        ok = numero.isValid()
            && executer(base, QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, NoFamille, "
                                             "Profile, PrixAchatUnit, NoMachine) VALUES (?, ?, 'Article', 1, ?, 2, 2.5, 1)"),
                { numero, v.reference, v.famille });
    }
    return ok;
}

// The tables the back office adds to the station's schema.
const QStringList TablesGestion { QStringLiteral("CompteGestion"), QStringLiteral("AuditGestion") };

// Lower-case names of every table (or view) of an open database with their
// columns in order, "table: col, col, ...", the engine's own tables left out.
QStringList colonnesParObjet(Base& base, TypeObjet type)
{
    QStringList resultat;
    QSqlQuery objets = base.executer(base.dialecte().listeObjets(type));
    while (objets.next()) {
        const QString objet = objets.value(0).toString();
        // SQLite lists its internal tables under the sqlite_ prefix. They have no counterpart on
        // the other engines, so they are skipped.
        if (objet.startsWith(QLatin1String("sqlite_")))
            continue;
        QStringList colonnes;
        // The column query comes from the same dialect, and the columns are kept in the order the
        // engine reports them.
        QSqlQuery liste = base.executer(base.dialecte().listeColonnes(objet));
        while (liste.next())
            colonnes << liste.value(0).toString().toLower();
        resultat << objet.toLower() + QStringLiteral(": ") + colonnes.join(QStringLiteral(", "));
    }
    // Only whole lines are sorted, so the order in which the engine lists tables does not matter,
    // while the column order inside each line still counts.
    resultat.sort();
    return resultat;
}

// The same from SQL Server's schema text, without a server: every column
// is written "[Name] [type]", the table "CREATE TABLE [dbo].[Name]".
QStringList colonnesSqlServer()
{
    // The dialect object is built only for its schema texts; no connection to any server is made.
    const DialecteSqlServer dialecte;
    QStringList textes = dialecte.schemaBase();
    // The back-office tables are appended so the list covers the same objects
    // memesColonnesSurChaqueMoteur creates on the other engines.
    for (const QString& table : TablesGestion)
        textes << dialecte.texteTable(table);
    // Without the multiline option, ^ matches only at the start of each text. So any text that
    // does not begin with a CREATE TABLE of dbo, such as a view or an index, is skipped.
    static const QRegularExpression creation(QStringLiteral(R"(^\s*CREATE TABLE \[dbo\]\.\[(\w+)\])"));
    // A column is a bracketed name followed, after optional blanks, by a bracketed type: "[Nom]
    // [nvarchar]" gives nom. "[dbo].[Table]" never matches, because a dot, not a blank, sits
    // between its brackets.
    static const QRegularExpression colonne(QStringLiteral(R"(\[(\w+)\]\s*\[\w+\])"));
    QStringList resultat;
    for (const QString& texte : std::as_const(textes)) {
        const QRegularExpressionMatch table = creation.match(texte);
        if (!table.hasMatch())
            continue;
        QStringList colonnes;
        // The search starts where the table name ends, so the table's own bracketed name is never
        // read as a column.
        auto trouvees = colonne.globalMatch(texte, table.capturedEnd());
        while (trouvees.hasNext())
            colonnes << trouvees.next().captured(1).toLower();
        resultat << table.captured(1).toLower() + QStringLiteral(": ") + colonnes.join(QStringLiteral(", "));
    }
    resultat.sort();
    return resultat;
}

// The nightly jobs around the backup, none of which this test is about.
class SansTaches : public TachesQuotidiennes
{
public:
    // Ends each job at once as a success with no message, so the nightly sequence around the
    // backup completes without doing any work.
    void lancer(Tache, Fin fin) override { fin(true, {}); }
};

// The diagnostic lines of the data layer while a test watches them.
QStringList diagnostics;

// Qt calls a message handler as a plain function with no context pointer, hence the file-level
// list. While this handler is installed, messages of any other category are dropped, not passed
// on.
void noterDiagnostic(QtMsgType, const QMessageLogContext& contexte, const QString& message)
{
    if (QLatin1String(contexte.category) == QLatin1String("vovizude.data"))
        diagnostics << message;
}

} // namespace

// Runs against one server started for the whole test case. m_postgres and m_sqlite are seeded once
// with the same rows and read by later slots. Qt runs the slots in declaration order, so the slot
// that stops the server is declared last.
class TestPostgres : public QObject
{
    Q_OBJECT

private:
    // The test's own PostgreSQL server. Every address built here reads its port from port() rather
    // than a fixed number.
    ServeurPostgres m_serveur;
    // Counter behind database names: the first nouvelleBase creates station1, the next station2,
    // so no two tests share a database.
    int m_bases = 0;
    // The seeded PostgreSQL database every comparison reads. tenirTable opens its extra sessions
    // from it.
    std::unique_ptr<Base> m_postgres;
    // The embedded engine holding the same seed. It is the reference the PostgreSQL results must
    // equal.
    std::unique_ptr<Base> m_sqlite;
    // Folder of the reference SQLite file, kept for the life of the test object.
    DossierStation m_dossierSqlite;

    // Settings for one database on the test server: TCP to the loopback address with the server's
    // own account and password.
    ServeurBase serveur(const QString& base) const
    {
        return { QStringLiteral("127.0.0.1"), m_serveur.port(), base, QLatin1String(ServeurPostgres::Utilisateur),
            QLatin1String(ServeurPostgres::MotDePasse) };
    }

    // A new empty database on the server.
    QString nouvelleBase()
    {
        // The counter is bumped before use, so names start at station1.
        const QString nom = QStringLiteral("station%1").arg(++m_bases);
        QString erreur;
        // A failure is only logged. The name is returned anyway, so the error shows up when the
        // database is opened.
        if (!m_serveur.creerBase(nom, erreur))
            qWarning() << erreur;
        return nom;
    }

    // Opens a database created just now, so a test that needs the bare schema does not see the
    // seed from initTestCase. An open error is only warned here; callers check estOuverte.
    std::unique_ptr<Base> ouvrirNeuve()
    {
        QString erreur;
        auto base = Base::ouvrirPostgres(serveur(nouvelleBase()), erreur);
        if (!erreur.isEmpty())
            qWarning() << erreur;
        return base;
    }

    static QString automatIni(const QString& serveur, int port, const QString& nom, const QString& motDePasse)
    {
        return QStringLiteral("[Base de donnée]\r\nMoteur=POSTGRESQL\r\nServeur=%1\r\nPort=%2\r\nNom=%3\r\n"
                              "Utilisateur=station\r\nP=%4\r\n")
            .arg(serveur)
            .arg(port)
            .arg(nom, motDePasse);
    }

    // Another session of the station holding a table of the database, as a
    // long transaction would: a dump waits for it.
    std::unique_ptr<Base> tenirTable() const
    {
        // A second connection to the same database, so the lock belongs to a different session
        // than the one the dump starts from.
        std::unique_ptr<Base> verrou = m_postgres->nouvelleConnexion();
        // ACCESS EXCLUSIVE conflicts with the ACCESS SHARE lock pg_dump takes on each table it
        // dumps. The lock lasts until the transaction ends, so the caller releases it with
        // annulerTransaction. On any failure the caller gets nullptr, which its QVERIFY catches.
        if (!verrou->commencerTransaction()
            || !verrou->executer(QStringLiteral("LOCK TABLE InfoSociete IN ACCESS EXCLUSIVE MODE")).isActive())
            return nullptr;
        return verrou;
    }

private slots:
    void initTestCase()
    {
        // The server has to run before any database can be created.
        DEMARRER_SERVEUR_POSTGRES(m_serveur);
        QString erreur;
        m_postgres = ouvrirNeuve();
        QVERIFY(m_postgres->estOuverte());
        m_sqlite = Base::ouvrirSqlite(m_dossierSqlite.chemin(QStringLiteral("EPI.db")), erreur);
        QVERIFY2(m_sqlite->estOuverte(), qPrintable(erreur));
        // Both engines get the same seed. A failed check in initTestCase stops the whole test
        // case, which suits here because every later comparison depends on the seed.
        QVERIFY(remplir(*m_postgres));
        QVERIFY(remplir(*m_sqlite));
    }

    // Every table and view the station or its back office creates has the
    // same columns in the same order on each engine (an INSERT ... SELECT
    // without a column list relies on the order): a column added to one
    // engine and forgotten in another fails here.
    void memesColonnesSurChaqueMoteur()
    {
        // Fresh databases on both sides, so the comparison sees only the schema and no rows or
        // objects from other slots.
        const auto postgres = ouvrirNeuve();
        DossierStation dossier;
        QString erreur;
        const auto sqlite = Base::ouvrirSqlite(dossier.chemin(QStringLiteral("EPI.db")), erreur);
        QVERIFY2(sqlite->estOuverte(), qPrintable(erreur));
        // The back-office tables are created on each engine from that engine's own dialect text.
        for (Base* base : { postgres.get(), sqlite.get() }) {
            for (const QString& table : TablesGestion)
                QVERIFY(executer(*base, base->dialecte().texteTable(table)));
        }
        const QStringList tables = colonnesParObjet(*sqlite, TypeObjet::Table);
        // The lower bound keeps an almost empty listing, such as one from a failed query, from
        // passing as a match. The message lists what was found.
        QVERIFY2(tables.size() >= 20, qPrintable(tables.join(QLatin1Char('\n'))));
        // One exact line proves the back-office tables are in the listing and fixes the expected
        // format.
        QVERIFY(tables.contains(QStringLiteral("comptegestion: nom, hachage, role, actif, creation")));
        QCOMPARE(colonnesParObjet(*postgres, TypeObjet::Table), tables);
        // SQL Server is checked from its schema text alone, parsed by colonnesSqlServer.
        QCOMPARE(colonnesSqlServer(), tables);
        const QStringList vues = colonnesParObjet(*sqlite, TypeObjet::Vue);
        // Views are compared only between SQLite and PostgreSQL, since colonnesSqlServer parses
        // tables only.
        QCOMPARE(vues.size(), 3);
        QCOMPARE(colonnesParObjet(*postgres, TypeObjet::Vue), vues);
    }

    // Each row name is also the key of its query in memesLignesQueLeMoteurEmbarque. A name without
    // a matching entry makes requetes.at throw std::out_of_range.
    void memesLignesQueLeMoteurEmbarque_data()
    {
        QTest::addColumn<QString>("cas");
        for (const char* cas : { "SelectionProduit gants", "SelectionProduit masque", "SelectionProduit inconnu",
                 "BadgeIndentifie sans casse", "SelectionQuotaConso", "SelectionQuotaConsoParFamille",
                 "SelectionQuotaConsoParBadge", "SelectionQuotaArticleStock", "EtatCA", "StockGlobal", "AlertStock",
                 "GrUtilisateur", "texte sans casse" })
            QTest::newRow(cas) << QString::fromLatin1(cas);
    }
    void memesLignesQueLeMoteurEmbarque()
    {
        QFETCH(QString, cas);
        // The first and last instants of the seeded sale window, so the quota queries see the
        // sales on both edges.
        const QDateTime debut = le(5, 23, 59, 59);
        const QDateTime fin = le(12, 23, 59, 59);
        const QString nom = QStringLiteral("D'Éon");
        // The lambdas capture the bounds and the surname by reference; the map and those values
        // live until the function ends. Some inputs differ in case from the seed:
        // "SelectionQuotaConso" passes the first name in lower case, and "BadgeIndentifie sans
        // casse" passes the upper-case badge in lower case. Those rows therefore need both engines
        // to match regardless of case.
        const std::map<QString, std::function<QSqlQuery(Base&)>> requetes {
            { QStringLiteral("SelectionProduit gants"), [](Base& b) { return b.SelectionProduit(12, 1); } },
            { QStringLiteral("SelectionProduit masque"), [](Base& b) { return b.SelectionProduit(13, 1); } },
            { QStringLiteral("SelectionProduit inconnu"), [](Base& b) { return b.SelectionProduit(99, 1); } },
            { QStringLiteral("BadgeIndentifie sans casse"), [](Base& b) { return b.BadgeIndentifie(QStringLiteral("04a7")); } },
            { QStringLiteral("SelectionQuotaConso"),
                [&](Base& b) { return b.SelectionQuotaConso(debut, fin, nom, QStringLiteral("charlotte"), 100); } },
            { QStringLiteral("SelectionQuotaConsoParFamille"),
                [&](Base& b) { return b.SelectionQuotaConsoParFamille(debut, fin, nom, QStringLiteral("Charlotte"), 2); } },
            { QStringLiteral("SelectionQuotaConsoParBadge"),
                [&](Base& b) { return b.SelectionQuotaConsoParBadge(debut, fin, QStringLiteral("04A7"), 100, false); } },
            { QStringLiteral("SelectionQuotaArticleStock"), [](Base& b) { return b.SelectionQuotaArticleStock(2); } },
            { QStringLiteral("EtatCA"),
                [](Base& b) {
                    // EtatCA runs first and CA is read after it. If EtatCA fails, an unexecuted
                    // query is returned, which lignes turns into an ERREUR line.
                    if (!b.EtatCA(QDate(2026, 3, 1), QDate(2026, 3, 12)).isActive())
                        return QSqlQuery(b.connexion());
                    return b.executer(QStringLiteral("SELECT * FROM CA ORDER BY NumVente"));
                } },
            { QStringLiteral("StockGlobal"), [](Base& b) { return b.executer(QStringLiteral("SELECT * FROM StockGlobal ORDER BY Reference")); } },
            { QStringLiteral("AlertStock"), [](Base& b) { return b.executer(QStringLiteral("SELECT * FROM AlertStock ORDER BY Reference")); } },
            { QStringLiteral("GrUtilisateur"), [](Base& b) { return b.executer(QStringLiteral("SELECT * FROM GrUtilisateur")); } },
            { QStringLiteral("texte sans casse"),
                [](Base& b) {
                    // The pattern is lower case and has no wildcard. SQLite's LIKE ignores ASCII
                    // case while PostgreSQL's plain LIKE does not, so this row checks that the two
                    // engines return the same rows for it.
                    return b.executer(QStringLiteral("SELECT NoTypeMouvement FROM TypeMouvement WHERE TypeMouvementLibel LIKE ?"),
                        { QStringLiteral("automate") });
                } },
        };
        // Only the query of the current data row runs.
        const auto& requete = requetes.at(cas);
        // SQLite's rows are the expected result, and the same lambda then runs on PostgreSQL.
        const QStringList attendu = lignes(requete(*m_sqlite));
        // A reference holding nothing but its header line would make the comparison prove nothing.
        // So it must have rows, except for the unknown article, whose empty result is what that
        // row checks.
        QVERIFY2(attendu.size() > 1 || cas.endsWith(QLatin1String("inconnu")), qPrintable(attendu.join(QLatin1Char('\n'))));
        QCOMPARE(lignes(requete(*m_postgres)), attendu);
    }

    void datesEnHeureLocale()
    {
        // A time with 250 milliseconds checks that the fraction survives the round trip.
        const QDateTime quand(QDate(2026, 7, 14), QTime(9, 30, 15, 250));
        QSqlError erreur;
        const QVariant numero = m_postgres->insererAvecIdentifiant(QStringLiteral("Ventes"), { QStringLiteral("LaDate") },
            { m_postgres->date(quand) }, QStringLiteral("NumVente"), erreur);
        QVERIFY2(numero.isValid(), qPrintable(erreur.text()));
        // The row is found only if the stored value lies in [quand, quand + 1 ms) when compared on
        // the server. A value shifted by a time-zone offset, or one that lost its milliseconds,
        // finds nothing, and next() fails.
        QSqlQuery lu = m_postgres->executer(QStringLiteral("SELECT LaDate FROM Ventes WHERE NumVente = ? AND LaDate >= ? AND LaDate < ?"),
            { numero, m_postgres->date(quand), m_postgres->date(quand.addMSecs(1)) });
        QVERIFY(lu.next());
        // The value read back must equal the QDateTime that was written, milliseconds included.
        QCOMPARE(lu.value(0).toDateTime(), quand);
        // The sale is deleted so the PostgreSQL data stays equal to SQLite's for the slots that
        // follow.
        QVERIFY(executer(*m_postgres, QStringLiteral("DELETE FROM Ventes WHERE NumVente = ?"), { numero }));
    }

    void reglagesDeLaStation_data()
    {
        QTest::addColumn<QString>("serveur");
        QTest::addColumn<int>("decalagePort");
        QTest::addColumn<bool>("baseExiste");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<bool>("ouverte");
        // The base row has the loopback address, the server's port, an existing database and the
        // right password. Each other row changes exactly one of these.
        QTest::newRow("tcp") << "127.0.0.1" << 0 << true << ServeurPostgres::MotDePasse << true;
        QTest::newRow("mot de passe refuse") << "127.0.0.1" << 0 << true << "faux" << false;
        // The port one above the server's is taken as a port where nothing answers.
        QTest::newRow("mauvais port") << "127.0.0.1" << 1 << true << ServeurPostgres::MotDePasse << false;
        // A missing database uses the name "absente", which nouvelleBase never creates because its
        // names start with station.
        QTest::newRow("base absente") << "127.0.0.1" << 0 << false << ServeurPostgres::MotDePasse << false;
    }
    void reglagesDeLaStation()
    {
        QFETCH(QString, serveur);
        QFETCH(int, decalagePort);
        QFETCH(bool, baseExiste);
        QFETCH(QString, motDePasse);
        QFETCH(bool, ouverte);
        StationDeTest t;
        // Only rows that expect the database to exist create one.
        const QString nom = baseExiste ? nouvelleBase() : QStringLiteral("absente");
        // automat.ini in the station folder and the parametres set below carry the same settings.
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(serveur, m_serveur.port() + decalagePort, nom, motDePasse)));
        t.station.parametres.Moteur = QStringLiteral("POSTGRESQL");
        t.station.parametres.Serveur = serveur;
        t.station.parametres.Nom = nom;
        t.station.parametres.Utilisateur = QStringLiteral("station");
        t.station.parametres.P = motDePasse;
        diagnostics.clear();
        // These rules enable the category's info messages around ouvrirBase only. Setting empty
        // rules afterwards drops them again.
        QLoggingCategory::setFilterRules(QStringLiteral("vovizude.data.info=true"));
        // diagnostics is shared by all rows, hence cleared above. The previous handler is restored
        // right after ouvrirBase, so only its messages are captured.
        const QtMessageHandler precedent = qInstallMessageHandler(noterDiagnostic);
        t.ouvrirBase();
        qInstallMessageHandler(precedent);
        QLoggingCategory::setFilterRules(QString());
        // The diagnostics name the server and the account, never the password.
        QVERIFY2(diagnostics.join(QLatin1Char('\n')).contains(QStringLiteral("%1:%2 as station").arg(serveur).arg(m_serveur.port() + decalagePort)),
            qPrintable(diagnostics.join(QLatin1Char('\n'))));
        // This holds for the refused password as well as the real one, so neither one appears in
        // the messages.
        QVERIFY(!diagnostics.join(QLatin1Char('\n')).contains(motDePasse));
        // The journal lines are printed when the open state differs from the row's expectation.
        QVERIFY2(t.base->estOuverte() == ouverte, qPrintable(t.lignesJournal().join(QLatin1Char('\n'))));
        // The dialect follows the settings, so it is PostgreSQL even when the connection failed.
        QCOMPARE(t.base->dialecte().nom(), QStringLiteral("POSTGRESQL"));
        if (ouverte) {
            // The open connection must read InfoSociete's VD as "011", and nothing may be logged.
            QCOMPARE(t.valeur(QStringLiteral("SELECT VD FROM InfoSociete")).toString(), QStringLiteral("011"));
            QVERIFY(t.lignesJournal().isEmpty());
        } else {
            // A failed open leaves exactly one journal entry, under the context Base, and its text
            // never contains the password.
            QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("Base") });
            QVERIFY(!t.lignesJournal().join(QString()).contains(motDePasse));
        }
    }

    // The dump runs apart: while it waits for a table another session holds,
    // the station's timers keep firing, and it completes once the table is free.
    void sauvegardeSansBloquerLaStation()
    {
        DossierStation dossier;
        const QString fichier = dossier.chemin(QStringLiteral("SauvegardeEPI.dat"));
        // The lock on InfoSociete makes the dump wait until it is released.
        const std::unique_ptr<Base> verrou = tenirTable();
        QVERIFY(verrou);
        HorlogeSysteme horloge;
        int battements = 0;
        // A 20 ms timer counts how often the event loop runs while sauvegarder is in progress. Ten
        // beats leave slack below the 30 that fit in the 600 ms wait.
        QTimer battement;
        connect(&battement, &QTimer::timeout, [&battements] { ++battements; });
        battement.start(20);
        // The lock is released by a rollback after 600 ms. That timer can only fire if sauvegarder
        // lets the event loop run.
        QTimer::singleShot(600, [&verrou] { verrou->annulerTransaction(); });
        QElapsedTimer duree;
        duree.start();
        QSqlDatabase db = m_postgres->connexion();
        QString erreur;
        QVERIFY2(m_postgres->dialecte().sauvegarder(db, QStringLiteral("EPI"), fichier, horloge, erreur), qPrintable(erreur));
        // At least 600 ms shows the dump waited for the lock rather than finishing before it was
        // taken.
        QVERIFY(duree.elapsed() >= 600);
        QVERIFY2(battements >= 10, qPrintable(QString::number(battements)));
        // pg_dump's custom-format archives start with the bytes PGDMP, so this is a finished dump,
        // not an error text.
        QVERIFY(dossier.lire(QStringLiteral("SauvegardeEPI.dat")).startsWith("PGDMP"));
        // No temporary file may remain beside the dump once it completes.
        QVERIFY(!dossier.existe(QStringLiteral("SauvegardeEPI.dat.tmp")));
    }

    // The station's nightly backup on the server: the dump lands in the
    // station folder under its name, and its copy in CheminSauvegarde.
    void sauvegardeDeLaStation()
    {
        StationDeTest t;
        const QString nom = nouvelleBase();
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            automatIni(QStringLiteral("127.0.0.1"), m_serveur.port(), nom, QLatin1String(ServeurPostgres::MotDePasse))));
        QTemporaryDir copies;
        // CheminSauvegarde is added to the same section. The settings are then read back from the
        // file, so the station holds both the server and the copy folder.
        QVERIFY(FnVeradav::EcrireIniString(t.station.cheminIni(), QStringLiteral("Base de donnée"),
            QStringLiteral("CheminSauvegarde"), copies.path()));
        t.station.parametres = LecteurParametres::lire(t.station.cheminIni());
        t.ouvrirBase();
        QVERIFY(t.base->estOuverte());
        // The backup below is expected to run, which needs this setting on.
        QVERIFY(t.station.parametres.SauvegardeAutomatique);
        SansTaches taches;
        Sauvegarde sauvegarde(t.station, taches);
        QTemporaryDir sansCle;
        // The mounts file is empty, copied from /dev/null, and the sys folder is empty too. No
        // drive is therefore seen as removable, so only the station folder and CheminSauvegarde
        // receive the dump.
        QVERIFY(QFile::copy(QStringLiteral("/dev/null"), sansCle.filePath(QStringLiteral("mounts"))));
        sauvegarde.setSourcesSysteme(sansCle.filePath(QStringLiteral("mounts")), sansCle.path());

        // The call returns once the backup and its copies are done. Any failure shows as a journal
        // line, printed by the next check.
        sauvegarde.SauvegarderBase();
        QVERIFY2(t.lignesJournal().isEmpty(), qPrintable(t.lignesJournal().join(QLatin1Char('\n'))));
        // The dump's file name comes from the database name through Sauvegarde::nomFichier, so it
        // differs for each new database.
        const QByteArray dump = t.dossier.lire(Sauvegarde::nomFichier(nom));
        QVERIFY(dump.startsWith("PGDMP"));
        QFile copie(QDir(copies.path()).filePath(Sauvegarde::nomFichier(nom)));
        QVERIFY(copie.open(QIODevice::ReadOnly));
        // The copy must match the station folder's dump byte for byte.
        QCOMPARE(copie.readAll(), dump);
    }

    // The station stops during a dump: it ends promptly, the dump's session
    // goes, the previous backup stays whole and nothing is left beside it.
    void arretPendantLaSauvegarde()
    {
        DossierStation dossier;
        const QString fichier = dossier.chemin(QStringLiteral("SauvegardeEPI.dat"));
        // Yesterday's backup holds the target name and must come through the interrupted dump
        // unchanged.
        QVERIFY(dossier.ecrire(QStringLiteral("SauvegardeEPI.dat"), "sauvegarde d'hier"));
        const std::unique_ptr<Base> verrou = tenirTable();
        QVERIFY(verrou);
        HorlogeSysteme horloge;
        // The stop is requested after 300 ms, while the dump is still waiting for the locked
        // table.
        QTimer::singleShot(300, &horloge, &Horloge::demanderArret);
        QElapsedTimer duree;
        duree.start();
        QSqlDatabase db = m_postgres->connexion();
        QString erreur;
        QVERIFY(!m_postgres->dialecte().sauvegarder(db, QStringLiteral("EPI"), fichier, horloge, erreur));
        // Five seconds bounds "promptly". Nothing in this slot releases the lock before the end,
        // so only the stop request can end the dump.
        QVERIFY2(duree.elapsed() < 5000, qPrintable(QString::number(duree.elapsed())));
        QVERIFY2(erreur.contains(QStringLiteral("interrompu")), qPrintable(erreur));
        QCOMPARE(dossier.lire(QStringLiteral("SauvegardeEPI.dat")), QByteArray("sauvegarde d'hier"));
        // The folder holds only the old backup: no partial or temporary file is left.
        QCOMPARE(dossier.fichiers(), QStringList { QStringLiteral("SauvegardeEPI.dat") });
        // pg_dump connects under the application_name pg_dump, which is how its session is found.
        // QTRY_COMPARE polls for up to five seconds, because the server can still list the session
        // for a moment after the process ends.
        QTRY_COMPARE(lignes(m_postgres->executer(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ?"),
                         { QStringLiteral("pg_dump") })),
            (QStringList { "count", "0" }));
        // The rollback frees InfoSociete for the slots that follow. It has to succeed, which shows
        // the holding session outlived the stopped dump.
        QVERIFY(verrou->annulerTransaction());
    }

    // Last: stops the server. The nightly dump, then a dump refused while the
    // server is away keeps it; the connection comes back once the server does.
    void sauvegardeEtServeurQuiRevient()
    {
        DossierStation dossier;
        const QString fichier = dossier.chemin(QStringLiteral("SauvegardeEPI.dat"));
        QSqlDatabase db = m_postgres->connexion();
        QString erreur;
        HorlogeSysteme horloge;
        // The first dump, taken with the server up, gives the file that the refused dump must
        // leave alone.
        QVERIFY2(m_postgres->dialecte().sauvegarder(db, QStringLiteral("EPI"), fichier, horloge, erreur), qPrintable(erreur));
        QVERIFY(dossier.lire(QStringLiteral("SauvegardeEPI.dat")).startsWith("PGDMP"));
        const QByteArray premiere = dossier.lire(QStringLiteral("SauvegardeEPI.dat"));

        // From here the server is down until relancer below.
        QVERIFY(m_serveur.arreter());
        // The already open connection now fails its queries.
        QVERIFY(!m_postgres->executer(QStringLiteral("SELECT * FROM InfoSociete")).isActive());
        QVERIFY(!m_postgres->dialecte().sauvegarder(db, QStringLiteral("EPI"), fichier, horloge, erreur));
        // The error names pg_dump first and must not contain the password the dump was given.
        QVERIFY2(erreur.startsWith(QStringLiteral("pg_dump")), qPrintable(erreur));
        QVERIFY(!erreur.contains(QLatin1String(ServeurPostgres::MotDePasse)));
        QCOMPARE(dossier.lire(QStringLiteral("SauvegardeEPI.dat")), premiere);
        QVERIFY(!dossier.existe(QStringLiteral("SauvegardeEPI.dat.tmp")));
        // A reconnection attempt fails while the server is stopped.
        QVERIFY(!m_postgres->reconnecter());

        QVERIFY(m_serveur.relancer());
        // Once the server is back, the same Base reconnects without being reopened and reads
        // InfoSociete again.
        QVERIFY(m_postgres->reconnecter());
        QCOMPARE(lignes(m_postgres->executer(QStringLiteral("SELECT VD FROM InfoSociete"))), QStringList({ "vd", "011" }));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so timers and the event loop run without a GUI.
QTEST_GUILESS_MAIN(TestPostgres)
#include "tst_postgres.moc"
