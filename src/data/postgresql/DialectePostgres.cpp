/*
 * Supplies PostgreSQL's side of the dialect: SQL text for the station's queries, views and tables,
 * name and type mapping, error classification, the server probe and the nightly dump. Statements
 * come back as RequeteSql pairs of text and positional values, with dates bound as millisecond
 * text. Case-insensitive text columns use the citext extension, which schemaBase installs first.
 * sauvegarder runs pg_dump into a temporary file while the station's Horloge keeps running, then
 * renames that file over the previous backup.
 */
#include "data/postgresql/DialectePostgres.h"

#include "core/Horloge.h"
#include "data/postgresql/SondePostgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QStandardPaths>

#include <libpq-fe.h>

#include <cstdio>

namespace {

// The longest a nightly dump may take before it counts as failed.
constexpr int DureeMaxSauvegardeMs = 30 * 60 * 1000;
// How long a dump asked to stop may take to end before it is killed.
constexpr int DelaiArretMs = 2000;

// Slots per article counted in a sub-query: no grouping over the joined tables.
const QString QteEnMachine = QStringLiteral(
    "(SELECT COUNT(*) FROM EmplacementsMachine1 WHERE EmplacementsMachine1.Reference = ArticleEnStock.Reference)");

// A view body starting at AS, so it is placed after a view's name. QteGlobal adds the slot count
// to QteEnStock, and ValeurStock multiplies that sum by PrixAchatUnit. For example, 5 in stock, 3
// slots and a price of 2.5 give QteGlobal 8 and ValeurStock 20. The left joins keep articles that
// have no size, family or supplier.
const QString CorpsStockGlobal = QStringLiteral(" AS SELECT ArticleEnStock.Reference, ") + QteEnMachine
    + QStringLiteral(
        " AS QteEnMachine, ArticleEnStock.Designation, Tailles.Taille, ArticleEnStock.QteParPaket, ArticleEnStock.Prix, "
        "ArticleEnStock.PrixAchatUnit, ArticleEnStock.PrixAchatGlobal, Familles.NomFamille, ArticleEnStock.StockAlert, "
        "ArticleEnStock.RefFournisseur, ArticleEnStock.DateCreation, ArticleEnStock.DateDernierMouvement, "
        "ArticleEnStock.CodeBar, ArticleEnStock.CodeArticle, ArticleEnStock.Image, Fournisseur.Societe, "
        "Fournisseur.Adresse, Fournisseur.CodePostal, Fournisseur.Ville, Fournisseur.NomContact, Fournisseur.Tel, "
        "Fournisseur.Fax, Fournisseur.CodeFournisseur, ArticleEnStock.QteEnStock, ArticleEnStock.QteEnStock + ")
    + QteEnMachine + QStringLiteral(" AS QteGlobal, ArticleEnStock.PrixAchatUnit * (ArticleEnStock.QteEnStock + ")
    + QteEnMachine
    + QStringLiteral(
        ") AS ValeurStock, Familles.NoFamille, ArticleEnStock.DelaiLivraison "
        "FROM ArticleEnStock "
        "LEFT JOIN Tailles ON Tailles.NoTaille = ArticleEnStock.Taille "
        "LEFT JOIN Familles ON ArticleEnStock.Famille = Familles.NoFamille "
        "LEFT JOIN Fournisseur ON ArticleEnStock.NoFournisseur = Fournisseur.No");

// Lists articles whose stock plus slots is at or below StockAlert, counting a null stock as 0 in
// the filter. For example, 2 in stock and 1 slot against StockAlert 3 give 3 <= 3, so the article
// is listed.
const QString CorpsAlertStock = QStringLiteral(
                                    " AS SELECT ArticleEnStock.Reference, ArticleEnStock.CodeArticle, ArticleEnStock.Designation, "
                                    "ArticleEnStock.RefFournisseur, ArticleEnStock.QteEnStock, ")
    + QteEnMachine + QStringLiteral(" AS QteEnMachine, ArticleEnStock.QteEnStock + ") + QteEnMachine
    + QStringLiteral(" AS QteGlobal, ArticleEnStock.StockAlert FROM ArticleEnStock WHERE COALESCE(ArticleEnStock.QteEnStock, 0) + ")
    + QteEnMachine + QStringLiteral(" <= ArticleEnStock.StockAlert");

// Text columns are citext so comparisons ignore case; timestamps keep milliseconds.
const QString TableAlarmeTambour = QStringLiteral(
    "CREATE TABLE AlarmeTambour (Ladate timestamp(3) NULL, Utilisateur citext NULL, Nom citext NULL, "
    "Prenom citext NULL, NoMachine integer NULL)");

// RefImage is the key and is compared without case.
const QString TableImageProduit = QStringLiteral(
    "CREATE TABLE ImageProduit (Picture bytea NULL, RefImage citext NOT NULL PRIMARY KEY)");

// The back office's accounts and the trail of its changes.
const QString TableCompteGestion = QStringLiteral(
    "CREATE TABLE CompteGestion (Nom citext NOT NULL PRIMARY KEY, Hachage text NOT NULL, "
    "Role integer NOT NULL, Actif integer NOT NULL DEFAULT 1, Creation timestamp(3) NULL)");

// NoAudit is filled from its bigserial sequence.
const QString TableAuditGestion = QStringLiteral(
    "CREATE TABLE AuditGestion (NoAudit bigserial PRIMARY KEY, Quand timestamp(3) NOT NULL, "
    "Compte citext NOT NULL, Action citext NOT NULL, Objet text NULL, Avant text NULL, Apres text NULL)");

// CA holds the rows EtatCA inserts. Because INSERT INTO CA names no columns, that SELECT must
// yield these columns in this order.
const QString TableCA = QStringLiteral(
    "CREATE TABLE CA (NomMois citext NULL, TypeMouvement integer NULL, Ladate timestamp(3) NULL, "
    "Utilisateur citext NULL, Nom citext NULL, Prenom citext NULL, Reference integer NULL, Designation citext NULL, "
    "Quantite integer NULL, NomFamille citext NULL, NomSite citext NULL, NomService citext NULL, Profile citext NULL, "
    "CodeFournisseur citext NULL, Societe citext NULL, PrixAchatUnit numeric(19,4) NULL, Taille citext NULL, "
    "RefFournisseur citext NULL, NumVente bigint NULL, NoMachine integer NULL)");

// The French month names of the report, independent of the server's locale.
const QString NomMois = QStringLiteral(
    "(CASE EXTRACT(MONTH FROM Ventes.LaDate)::integer WHEN 1 THEN 'janvier' WHEN 2 THEN 'février' "
    "WHEN 3 THEN 'mars' WHEN 4 THEN 'avril' WHEN 5 THEN 'mai' WHEN 6 THEN 'juin' WHEN 7 THEN 'juillet' "
    "WHEN 8 THEN 'août' WHEN 9 THEN 'septembre' WHEN 10 THEN 'octobre' WHEN 11 THEN 'novembre' "
    "WHEN 12 THEN 'décembre' END)");

// Ends a dump still running: asked first (it closes its server session),
// killed if it does not end.
void arreter(QProcess& dump)
{
    // terminate sends SIGTERM on Unix. If the dump has not ended after 2 s, kill follows and the
    // wait repeats, so a stuck dump holds this call for about 4 s at most.
    dump.terminate();
    if (dump.waitForFinished(DelaiArretMs))
        return;
    dump.kill();
    dump.waitForFinished(DelaiArretMs);
}

} // namespace

