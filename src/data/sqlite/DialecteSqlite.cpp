#include "data/sqlite/DialecteSqlite.h"

#include "core/Horloge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstdio>

namespace {

// View body that starts with ' AS', so it follows a view name. It gives one row per article, with
// QteEnMachine counting the slots that hold it. LEFT JOIN keeps articles with no slot, and COUNT
// of the slot column gives 0 for them. An article with QteEnStock 5 and 3 slots gives QteGlobal 8
// and ValeurStock equal to PrixAchatUnit times 8.
const QString CorpsStockGlobal = QStringLiteral(
    " AS SELECT ArticleEnStock.Reference, COUNT(EmplacementsMachine1.Reference) AS QteEnMachine, "
    "ArticleEnStock.Designation, Tailles.Taille, ArticleEnStock.QteParPaket, ArticleEnStock.Prix, "
    "ArticleEnStock.PrixAchatUnit, ArticleEnStock.PrixAchatGlobal, Familles.NomFamille, ArticleEnStock.StockAlert, "
    "ArticleEnStock.RefFournisseur, ArticleEnStock.DateCreation, ArticleEnStock.DateDernierMouvement, "
    "ArticleEnStock.CodeBar, ArticleEnStock.CodeArticle, ArticleEnStock.Image, Fournisseur.Societe, "
    "Fournisseur.Adresse, Fournisseur.CodePostal, Fournisseur.Ville, Fournisseur.NomContact, Fournisseur.Tel, "
    "Fournisseur.Fax, Fournisseur.CodeFournisseur, ArticleEnStock.QteEnStock, "
    "ArticleEnStock.QteEnStock + COUNT(EmplacementsMachine1.Reference) AS QteGlobal, "
    "ArticleEnStock.PrixAchatUnit * (ArticleEnStock.QteEnStock + COUNT(EmplacementsMachine1.Reference)) AS ValeurStock, "
    "Familles.NoFamille, ArticleEnStock.DelaiLivraison "
    "FROM ArticleEnStock "
    "LEFT JOIN Tailles ON Tailles.NoTaille = ArticleEnStock.Taille "
    "LEFT JOIN EmplacementsMachine1 ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
    "LEFT JOIN Familles ON ArticleEnStock.Famille = Familles.NoFamille "
    "LEFT JOIN Fournisseur ON ArticleEnStock.NoFournisseur = Fournisseur.No "
    "GROUP BY ArticleEnStock.Reference");

// IFNULL lets an article with a NULL stock still appear through its slots alone. NULL stock, 2
// slots and StockAlert 3 give 0 + 2 <= 3, so the article is listed. Its QteGlobal stays NULL,
// because the sum in the select list has no IFNULL.
const QString CorpsAlertStock = QStringLiteral(
    " AS SELECT ArticleEnStock.Reference, ArticleEnStock.CodeArticle, ArticleEnStock.Designation, "
    "ArticleEnStock.RefFournisseur, ArticleEnStock.QteEnStock, COUNT(EmplacementsMachine1.Reference) AS QteEnMachine, "
    "ArticleEnStock.QteEnStock + COUNT(EmplacementsMachine1.Reference) AS QteGlobal, ArticleEnStock.StockAlert "
    "FROM ArticleEnStock "
    "LEFT JOIN EmplacementsMachine1 ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
    "GROUP BY ArticleEnStock.Reference "
    "HAVING IFNULL(ArticleEnStock.QteEnStock, 0) + COUNT(EmplacementsMachine1.Reference) <= ArticleEnStock.StockAlert");

// These table texts serve both texteTable and, for AlarmeTambour, ImageProduit and CA, schemaBase.
const QString TableAlarmeTambour = QStringLiteral(
    "CREATE TABLE AlarmeTambour (Ladate TEXT NULL, Utilisateur TEXT COLLATE NOCASE NULL, "
    "Nom TEXT COLLATE NOCASE NULL, Prenom TEXT COLLATE NOCASE NULL, NoMachine INTEGER NULL)");

const QString TableImageProduit = QStringLiteral(
    "CREATE TABLE ImageProduit (Picture BLOB NULL, RefImage TEXT COLLATE NOCASE NOT NULL PRIMARY KEY)");

// The back office's accounts and the trail of its changes.
const QString TableCompteGestion = QStringLiteral(
    "CREATE TABLE CompteGestion (Nom TEXT COLLATE NOCASE NOT NULL PRIMARY KEY, Hachage TEXT NOT NULL, "
    "Role INTEGER NOT NULL, Actif INTEGER NOT NULL DEFAULT 1, Creation TEXT NULL)");

// AUTOINCREMENT means NoAudit never reuses a number, even after the last rows are deleted.
const QString TableAuditGestion = QStringLiteral(
    "CREATE TABLE AuditGestion (NoAudit INTEGER PRIMARY KEY AUTOINCREMENT, Quand TEXT NOT NULL, "
    "Compte TEXT NOT NULL, Action TEXT NOT NULL, Objet TEXT NULL, Avant TEXT NULL, Apres TEXT NULL)");

// The INSERT of EtatCA names no columns, so its SELECT must give them in this order, month name
// first.
const QString TableCA = QStringLiteral(
    "CREATE TABLE CA (NomMois TEXT NULL, TypeMouvement INTEGER NULL, Ladate TEXT NULL, "
    "Utilisateur TEXT COLLATE NOCASE NULL, Nom TEXT COLLATE NOCASE NULL, Prenom TEXT COLLATE NOCASE NULL, "
    "Reference INTEGER NULL, Designation TEXT COLLATE NOCASE NULL, Quantite INTEGER NULL, "
    "NomFamille TEXT COLLATE NOCASE NULL, NomSite TEXT COLLATE NOCASE NULL, NomService TEXT COLLATE NOCASE NULL, "
    "Profile TEXT COLLATE NOCASE NULL, CodeFournisseur TEXT COLLATE NOCASE NULL, Societe TEXT COLLATE NOCASE NULL, "
    "PrixAchatUnit NUMERIC NULL, Taille TEXT COLLATE NOCASE NULL, RefFournisseur TEXT COLLATE NOCASE NULL, "
    "NumVente INTEGER NULL, NoMachine INTEGER NULL)");

// The French month names that the server's DATENAME(month, ...) gives in French.
const QString NomMois = QStringLiteral(
    "CASE CAST(strftime('%m', Ventes.LaDate) AS INTEGER) WHEN 1 THEN 'janvier' WHEN 2 THEN 'février' "
    "WHEN 3 THEN 'mars' WHEN 4 THEN 'avril' WHEN 5 THEN 'mai' WHEN 6 THEN 'juin' WHEN 7 THEN 'juillet' "
    "WHEN 8 THEN 'août' WHEN 9 THEN 'septembre' WHEN 10 THEN 'octobre' WHEN 11 THEN 'novembre' "
    "WHEN 12 THEN 'décembre' END");

// Backup: pages copied between two looks at the station's events, and how
// long a locked database is waited for before the backup gives up.
constexpr int PagesParEtape = 256;
// Busy-handler wait on the source handle, applied inside each backup step before that step reports
// BUSY.
constexpr int AttenteVerrouMs = 100;
// Busy or locked steps allowed in a row. Each waits up to the busy timeout plus 50 ms, so a lock
// held for about 21 steps, some 3 seconds, ends the backup.
constexpr int EssaisOccupee = 20;

// With a handle, the message is that handle's last error; without one, it is the generic text of
// the code. Either way the code follows in parentheses, as in 'unable to open database file (14)'.
QString messageSqlite(sqlite3* db, int code)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code))).arg(code);
}

} // namespace