bool DialectePostgres::estErreurReseau(const QSqlError& erreur) const
{
    // SQLSTATE class 08 (connection exceptions) and the three listed 57P codes count as network
    // errors.
    const QString etat = erreur.nativeErrorCode();
    if (etat.startsWith(QLatin1String("08")) || etat == QLatin1String("57P01") || etat == QLatin1String("57P02")
        || etat == QLatin1String("57P03"))
        return true;
    // Errors raised by the client library itself may carry no SQLSTATE, so their messages are
    // matched as text, without case.
    static const QLatin1String textesClient[] = {
        QLatin1String("server closed the connection unexpectedly"),
        QLatin1String("no connection to the server"),
        QLatin1String("could not connect to server"),
        QLatin1String("could not receive data from server"),
        QLatin1String("could not send data to server"),
        QLatin1String("terminating connection due to administrator command"),
        QLatin1String("the database system is shutting down"),
        QLatin1String("the database system is starting up"),
        QLatin1String("Connection refused"),
    };
    const QString texte = erreur.text();
    for (const QLatin1String& morceau : textesClient) {
        if (texte.contains(morceau, Qt::CaseInsensitive))
            return true;
    }
    // Matches messages that put anything between these words, such as "connection to server on
    // socket ... failed"; the pattern is compiled once.
    static const QRegularExpression connexionEchouee(QStringLiteral("connection to server .* failed"));
    return texte.contains(connexionEchouee);
}

QStringList DialectePostgres::reglagesDelai(qint64 delaiMs) const
{
    // statement_timeout counts milliseconds when no unit is given: 5000 gives "SET
    // statement_timeout = 5000".
    return { QStringLiteral("SET statement_timeout = %1").arg(delaiMs) };
}

int DialectePostgres::prise(const QSqlDatabase& db) const
{
    // Returns -1 when the connection is closed, has no driver, its handle is not a libpq
    // connection, or that connection is null. Otherwise it returns the socket from PQsocket, which
    // SurveillanceServeur hands to its watchdog.
    if (!db.isOpen() || !db.driver())
        return -1;
    // PGconn is a typedef of struct pg_conn: the handle may carry either name.
    const QVariant poignee = db.driver()->handle();
    if (qstrcmp(poignee.typeName(), "PGconn*") != 0 && qstrcmp(poignee.typeName(), "pg_conn*") != 0)
        return -1;
    // The QVariant holds the pointer itself, so its data is read as a PGconn*.
    PGconn* connexion = *static_cast<PGconn* const*>(poignee.constData());
    return connexion ? PQsocket(connexion) : -1;
}

std::optional<bool> DialectePostgres::sonderServeur(const Serveur& serveur, qint64 delaiMs, const std::atomic_bool& arret) const
{
    // When a value comes back from here, SurveillanceServeur::sonder uses it and skips its own Qt
    // connection.
    return SondePostgres::sonder(serveur, delaiMs, arret);
}

QString DialectePostgres::texteDate(const QDateTime& instant)
{
    // Millisecond text matching the timestamp(3) columns. The queries bind dates as this text, not
    // as QDateTime.
    return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QVariant DialectePostgres::valeurDate(const QDateTime& instant) const
{
    // Gives the same text as texteDate, for callers that bind a date through the dialect.
    return texteDate(instant);
}

RequeteSql DialectePostgres::SelectionProduit(int codeArticle, int numMachine) const
{
    // Values bind by position: codeArticle, then numMachine. NULLS FIRST puts slots without a
    // loading date ahead of the others, and among dated slots the oldest loading comes first.
    return { QStringLiteral("SELECT ") + ColonnesProduit
            + QStringLiteral(
                "FROM ArticleEnStock "
                "INNER JOIN EmplacementsMachine1 ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
                "LEFT JOIN Tailles ON ArticleEnStock.Taille = Tailles.NoTaille "
                "LEFT JOIN Fournisseur ON ArticleEnStock.NoFournisseur = Fournisseur.No "
                "LEFT JOIN Familles ON ArticleEnStock.Famille = Familles.NoFamille "
                "WHERE ArticleEnStock.CodeArticle = ? AND EmplacementsMachine1.NoMachine = ? "
                "ORDER BY EmplacementsMachine1.DateChargement NULLS FIRST, EmplacementsMachine1.Colonne NULLS FIRST"),
        { codeArticle, numMachine } };
}

RequeteSql DialectePostgres::SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
    const QString& prenom, int refArticle) const
{
    // The range is half-open: debut included, fin excluded. The values follow the placeholders:
    // reference, both dates, name, then first name.
    return { QStringLiteral(
                 "SELECT DISTINCT Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                 "WHERE DetailVente.Reference = ? AND Ventes.LaDate >= ? AND Ventes.LaDate < ? "
                 "AND Ventes.Nom = ? AND Ventes.Prenom = ? "
                 "ORDER BY Ventes.LaDate"),
        { refArticle, texteDate(debut), texteDate(fin), nom, prenom } };
}