QString DialecteSqlite::texteDate(const QDateTime& instant)
{
    // Zero-padded and fixed width with milliseconds, so text order matches time order.
    return instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QStringList DialecteSqlite::reglagesConnexion() const
{
    // WAL lets readers, such as the backup's second handle, read while the station writes; NORMAL
    // syncs less often than FULL in WAL mode.
    return {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=NORMAL"),
    };
}

QVariant DialecteSqlite::valeurDate(const QDateTime& instant) const
{
    return texteDate(instant);
}

RequeteSql DialecteSqlite::SelectionProduit(int codeArticle, int numMachine) const
{
    // CROSS JOIN keeps this join order: from the article's code to its
    // slots on that cabinet through their index, whatever the statistics.
    return { QStringLiteral("SELECT ") + ColonnesProduit
            + QStringLiteral(
                "FROM ArticleEnStock "
                "CROSS JOIN EmplacementsMachine1 ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
                "LEFT JOIN Tailles ON ArticleEnStock.Taille = Tailles.NoTaille "
                "LEFT JOIN Fournisseur ON ArticleEnStock.NoFournisseur = Fournisseur.No "
                "LEFT JOIN Familles ON ArticleEnStock.Famille = Familles.NoFamille "
                "WHERE ArticleEnStock.CodeArticle = ? AND EmplacementsMachine1.NoMachine = ? "
                "ORDER BY EmplacementsMachine1.DateChargement, EmplacementsMachine1.Colonne"),
        { codeArticle, numMachine } };
}

RequeteSql DialecteSqlite::SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
    const QString& prenom, int refArticle) const
{
    // The date bounds are half-open, LaDate >= debut and < fin, both bound as texteDate text, so a
    // sale exactly at fin is left out. GROUP BY over every selected column merges identical rows.
    return { QStringLiteral(
                 "SELECT Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                 "WHERE DetailVente.Reference = ? AND Ventes.LaDate >= ? AND Ventes.LaDate < ? "
                 "AND Ventes.Nom = ? AND Ventes.Prenom = ? "
                 "GROUP BY Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "ORDER BY Ventes.LaDate"),
        { refArticle, texteDate(debut), texteDate(fin), nom, prenom } };
}

RequeteSql DialecteSqlite::SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin,
    const QString& nom, const QString& prenom, int noFamille) const
{
    // Same filter as SelectionQuotaConso, but by family. The bound values follow the order of the
    // ? marks: the two dates, the family, the name, the first name.
    return { QStringLiteral(
                 "SELECT Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "DetailVente.NoFamille, Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                 "WHERE Ventes.LaDate >= ? AND Ventes.LaDate < ? AND DetailVente.NoFamille = ? "
                 "AND Ventes.Nom = ? AND Ventes.Prenom = ? "
                 "GROUP BY Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "DetailVente.NoFamille, Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "ORDER BY Ventes.LaDate"),
        { texteDate(debut), texteDate(fin), noFamille, nom, prenom } };
}