RequeteSql DialectePostgres::SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin,
    const QString& nom, const QString& prenom, int noFamille) const
{
    // Here the family comes after the two dates, matching the order of this query's placeholders.
    return { QStringLiteral(
                 "SELECT DISTINCT Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                 "DetailVente.NoFamille, Ventes.NumVente, Ventes.Nom, Ventes.Prenom "
                 "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                 "WHERE Ventes.LaDate >= ? AND Ventes.LaDate < ? AND DetailVente.NoFamille = ? "
                 "AND Ventes.Nom = ? AND Ventes.Prenom = ? "
                 "ORDER BY Ventes.LaDate"),
        { texteDate(debut), texteDate(fin), noFamille, nom, prenom } };
}

QList<RequeteSql> DialectePostgres::EtatCA(const QDate& debut, const QDate& fin) const
{
    // CA is emptied, then refilled for the period. debut is taken from 00:00:00 and fin up to
    // 23:59:59, so both end days are included.
    return {
        { QStringLiteral("DELETE FROM CA"), {} },
        { QStringLiteral("INSERT INTO CA SELECT DISTINCT ") + NomMois
                + ColonnesEtatCA,
            { texteDate(QDateTime(debut, QTime(0, 0, 0))), texteDate(QDateTime(fin, QTime(23, 59, 59))) } },
    };
}

QVariant DialectePostgres::insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
    const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const
{
    QSqlQuery requete(db);
    // RETURNING gives the generated key in the same statement. The identity column's name is
    // quoted by nomSql like any other name.
    if (!requete.prepare(texteInsertion(table, colonnes) + QStringLiteral(" RETURNING ") + nomSql(identite))) {
        erreur = requete.lastError();
        return {};
    }
    for (const QVariant& valeur : valeurs)
        requete.addBindValue(valeur);
    // next() moves onto the single returned row. A failed insert or a missing row leaves an
    // invalid QVariant, with erreur set.
    if (!requete.exec() || !requete.next()) {
        erreur = requete.lastError();
        return {};
    }
    return requete.value(0);
}

RequeteSql DialectePostgres::listeObjets(TypeObjet type) const
{
    // Lists only objects in the session's current schema, sorted by name.
    switch (type) {
    case TypeObjet::Table:
        return { QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                                "AND table_type = 'BASE TABLE' ORDER BY table_name"),
            {} };
    case TypeObjet::Vue:
        return { QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema() "
                                "ORDER BY table_name"),
            {} };
    case TypeObjet::Procedure:
        break;
    }
    // For procedures, the query is valid and always empty, so callers get no rows rather than an
    // error.
    return { QStringLiteral("SELECT routine_name FROM information_schema.routines WHERE false"), {} };
}

RequeteSql DialectePostgres::listeColonnes(const QString& table) const
{
    // The name is lowered because PostgreSQL stores unquoted names in lower case, and nomSql
    // quotes names in lower case too.
    return { QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                            "AND table_name = ? ORDER BY ordinal_position"),
        { table.toLower() } };
}

QString DialectePostgres::texteTable(const QString& nom) const
{
    // Only these five tables have a PostgreSQL text here; any other name gives an empty string.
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
    return QString();
}

QString DialectePostgres::corpsVueMoteur(const QString& nom) const
{
    // Empty for a view that has no engine-specific body.
    if (nom == QLatin1String("StockGlobal"))
        return CorpsStockGlobal;
    if (nom == QLatin1String("AlertStock"))
        return CorpsAlertStock;
    return QString();
}

QString DialectePostgres::typeColonne(const QString& type) const
{
    // Maps another engine's type name by substring, in this order: nvarchar and ntext give citext,
    // smallint gives integer, datetime gives timestamp(3), money gives numeric(19,4), varbinary
    // and image give bytea. bit, decimal, numeric, float and real must match exactly; anything
    // else gives an empty string.
    const QString t = type.toLower();
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")))
        return QStringLiteral("citext");
    if (t.contains(QLatin1String("int")) || t == QLatin1String("bit"))
        return QStringLiteral("integer");
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return QStringLiteral("timestamp(3)");
    if (t.contains(QLatin1String("money")) || t == QLatin1String("decimal") || t == QLatin1String("numeric"))
        return QStringLiteral("numeric(19,4)");
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return QStringLiteral("double precision");
    if (t == QLatin1String("image") || t.contains(QLatin1String("binary")))
        return QStringLiteral("bytea");
    return QString();
}

QString DialectePostgres::nomSql(const QString& nom) const
{
    // Lowers the name, doubles any double quote inside it, then wraps it in quotes: Ventes gives
    // "ventes" and a"b gives "a""b".
    return QLatin1Char('"') + nom.toLower().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList DialectePostgres::schemaBase() const
{
    // citext must exist before the first table that uses it, which is why it comes first. The
    // InfoSociete row stores '011' in VD, the same text as SchemaBase::Version.
    const QStringList schema {
        // Trusted since PostgreSQL 13: the database's owner may create it.
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
        QStringLiteral("CREATE TABLE InfoSociete (VD citext, StructBadge citext, Nom citext, Adresse citext, "
                       "CodePostal citext, Ville citext)"),
        QStringLiteral("CREATE TABLE Machines (NoMachine integer PRIMARY KEY, Chargement citext, Type integer, "
                       "Location citext)"),
        QStringLiteral("CREATE TABLE EmplacementsMachine1 (NoMachine integer NOT NULL, NoEmpl integer NOT NULL, "
                       "Etage integer, Colonne integer, Reference integer NULL, DateChargement timestamp(0) NULL, "
                       "PRIMARY KEY (NoMachine, NoEmpl))"),
        QStringLiteral("CREATE INDEX IX_Emplacements_Reference_Machine ON EmplacementsMachine1 "
                       "(Reference, NoMachine, DateChargement, Colonne)"),
        QStringLiteral("CREATE TABLE ConfigMachines (NoMachine integer NOT NULL, Etage integer NOT NULL, "
                       "ReferenceArticle integer NULL, CodeArticle integer NULL, PRIMARY KEY (NoMachine, Etage))"),
        QStringLiteral("CREATE TABLE ArticleEnStock (Reference integer PRIMARY KEY, CodeArticle integer, "
                       "Designation citext, Famille integer, Taille integer, NoFournisseur integer, "
                       "RefFournisseur citext, QteEnStock integer NOT NULL DEFAULT 0, "
                       "QteParPaket integer NOT NULL DEFAULT 1, PrixAchatUnit numeric(19,4), Prix numeric(19,4), "
                       "PrixAchatGlobal numeric(19,4), StockAlert integer NOT NULL DEFAULT 0, DateCreation timestamp(3), "
                       "DateDernierMouvement timestamp(3), CodeBar citext, DelaiLivraison integer, Image citext)"),
        QStringLiteral("CREATE INDEX IX_Article_Code ON ArticleEnStock (CodeArticle)"),
        QStringLiteral("CREATE TABLE Familles (NoFamille integer PRIMARY KEY, NomFamille citext)"),
        QStringLiteral("CREATE TABLE Tailles (NoTaille integer PRIMARY KEY, Taille citext, Ordre integer)"),
        QStringLiteral("CREATE TABLE Fournisseur (No integer PRIMARY KEY, CodeFournisseur citext, Societe citext, "
                       "Adresse citext, CodePostal citext, Ville citext, NomContact citext, Tel citext, Fax citext)"),
        QStringLiteral("CREATE TABLE Utilisateurs (NoUtilisateur integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "Nom citext, Prenom citext, NoBadge citext, MatriculeSalarie citext, TailleChaussure integer, "
                       "TailleMain integer, Service integer, Site integer, Quota integer, MachineAutorise citext, "
                       "Langue citext NULL)"),
        QStringLiteral("CREATE INDEX IX_Utilisateurs_Badge ON Utilisateurs (NoBadge)"),
        QStringLiteral("CREATE INDEX IX_Utilisateurs_Matricule ON Utilisateurs (MatriculeSalarie)"),
        QStringLiteral("CREATE TABLE Services (NoService integer PRIMARY KEY, NomService citext)"),
        QStringLiteral("CREATE TABLE Sites (NoSite integer PRIMARY KEY, NomSite citext)"),
        QStringLiteral("CREATE TABLE ProfileQuota (NoQuota integer PRIMARY KEY, Profile citext)"),
        QStringLiteral("CREATE TABLE Quota (NoQota integer NOT NULL, RefArticle integer NOT NULL, "
                       "Periodicite integer NOT NULL DEFAULT 1, QtePermise integer NOT NULL DEFAULT 0, "
                       "PRIMARY KEY (NoQota, RefArticle))"),
        QStringLiteral("CREATE TABLE TypeMouvement (NoTypeMouvement integer PRIMARY KEY, TypeMouvementLibel citext)"),
        QStringLiteral("INSERT INTO TypeMouvement (NoTypeMouvement, TypeMouvementLibel) VALUES (1, 'AUTOMATE')"),
        QStringLiteral("CREATE TABLE Ventes (NumVente integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "LaDate timestamp(3), Utilisateur citext, Nom citext, Prenom citext, TypeMouvement integer, "
                       "Total numeric(19,4))"),
        QStringLiteral("CREATE INDEX IX_Ventes_Nom_Date ON Ventes (Nom, Prenom, LaDate)"),
        QStringLiteral("CREATE INDEX IX_Ventes_Date ON Ventes (LaDate)"),
        QStringLiteral("CREATE TABLE DetailVente (NumVente integer NOT NULL, Reference integer, Designation citext, "
                       "Quantite integer, PrixAchatUnit numeric(19,4), NomFamille citext, NoFamille integer, "
                       "NomSite citext, NoSite integer, NomService citext, NoService integer, Profile integer, "
                       "CodeFournisseur citext, Societe citext, RefFournisseur citext NULL, Taille citext NULL, "
                       "NoMachine integer NULL, TransfertOK integer NULL)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Vente ON DetailVente (NumVente)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Reference ON DetailVente (Reference)"),
        QStringLiteral("CREATE INDEX IX_DetailVente_Transfert ON DetailVente (TransfertOK)"),
        QStringLiteral("CREATE TABLE FichierTransfer (Numero integer PRIMARY KEY, NomFichier citext, "
                       "Transfert integer NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE Detail (NoDetail integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Contenu text, "
                       "SynchroServ integer NULL)"),
        QStringLiteral("CREATE TABLE BadgeMaintenance (NoBadge citext PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE ModuleExtention (Machine integer NULL, Empl integer NULL, Type integer NULL)"),
        QStringLiteral("INSERT INTO InfoSociete (VD, StructBadge, Nom, Adresse, CodePostal, Ville) "
                       "VALUES ('011', '', '', '', '', '')"),
        TableAlarmeTambour,
        TableImageProduit,
        TableCA,
    };
    // The views from vuesDuSchema are appended after every table in the list.
    return schema + vuesDuSchema();
}

QString DialectePostgres::programmeSauvegarde()
{
    // Looks for pg_dump on the PATH first, then in the per-version folders under
    // /usr/lib/postgresql, newest first.
    const QString surLeChemin = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (!surLeChemin.isEmpty())
        return surLeChemin;
    const QDir serveurs(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = serveurs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, not as text: folders 9, 13 and 15 are tried as 15, 13, 9. A name that is
    // not a number counts as 0 and comes last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString programme = serveurs.filePath(version + QStringLiteral("/bin/pg_dump"));
        if (QFile::exists(programme))
            return programme;
    }
    // Empty when no pg_dump is found; sauvegarder reports that as its error.
    return QString();
}

bool DialectePostgres::sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
    QString& erreur) const
{
    Q_UNUSED(nomBase)
    const QString programme = programmeSauvegarde();
    if (programme.isEmpty()) {
        erreur = QStringLiteral("pg_dump introuvable");
        return false;
    }
    // The dump goes to a .tmp beside the target, and any older leftover is removed first.
    const QString provisoire = fichier + QStringLiteral(".tmp");
    QFile::remove(provisoire);
    // Uses the custom format. --no-password keeps pg_dump from prompting, so a missing password
    // makes it fail instead of waiting.
    QStringList arguments { QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
        QStringLiteral("--file=") + provisoire, QStringLiteral("--dbname=") + db.databaseName() };
    // Host, port and user are passed only when set; otherwise libpq's defaults apply.
    if (!db.hostName().isEmpty())
        arguments << QStringLiteral("--host=") + db.hostName();
    if (db.port() > 0)
        arguments << QStringLiteral("--port=") + QString::number(db.port());
    if (!db.userName().isEmpty())
        arguments << QStringLiteral("--username=") + db.userName();
    // The password goes through the environment, never on a command line others can read.
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    if (!db.password().isEmpty())
        environnement.insert(QStringLiteral("PGPASSWORD"), db.password());
    QProcess dump;
    dump.setProcessEnvironment(environnement);
    // Standard output is discarded, while standard error stays readable for the failure message.
    dump.setStandardOutputFile(QProcess::nullDevice());
    // Both signals wake the horloge, so the wait below ends as soon as the process ends or fails
    // to start.
    QObject::connect(&dump, &QProcess::finished, &horloge, &Horloge::reveiller);
    QObject::connect(&dump, &QProcess::errorOccurred, &horloge, &Horloge::reveiller);
    dump.start(programme, arguments);
    // The station goes on (screen, keys, timers) while the dump runs.
    bool fini = false;
    {
        Horloge::AttenteReelle attente(horloge);
        // Waits until pg_dump is no longer running, for at most DureeMaxSauvegardeMs.
        fini = horloge.attendreQue([&dump] { return dump.state() == QProcess::NotRunning; }, DureeMaxSauvegardeMs);
    }
    if (!fini) {
        arreter(dump);
        // A station stop and a time-out both end the dump; arretDemande picks which message to
        // give. The partial .tmp is removed.
        erreur = horloge.arretDemande() ? QStringLiteral("pg_dump interrompu : arrêt de la station")
                                        : QStringLiteral("pg_dump : pas fini en %1 min").arg(DureeMaxSauvegardeMs / 60000);
        QFile::remove(provisoire);
        return false;
    }
    // A failed start, a crash or a non-zero exit code counts as a failure. The trimmed standard
    // error is used as the message, or Qt's own error text when it is empty.
    if (dump.error() == QProcess::FailedToStart || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        const QString message = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
        erreur = QStringLiteral("pg_dump : ") + (message.isEmpty() ? dump.errorString() : message);
        QFile::remove(provisoire);
        return false;
    }
    // Renamed over the previous backup: there is always one complete backup.
    if (std::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(fichier).constData()) != 0) {
        // When the rename fails, the previous backup stays in place and the .tmp is removed.
        erreur = QStringLiteral("impossible d'écrire ") + fichier;
        QFile::remove(provisoire);
        return false;
    }
    return true;
}