QList<RequeteSql> DialecteSqlite::EtatCA(const QDate& debut, const QDate& fin) const
{
    // Covers whole days, from 00:00:00 of debut to 23:59:59 of fin, bound as text in that order.
    const QDateTime apres(debut, QTime(0, 0, 0));
    const QDateTime avant(fin, QTime(23, 59, 59));
    // Runs in list order: CA is emptied, then refilled for the range.
    return {
        { QStringLiteral("DELETE FROM CA"), {} },
        { QStringLiteral("INSERT INTO CA SELECT ") + NomMois
                + ColonnesEtatCA
                + QStringLiteral(
                    " GROUP BY Ventes.TypeMouvement, Ventes.LaDate, Ventes.Utilisateur, Ventes.Nom, Ventes.Prenom, "
                    "DetailVente.Reference, DetailVente.Designation, DetailVente.Quantite, DetailVente.NomFamille, "
                    "DetailVente.NomSite, DetailVente.NomService, ProfileQuota.Profile, DetailVente.CodeFournisseur, "
                    "DetailVente.Societe, DetailVente.PrixAchatUnit, DetailVente.Taille, DetailVente.RefFournisseur, "
                    "Ventes.NumVente, DetailVente.NoMachine"),
            { texteDate(apres), texteDate(avant) } },
    };
}

QVariant DialecteSqlite::insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
    const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const
{
    // SQLite reports the rowid of the last insert on the connection, so the identity column's name
    // is not needed.
    Q_UNUSED(identite)
    QSqlQuery insertion(db);
    if (!insertion.prepare(texteInsertion(table, colonnes))) {
        erreur = insertion.lastError();
        return {};
    }
    for (const QVariant& valeur : valeurs)
        insertion.addBindValue(valeur);
    if (!insertion.exec()) {
        erreur = insertion.lastError();
        return {};
    }
    QSqlQuery lecture(db);
    // Read on the same connection right after the insert, before any other statement runs on it.
    if (!lecture.exec(QStringLiteral("SELECT last_insert_rowid()")) || !lecture.next()) {
        erreur = lecture.lastError();
        return {};
    }
    return lecture.value(0);
}

bool DialecteSqlite::commencerTransaction(QSqlDatabase& db) const
{
    // Through another driver (ODBC) the driver manages the transaction itself.
    if (db.driverName() != pilote())
        return db.transaction();
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here rather than at
    // the first write inside the transaction.
    QSqlQuery debut(db);
    return debut.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

RequeteSql DialecteSqlite::listeObjets(TypeObjet type) const
{
    switch (type) {
    case TypeObjet::Table:
        return { QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), {} };
    case TypeObjet::Vue:
        return { QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"), {} };
    case TypeObjet::Procedure:
        break;
    }
    // SQLite has no procedures: WHERE 0 returns the same name column with no rows.
    return { QStringLiteral("SELECT name FROM sqlite_master WHERE 0"), {} };
}

RequeteSql DialecteSqlite::listeColonnes(const QString& table) const
{
    return { QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table } };
}

QString DialecteSqlite::texteTable(const QString& nom) const
{
    if (nom == QLatin1String("AlarmeTambour"))
        return TableAlarmeTambour;
    if (nom == QLatin1String("ImageProduit"))
        return TableImageProduit;
    if (nom == QLatin1String("CA"))
        return TableCA;
    if (nom == QLatin1String("CompteGestion"))
        return TableCompteGestion;
    if (nom == QLatin1String("AuditGestion"))
        return TableAuditGestion;
    // Empty for any name that has no SQLite text here.
    return QString();
}

QString DialecteSqlite::corpsVueMoteur(const QString& nom) const
{
    if (nom == QLatin1String("StockGlobal"))
        return CorpsStockGlobal;
    if (nom == QLatin1String("AlertStock"))
        return CorpsAlertStock;
    return QString();
}

QString DialecteSqlite::typeColonne(const QString& type) const
{
    // Types are matched by substring, in this order. 'datetime' reaches the date rule, while
    // anything holding 'char' or 'text' is caught first. 'int' covers int, bigint, smallint and
    // tinyint. A type matching no rule, such as xml, gives an empty string.
    const QString t = type.toLower();
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")))
        return QStringLiteral("TEXT COLLATE NOCASE");
    if (t.contains(QLatin1String("int")) || t == QLatin1String("bit"))
        return QStringLiteral("INTEGER");
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return QStringLiteral("TEXT");
    if (t.contains(QLatin1String("money")) || t == QLatin1String("decimal") || t == QLatin1String("numeric")
        || t == QLatin1String("float") || t == QLatin1String("real"))
        return QStringLiteral("NUMERIC");
    if (t == QLatin1String("image") || t.contains(QLatin1String("binary")))
        return QStringLiteral("BLOB");
    return QString();
}

QString DialecteSqlite::nomSql(const QString& nom) const
{
    // Wrapped in double quotes, with inner quotes doubled: Prix"Unit becomes "Prix""Unit".
    return QLatin1Char('"') + QString(nom).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList DialecteSqlite::schemaBase() const
{
    const QString texte = QStringLiteral(" TEXT COLLATE NOCASE");
    // Statements run in list order, each table before its indexes. The two INSERTs seed
    // TypeMouvement and the single InfoSociete row.
    const QStringList schema {
        QStringLiteral("CREATE TABLE InfoSociete (VD TEXT, StructBadge TEXT, Nom TEXT, Adresse TEXT, "
                       "CodePostal TEXT, Ville TEXT)"),
        QStringLiteral("CREATE TABLE Machines (NoMachine INTEGER PRIMARY KEY, Chargement TEXT COLLATE NOCASE, "
                       "Type INTEGER, Location TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE EmplacementsMachine1 (NoMachine INTEGER NOT NULL, NoEmpl INTEGER NOT NULL, "
                       "Etage INTEGER, Colonne INTEGER, Reference INTEGER NULL, DateChargement TEXT NULL, "
                       "PRIMARY KEY (NoMachine, NoEmpl))"),
        QStringLiteral("CREATE INDEX IX_Emplacements_Reference_Machine ON EmplacementsMachine1 "
                       "(Reference, NoMachine, DateChargement, Colonne)"),
        QStringLiteral("CREATE TABLE ConfigMachines (NoMachine INTEGER NOT NULL, Etage INTEGER NOT NULL, "
                       "ReferenceArticle INTEGER NULL, CodeArticle INTEGER NULL, PRIMARY KEY (NoMachine, Etage))"),
        QStringLiteral("CREATE TABLE ArticleEnStock (Reference INTEGER PRIMARY KEY, CodeArticle INTEGER, "
                       "Designation TEXT COLLATE NOCASE, Famille INTEGER, Taille INTEGER, NoFournisseur INTEGER, "
                       "RefFournisseur TEXT COLLATE NOCASE, QteEnStock INTEGER NOT NULL DEFAULT 0, "
                       "QteParPaket INTEGER NOT NULL DEFAULT 1, PrixAchatUnit NUMERIC, Prix NUMERIC, "
                       "PrixAchatGlobal NUMERIC, StockAlert INTEGER NOT NULL DEFAULT 0, DateCreation TEXT, "
                       "DateDernierMouvement TEXT, CodeBar TEXT, DelaiLivraison INTEGER, Image TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX IX_Article_Code ON ArticleEnStock (CodeArticle)"),
        QStringLiteral("CREATE TABLE Familles (NoFamille INTEGER PRIMARY KEY, NomFamille") + texte + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE Tailles (NoTaille INTEGER PRIMARY KEY, Taille") + texte
            + QStringLiteral(", Ordre INTEGER)"),
        QStringLiteral("CREATE TABLE Fournisseur (No INTEGER PRIMARY KEY, CodeFournisseur TEXT COLLATE NOCASE, "
                       "Societe TEXT COLLATE NOCASE, Adresse TEXT, CodePostal TEXT, Ville TEXT, NomContact TEXT, "
                       "Tel TEXT, Fax TEXT)"),
        QStringLiteral("CREATE TABLE Utilisateurs (NoUtilisateur INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "Nom TEXT COLLATE NOCASE, Prenom TEXT COLLATE NOCASE, NoBadge TEXT COLLATE NOCASE, "
                       "MatriculeSalarie TEXT COLLATE NOCASE, TailleChaussure INTEGER, TailleMain INTEGER, "
                       "Service INTEGER, Site INTEGER, Quota INTEGER, MachineAutorise TEXT, "
                       "Langue TEXT COLLATE NOCASE NULL)"),
        QStringLiteral("CREATE INDEX IX_Utilisateurs_Badge ON Utilisateurs (NoBadge)"),
        QStringLiteral("CREATE INDEX IX_Utilisateurs_Matricule ON Utilisateurs (MatriculeSalarie)"),
        QStringLiteral("CREATE TABLE Services (NoService INTEGER PRIMARY KEY, NomService") + texte + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE Sites (NoSite INTEGER PRIMARY KEY, NomSite") + texte + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE ProfileQuota (NoQuota INTEGER PRIMARY KEY, Profile") + texte + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE Quota (NoQota INTEGER NOT NULL, RefArticle INTEGER NOT NULL, "
                       "Periodicite INTEGER NOT NULL DEFAULT 1, QtePermise INTEGER NOT NULL DEFAULT 0, "
                       "PRIMARY KEY (NoQota, RefArticle))"),
        QStringLiteral("CREATE TABLE TypeMouvement (NoTypeMouvement INTEGER PRIMARY KEY, TypeMouvementLibel") + texte
            + QLatin1Char(')'),
        QStringLiteral("INSERT INTO TypeMouvement (NoTypeMouvement, TypeMouvementLibel) VALUES (1, 'AUTOMATE')"),
        QStringLiteral("CREATE TABLE Ventes (NumVente INTEGER PRIMARY KEY AUTOINCREMENT, LaDate TEXT, "
                       "Utilisateur TEXT COLLATE NOCASE, Nom TEXT COLLATE NOCASE, Prenom TEXT COLLATE NOCASE, "
                       "TypeMouvement INTEGER, Total NUMERIC)"),
        QStringLiteral("CREATE INDEX IX_Ventes_Nom_Date ON Ventes (Nom, Prenom, LaDate)"),
        QStringLiteral("CREATE INDEX IX_Ventes_Date ON Ventes (LaDate)"),
        QStringLiteral("CREATE TABLE DetailVente (NumVente INTEGER NOT NULL, Reference INTEGER, "
                       "Designation TEXT COLLATE NOCASE, Quantite INTEGER, PrixAchatUnit NUMERIC, "
                       "NomFamille TEXT COLLATE NOCASE, NoFamille INTEGER, NomSite TEXT COLLATE NOCASE, NoSite INTEGER, "
                       "NomService TEXT COLLATE NOCASE, NoService INTEGER, Profile INTEGER, "
                       "CodeFournisseur TEXT COLLATE NOCASE, Societe TEXT COLLATE NOCASE, "
                       "RefFournisseur TEXT COLLATE NOCASE NULL, Taille TEXT COLLATE NOCASE NULL, "
                       "NoMachine INTEGER NULL, TransfertOK INTEGER NULL)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Vente ON DetailVente (NumVente)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Reference ON DetailVente (Reference)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Transfert ON DetailVente (TransfertOK)"),
        QStringLiteral("CREATE TABLE FichierTransfer (Numero INTEGER PRIMARY KEY, NomFichier TEXT, "
                       "Transfert INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE Detail (NoDetail INTEGER PRIMARY KEY, Contenu TEXT, SynchroServ INTEGER NULL)"),
        QStringLiteral("CREATE TABLE BadgeMaintenance (NoBadge TEXT COLLATE NOCASE PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE ModuleExtention (Machine INTEGER NULL, Empl INTEGER NULL, Type INTEGER NULL)"),
        QStringLiteral("INSERT INTO InfoSociete (VD, StructBadge, Nom, Adresse, CodePostal, Ville) "
                       "VALUES ('011', '', '', '', '', '')"),
        TableAlarmeTambour,
        TableImageProduit,
        TableCA,
    };
    // The views come last, after the tables they read.
    return schema + vuesDuSchema();
}

bool DialecteSqlite::sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
    QString& erreur) const
{
    Q_UNUSED(nomBase)
    // A second handle on the file reads a consistent snapshot while the
    // station's connection keeps working; the copy is written beside the
    // target and renamed, so a failed backup never replaces a good one.
    const QString provisoire = fichier + QStringLiteral(".tmp");
    // A leftover from an earlier failed run is removed, so the backup starts on an empty file.
    QFile::remove(provisoire);
    sqlite3* source = nullptr;
    sqlite3* cible = nullptr;
    // The source is opened by db's file name on a handle of its own; db itself is used only for
    // its name.
    int code = sqlite3_open_v2(db.databaseName().toUtf8().constData(), &source, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_open_v2(provisoire.toUtf8().constData(), &cible, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
            nullptr);
    if (code == SQLITE_OK) {
        // Lock waits on the source last up to AttenteVerrouMs within each step.
        sqlite3_busy_timeout(source, AttenteVerrouMs);
        sqlite3_backup* copie = sqlite3_backup_init(cible, "main", source, "main");
        if (!copie) {
            code = sqlite3_errcode(cible);
        } else {
            // A few pages at a time, the station's events served in between;
            // a database kept locked ends the backup instead of blocking
            // the station, and so does the station's stop.
            int occupee = 0;
            do {
                if (horloge.arretDemande()) {
                    code = SQLITE_INTERRUPT;
                    break;
                }
                // Each step copies up to 256 pages. SQLITE_OK means pages remain, SQLITE_DONE
                // means the copy is complete, and any other code ends the loop.
                code = sqlite3_backup_step(copie, PagesParEtape);
                if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                    // The 21st busy step in a row stops the loop; any step that makes progress
                    // resets the count.
                    if (++occupee > EssaisOccupee)
                        break;
                    sqlite3_sleep(50);
                } else {
                    occupee = 0;
                }
                // User input stays queued, so no click acts while a backup runs.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            } while (code == SQLITE_OK || code == SQLITE_BUSY || code == SQLITE_LOCKED);
            const int fin = sqlite3_backup_finish(copie);
            // On DONE, the code returned by finish decides the outcome; otherwise the step's error
            // is kept, including a BUSY that ran out of tries.
            code = code == SQLITE_DONE ? fin : code;
        }
    }
    if (code == SQLITE_OK)
        code = sqlite3_exec(cible, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        erreur = code == SQLITE_INTERRUPT ? QStringLiteral("sauvegarde interrompue : arrêt de la station")
                                          : messageSqlite(cible ? cible : source, code);
    // sqlite3_close accepts null, so either handle may still be unopened here.
    sqlite3_close(cible);
    sqlite3_close(source);
    if (code != SQLITE_OK) {
        QFile::remove(provisoire);
        return false;
    }
    // Renamed over the previous backup: there is always one complete backup.
    if (std::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(fichier).constData()) != 0) {
        erreur = QStringLiteral("impossible d'écrire ") + fichier;
        QFile::remove(provisoire);
        return false;
    }
    return true;
}
