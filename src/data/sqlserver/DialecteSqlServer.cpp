/*
 * Produces the SQL Server text of the program: the create statements of its tables, views and
 * stored procedures, kept as constants, and the calls that run those procedures. It also builds
 * catalogue queries, column additions, inserts that return the new identity, the database backup
 * and the export queries. The anonymous namespace holds the object texts and the bracket-quoting
 * helpers that the methods share. Queries come back as RequeteSql, whose text carries ? marks and
 * whose values list is bound in the order of those marks. Dates sent to procedures go through
 * texteDate as day-first text, which the procedures read back with CONVERT style 103.
 */
#include "data/sqlserver/DialecteSqlServer.h"

#include <QRegularExpression>

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The program's own objects, sent to the server exactly as written.
const QString TableAlarmeTambour = QStringLiteral(R"SQL(CREATE TABLE [dbo].[AlarmeTambour] (    [Ladate] [smalldatetime] NULL ,    [Utilisateur] [nvarchar] (150) COLLATE French_CI_AS NULL ,    [Nom] [nvarchar] (100) COLLATE French_CI_AS NULL ,    [Prenom] [nvarchar] (100) COLLATE French_CI_AS NULL ,    [NoMachine] [int] NULL ,    ) ON [PRIMARY])SQL");

// One batch holds both the CREATE and the ALTER that adds the clustered primary key on RefImage,
// so the table never exists without its key once the batch has succeeded.
const QString TableImageProduit = QStringLiteral(R"SQL( CREATE TABLE [dbo].[ImageProduit] (     [Picture] [image] NULL ,   [RefImage] [nvarchar] (50) COLLATE French_CI_AS NOT NULL   ) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]   ALTER TABLE [dbo].[ImageProduit] ADD   CONSTRAINT [PK_ImageProduit] PRIMARY KEY  CLUSTERED   ( [RefImage] )  ON [PRIMARY])SQL");

// The back office's accounts and the trail of its changes.
const QString TableCompteGestion = QStringLiteral(
    "CREATE TABLE [dbo].[CompteGestion] ([Nom] [nvarchar] (100) COLLATE French_CI_AS NOT NULL PRIMARY KEY, "
    "[Hachage] [nvarchar] (255) NOT NULL, [Role] [int] NOT NULL, [Actif] [int] NOT NULL DEFAULT 1, "
    "[Creation] [datetime] NULL)");

// NoAudit is an identity column, so a row added through insererAvecIdentifiant gets its number
// back from SCOPE_IDENTITY. Avant, Apres and Objet are nvarchar(max), so their length is not
// limited.
const QString TableAuditGestion = QStringLiteral(
    "CREATE TABLE [dbo].[AuditGestion] ([NoAudit] [bigint] IDENTITY (1, 1) NOT NULL PRIMARY KEY, "
    "[Quand] [datetime] NOT NULL, [Compte] [nvarchar] (100) COLLATE French_CI_AS NOT NULL, "
    "[Action] [nvarchar] (100) COLLATE French_CI_AS NOT NULL, [Objet] [nvarchar] (max) NULL, "
    "[Avant] [nvarchar] (max) NULL, [Apres] [nvarchar] (max) NULL)");

// Filled only by the EtatCA procedure through INSERT INTO CA SELECT with no column list. That
// insert therefore depends on these 20 columns keeping the same order as the procedure's 20 select
// columns, from NomMois through NoMachine.
const QString TableCA = QStringLiteral(R"SQL( CREATE TABLE [dbo].[CA] (   [NomMois] [nvarchar] (50) COLLATE French_CI_AS NULL ,   [TypeMouvement] [int] NULL ,   [Ladate] [datetime] NULL ,   [Utilisateur] [nvarchar] (150) COLLATE French_CI_AS NULL ,   [Nom] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [Prenom] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [Reference] [bigint] NULL ,   [Designation] [nvarchar] (50) COLLATE French_CI_AS NULL ,   [Quantite] [int] NULL ,   [NomFamille] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [NomSite] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [NomService] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [Profile] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [CodeFournisseur] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [Societe] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [PrixAchatUnit] [smallmoney] NULL ,   [Taille] [nvarchar] (50) COLLATE French_CI_AS NULL ,   [RefFournisseur] [nvarchar] (100) COLLATE French_CI_AS NULL ,   [NumVente] [bigint] NULL ,   [NoMachine] [int] NULL   ) ON [PRIMARY] )SQL");

// The body starts with " AS" because texteCreationVue places it straight after the view name.
// QteEnMachine counts the slot rows that hold the article, and QteGlobal adds it to QteEnStock.
// ValeurStock multiplies PrixAchatUnit by QteGlobal: 5 in stock and 3 loaded slots give QteGlobal
// 8, and at 2.50 a unit that is a ValeurStock of 20.00. Tailles is the right outer join's left
// side, so an article without a size still appears.
const QString CorpsStockGlobal = QStringLiteral(R"SQL( AS SELECT     dbo.ArticleEnStock.Reference, COUNT(dbo.EmplacementsMachine1.Reference) AS QteEnMachine, dbo.ArticleEnStock.Designation, dbo.Tailles.Taille,    dbo.ArticleEnStock.QteParPaket, dbo.ArticleEnStock.Prix, dbo.ArticleEnStock.PrixAchatUnit, dbo.ArticleEnStock.PrixAchatGlobal,    dbo.Familles.NomFamille, dbo.ArticleEnStock.StockAlert, dbo.ArticleEnStock.RefFournisseur, dbo.ArticleEnStock.DateCreation,   dbo.ArticleEnStock.DateDernierMouvement, dbo.ArticleEnStock.CodeBar, dbo.ArticleEnStock.CodeArticle, dbo.ArticleEnStock.Image,   dbo.Fournisseur.Societe, dbo.Fournisseur.Adresse, dbo.Fournisseur.CodePostal, dbo.Fournisseur.Ville, dbo.Fournisseur.NomContact,   dbo.Fournisseur.Tel, dbo.Fournisseur.Fax, dbo.Fournisseur.CodeFournisseur, dbo.ArticleEnStock.QteEnStock,   dbo.ArticleEnStock.QteEnStock + COUNT(dbo.EmplacementsMachine1.Reference) AS QteGlobal,   dbo.ArticleEnStock.PrixAchatUnit * (dbo.ArticleEnStock.QteEnStock + COUNT(dbo.EmplacementsMachine1.Reference)) AS ValeurStock,   dbo.Familles.NoFamille , dbo.ArticleEnStock.DelaiLivraison  FROM         dbo.Tailles RIGHT OUTER JOIN   dbo.ArticleEnStock ON dbo.Tailles.NoTaille = dbo.ArticleEnStock.Taille LEFT OUTER JOIN   dbo.EmplacementsMachine1 ON dbo.ArticleEnStock.Reference = dbo.EmplacementsMachine1.Reference LEFT OUTER JOIN   dbo.Familles ON dbo.ArticleEnStock.Famille = dbo.Familles.NoFamille LEFT OUTER JOIN   dbo.Fournisseur ON dbo.ArticleEnStock.NoFournisseur = dbo.Fournisseur.No  GROUP BY dbo.ArticleEnStock.Reference, dbo.ArticleEnStock.Designation, dbo.ArticleEnStock.QteParPaket, dbo.ArticleEnStock.Prix,  dbo.ArticleEnStock.PrixAchatUnit, dbo.ArticleEnStock.PrixAchatGlobal, dbo.Familles.NomFamille, dbo.Fournisseur.Societe,   dbo.ArticleEnStock.StockAlert, dbo.ArticleEnStock.RefFournisseur, dbo.ArticleEnStock.DateCreation, dbo.ArticleEnStock.DateDernierMouvement,   dbo.ArticleEnStock.CodeBar, dbo.ArticleEnStock.CodeArticle, dbo.ArticleEnStock.Image, dbo.Fournisseur.Adresse, dbo.Fournisseur.CodePostal,   dbo.Fournisseur.Ville, dbo.Fournisseur.NomContact, dbo.Fournisseur.Tel, dbo.Fournisseur.Fax, dbo.Fournisseur.CodeFournisseur, dbo.Tailles.Taille,   dbo.ArticleEnStock.QteEnStock , dbo.Familles.NoFamille, dbo.ArticleEnStock.DelaiLivraison)SQL");

// Gives one row per user, with the size, service, site and profile names looked up. The nested
// RIGHT OUTER JOINs all end on Utilisateurs, so a user with a missing lookup is kept with NULLs.
// Tailles is joined twice: Tailles_1 for the hand size and Tailles_2 for the shoe size.
const QString CorpsGrUtilisateur = QStringLiteral(R"SQL( AS SELECT     dbo.Utilisateurs.Nom, dbo.Utilisateurs.Prenom, dbo.Utilisateurs.NoBadge, dbo.Utilisateurs.TailleChaussure, Tailles_2.Taille AS TailleCh,     Tailles_2.Ordre AS OrdreCh, dbo.Utilisateurs.TailleMain, Tailles_1.Taille AS TailleM, Tailles_1.Ordre AS OrdreM, dbo.Services.NoService,    dbo.Utilisateurs.Service, dbo.Services.NomService, dbo.Utilisateurs.Site, dbo.Sites.NomSite, dbo.Utilisateurs.Quota, dbo.ProfileQuota.Profile,   dbo.Utilisateurs.NoUtilisateur , dbo.Sites.NoSite, dbo.Utilisateurs.MatriculeSalarie, dbo.Utilisateurs.MachineAutorise, dbo.Utilisateurs.Langue  FROM               dbo.Tailles Tailles_1 RIGHT OUTER JOIN  dbo.ProfileQuota RIGHT OUTER JOIN   dbo.Services RIGHT OUTER JOIN   dbo.Utilisateurs LEFT OUTER JOIN   dbo.Sites ON dbo.Utilisateurs.Site = dbo.Sites.NoSite ON dbo.Services.NoService = dbo.Utilisateurs.Service ON   dbo.ProfileQuota.NoQuota = dbo.Utilisateurs.Quota LEFT OUTER JOIN   dbo.Tailles Tailles_2 ON dbo.Utilisateurs.TailleChaussure = Tailles_2.NoTaille ON Tailles_1.NoTaille = dbo.Utilisateurs.TailleMain)SQL");

// Uses the same select as the GrUtilisateur view, filtered on NoBadge. The procedure name is
// spelled exactly as BadgeIndentifie calls it with EXEC.
const QString ProcedureBadgeIndentifie = QStringLiteral(R"SQL(CREATE PROCEDURE BadgeIndentifie  @Badge AS NVARCHAR(250) AS BEGIN  SELECT     dbo.Utilisateurs.Nom, dbo.Utilisateurs.Prenom, dbo.Utilisateurs.NoBadge, dbo.Utilisateurs.TailleChaussure, Tailles_2.Taille AS TailleCh,   Tailles_2.Ordre AS OrdreCh, dbo.Utilisateurs.TailleMain, Tailles_1.Taille AS TailleM, Tailles_1.Ordre AS OrdreM, dbo.Services.NoService,  dbo.Utilisateurs.Service, dbo.Services.NomService, dbo.Utilisateurs.Site, dbo.Sites.NomSite, dbo.Utilisateurs.Quota, dbo.ProfileQuota.Profile,  dbo.Utilisateurs.NoUtilisateur , dbo.Sites.NoSite, dbo.Utilisateurs.MatriculeSalarie, dbo.Utilisateurs.MachineAutorise, dbo.Utilisateurs.Langue  FROM         dbo.Tailles Tailles_1 RIGHT OUTER JOIN            dbo.ProfileQuota RIGHT OUTER JOIN        dbo.Services RIGHT OUTER JOIN    dbo.Utilisateurs LEFT OUTER JOIN  dbo.Sites ON dbo.Utilisateurs.Site = dbo.Sites.NoSite ON dbo.Services.NoService = dbo.Utilisateurs.Service ON  dbo.ProfileQuota.NoQuota = dbo.Utilisateurs.Quota LEFT OUTER JOIN  dbo.Tailles Tailles_2 ON dbo.Utilisateurs.TailleChaussure = Tailles_2.NoTaille ON Tailles_1.NoTaille = dbo.Utilisateurs.TailleMain  WHERE     (dbo.Utilisateurs.NoBadge = @Badge)  End)SQL");

// Lists the slots of one machine that hold the article with the given CodeArticle. Grouping on
// every selected column folds duplicate rows into one. The ORDER BY on DateChargement then Colonne
// puts the earliest loaded slot first.
const QString ProcedureSelectionProduit = QStringLiteral(R"SQL(CREATE PROCEDURE dbo.SelectionProduit @CodArticle AS INT, @NumMachine AS INT AS  BEGIN SELECT     TOP 100 PERCENT dbo.EmplacementsMachine1.Reference, dbo.ArticleEnStock.Designation, dbo.Familles.NomFamille, dbo.ArticleEnStock.CodeArticle, dbo.EmplacementsMachine1.NoEmpl, dbo.ArticleEnStock.PrixAchatUnit, dbo.Fournisseur.CodeFournisseur, dbo.Fournisseur.Societe, dbo.Tailles.Ordre, dbo.ArticleEnStock.Famille, dbo.Tailles.NoTaille, dbo.Tailles.Taille, dbo.EmplacementsMachine1.Etage, dbo.EmplacementsMachine1.Colonne, dbo.EmplacementsMachine1.NoMachine , dbo.ArticleEnStock.RefFournisseur , dbo.EmplacementsMachine1.DateChargement, dbo.ArticleEnStock.Image  FROM         dbo.ArticleEnStock INNER JOIN dbo.EmplacementsMachine1 ON dbo.ArticleEnStock.Reference = dbo.EmplacementsMachine1.Reference LEFT OUTER JOIN dbo.Tailles ON dbo.ArticleEnStock.Taille = dbo.Tailles.NoTaille LEFT OUTER JOIN dbo.Fournisseur ON dbo.ArticleEnStock.NoFournisseur = dbo.Fournisseur.[No] LEFT OUTER JOIN dbo.Familles ON dbo.ArticleEnStock.Famille = dbo.Familles.NoFamille GROUP BY dbo.EmplacementsMachine1.Reference, dbo.ArticleEnStock.Designation, dbo.Familles.NomFamille, dbo.ArticleEnStock.CodeArticle, dbo.EmplacementsMachine1.NoEmpl, dbo.ArticleEnStock.PrixAchatUnit, dbo.Fournisseur.CodeFournisseur, dbo.Fournisseur.Societe, dbo.Tailles.Ordre, dbo.ArticleEnStock.Famille, dbo.Tailles.NoTaille, dbo.Tailles.Taille, dbo.EmplacementsMachine1.Etage, dbo.EmplacementsMachine1.Colonne, dbo.EmplacementsMachine1.NoMachine , dbo.ArticleEnStock.RefFournisseur , dbo.EmplacementsMachine1.DateChargement, dbo.ArticleEnStock.Image  HAVING      (dbo.ArticleEnStock.CodeArticle = @CodArticle) AND (dbo.EmplacementsMachine1.NoMachine = @NumMachine) ORDER BY dbo.EmplacementsMachine1.DateChargement , dbo.EmplacementsMachine1.Colonne End)SQL");

// The date bounds arrive as text and are read day-first with style 103. The interval is half-open:
// sales from DateDebut included up to DateFin excluded. Only sales whose Nom and Prenom match
// exactly, under the column's collation, are kept.
const QString ProcedureSelectionQuotaConso = QStringLiteral(R"SQL(CREATE Procedure SelectionQuotaConso @DateDebut AS NVARCHAR(20), @DateFin AS NVARCHAR(20), @Nom AS NVARCHAR(250), @Prenom AS NVARCHAR(250), @RefArticle AS INT AS BEGIN SELECT   TOP 100 PERCENT  Ventes.LaDate,  Ventes.Utilisateur,  DetailVente.Reference,  DetailVente.Quantite, Ventes.NumVente, dbo.Ventes.Nom, dbo.Ventes.Prenom  FROM    Ventes INNER JOIN  DetailVente ON  Ventes.NumVente =  DetailVente.NumVente GROUP BY  Ventes.LaDate,  Ventes.Utilisateur,  DetailVente.Reference,  DetailVente.Quantite, Ventes.NumVente, dbo.Ventes.Nom, dbo.Ventes.Prenom  HAVING    ( DetailVente.Reference = @RefArticle) AND ( Ventes.LaDate >= CONVERT(DATETIME, @DateDebut , 103)) AND ( Ventes.LaDate < CONVERT(DATETIME, @DateFin, 103)) AND (dbo.Ventes.Nom = @Nom) AND (dbo.Ventes.Prenom = @Prenom) ORDER BY  Ventes.LaDate End)SQL");

// Matches SelectionQuotaConso but keys on DetailVente.NoFamille instead of an article reference.
// It keeps the same half-open date interval and the same name match.
const QString ProcedureSelectionQuotaConsoParFamille = QStringLiteral(R"SQL(CREATE Procedure SelectionQuotaConsoParFamille @DateDebut AS NVARCHAR(20), @DateFin AS NVARCHAR(20), @Nom AS NVARCHAR(250), @Prenom AS NVARCHAR(250), @NoFamille AS INT AS BEGIN SELECT TOP 100 PERCENT dbo.Ventes.LaDate, dbo.Ventes.Utilisateur, dbo.DetailVente.Reference, dbo.DetailVente.Quantite,  dbo.DetailVente.NoFamille , dbo.Ventes.NumVente, dbo.Ventes.Nom, dbo.Ventes.Prenom  FROM  dbo.Ventes INNER JOIN dbo.DetailVente ON dbo.Ventes.NumVente = dbo.DetailVente.NumVente GROUP BY dbo.Ventes.LaDate, dbo.Ventes.Utilisateur, dbo.DetailVente.Reference, dbo.DetailVente.Quantite, dbo.DetailVente.NoFamille, dbo.Ventes.NumVente, dbo.Ventes.Nom, dbo.Ventes.Prenom  HAVING (dbo.Ventes.LaDate >= CONVERT(DATETIME, @DateDebut, 103)) AND (dbo.Ventes.LaDate < CONVERT(DATETIME, @DateFin, 103)) AND (dbo.DetailVente.NoFamille = @NoFamille ) AND (dbo.Ventes.Nom = @Nom) AND (dbo.Ventes.Prenom = @Prenom)  ORDER BY dbo.Ventes.LaDate End)SQL");

// Each run first deletes every row of CA and then inserts the sales of the period, so CA holds
// only the last run's result. Both bounds are strict comparisons, so a sale stamped exactly at
// either bound is left out. DATENAME gives the month name in the server session's language.
const QString ProcedureEtatCA = QStringLiteral(R"SQL(CREATE PROCEDURE EtatCA @DateDebut AS char(20), @DateFin AS char(20) AS BEGIN DELETE  FROM CA END BEGIN INSERT INTO CA  SELECT     DATENAME(month, dbo.Ventes.LaDate) AS NomMois, dbo.Ventes.TypeMouvement, dbo.Ventes.LaDate, dbo.Ventes.Utilisateur, dbo.Ventes.Nom,   dbo.Ventes.Prenom, dbo.DetailVente.Reference, dbo.DetailVente.Designation, dbo.DetailVente.Quantite, dbo.DetailVente.NomFamille,   dbo.DetailVente.NomSite, dbo.DetailVente.NomService, dbo.ProfileQuota.Profile, dbo.DetailVente.CodeFournisseur, dbo.DetailVente.Societe,   dbo.DetailVente.PrixAchatUnit , dbo.DetailVente.Taille, dbo.DetailVente.RefFournisseur, dbo.Ventes.NumVente, dbo.DetailVente.NoMachine   FROM         dbo.Ventes INNER JOIN   dbo.DetailVente ON dbo.Ventes.NumVente = dbo.DetailVente.NumVente LEFT OUTER JOIN   dbo.ProfileQuota ON dbo.DetailVente.Profile = dbo.ProfileQuota.NoQuota  GROUP BY dbo.Ventes.TypeMouvement, dbo.Ventes.LaDate, dbo.Ventes.Utilisateur, dbo.Ventes.Nom, dbo.Ventes.Prenom, dbo.DetailVente.Reference,   dbo.DetailVente.Designation, dbo.DetailVente.Quantite, dbo.DetailVente.NomFamille, dbo.DetailVente.NomSite, dbo.DetailVente.NomService,   dbo.ProfileQuota.Profile, dbo.DetailVente.CodeFournisseur, dbo.DetailVente.Societe, dbo.DetailVente.PrixAchatUnit, dbo.DetailVente.Taille,   dbo.DetailVente.RefFournisseur, dbo.Ventes.NumVente, dbo.DetailVente.NoMachine   HAVING      ( Ventes.LaDate > CONVERT(DATETIME, @DateDebut, 103)) AND ( Ventes.LaDate < CONVERT(DATETIME, @DateFin, 103))  END)SQL");

// Lists the articles whose stock plus loaded slots is at or below StockAlert. ISNULL counts a
// missing QteEnStock as 0. For example, 2 in stock plus 1 slot against an alert of 3 gives 3 <= 3,
// so the article is listed.
const QString CorpsAlertStock = QStringLiteral(
    " AS SELECT dbo.ArticleEnStock.Reference, dbo.ArticleEnStock.CodeArticle, dbo.ArticleEnStock.Designation, "
    "dbo.ArticleEnStock.RefFournisseur, dbo.ArticleEnStock.QteEnStock, COUNT(dbo.EmplacementsMachine1.Reference) AS QteEnMachine, "
    "ISNULL(dbo.ArticleEnStock.QteEnStock, 0) + COUNT(dbo.EmplacementsMachine1.Reference) AS QteGlobal, dbo.ArticleEnStock.StockAlert "
    "FROM dbo.ArticleEnStock LEFT OUTER JOIN dbo.EmplacementsMachine1 ON dbo.ArticleEnStock.Reference = dbo.EmplacementsMachine1.Reference "
    "GROUP BY dbo.ArticleEnStock.Reference, dbo.ArticleEnStock.CodeArticle, dbo.ArticleEnStock.Designation, "
    "dbo.ArticleEnStock.RefFournisseur, dbo.ArticleEnStock.QteEnStock, dbo.ArticleEnStock.StockAlert "
    "HAVING ISNULL(dbo.ArticleEnStock.QteEnStock, 0) + COUNT(dbo.EmplacementsMachine1.Reference) <= dbo.ArticleEnStock.StockAlert");

// Lists the quota lines of one profile, identified by NoQota, with each article's designation and
// code. The LEFT OUTER JOIN keeps a quota line whose article no longer exists, with NULL
// designation and code.
const QString ProcedureSelectionQuotaArticleStock = QStringLiteral(
    "CREATE PROCEDURE dbo.SelectionQuotaArticleStock @NoQuota AS INT AS BEGIN "
    "SELECT dbo.Quota.NoQota, dbo.Quota.RefArticle, dbo.Quota.Periodicite, dbo.Quota.QtePermise, "
    "dbo.ArticleEnStock.Designation, dbo.ArticleEnStock.CodeArticle "
    "FROM dbo.Quota LEFT OUTER JOIN dbo.ArticleEnStock ON dbo.ArticleEnStock.Reference = dbo.Quota.RefArticle "
    "WHERE dbo.Quota.NoQota = @NoQuota ORDER BY dbo.Quota.RefArticle END");

// Suffix of every nullable text column that schemaBase declares through its texte lambda.
const QString Texte = QStringLiteral(" COLLATE French_CI_AS NULL");

// Wraps a name in square brackets and doubles any closing bracket inside it, so the name stays a
// single identifier: a]b becomes [a]]b].
QString crochets(const QString& nom)
{
    return QLatin1Char('[') + QString(nom).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
}

// Qualifies a name with the dbo schema, for example Ventes becomes [dbo].[Ventes].
QString nomDbo(const QString& nom)
{
    return QStringLiteral("[dbo].") + crochets(nom);
}

// Types whose declaration carries a length.
bool avecLongueur(const QString& type)
{
    // Lower-cases the type and tests it for a substring, so nvarchar, char and varbinary take a
    // length while int, money and ntext do not.
    const QString t = type.toLower();
    return t.contains(QLatin1String("char")) || t.contains(QLatin1String("binary"));
}

} // namespace

// Recognises a lost link by text: the driver's French message, the DBNETLIB marker, or native code
// 3709. Any other error counts as not a network error.
bool DialecteSqlServer::estErreurReseau(const QSqlError& erreur) const
{
    const QString texte = erreur.text();
    return texte.contains(QLatin1String("liaison de communication"), Qt::CaseInsensitive)
        || texte.contains(QLatin1String("DBNETLIB"), Qt::CaseInsensitive)
        || erreur.nativeErrorCode() == QLatin1String("3709");
}

// Gives day/month/year followed by the time, 19 characters. This fits the procedures' NVARCHAR(20)
// and char(20) date parameters and the day-first style 103 they convert with.
QString DialecteSqlServer::texteDate(const QDateTime& instant)
{
    return instant.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Values are bound in the order of the procedure's parameters: @CodArticle first, then
// @NumMachine.
RequeteSql DialecteSqlServer::SelectionProduit(int codeArticle, int numMachine) const
{
    return { QStringLiteral("EXEC SelectionProduit ?, ?"), { codeArticle, numMachine } };
}

// The badge is bound as text to the procedure's NVARCHAR(250) @Badge parameter.
RequeteSql DialecteSqlServer::BadgeIndentifie(const QString& badge) const
{
    return { QStringLiteral("EXEC BadgeIndentifie ?"), { badge } };
}

// Binds five values in the procedure's order: both dates as texteDate text, then nom, prenom and
// the article reference. fin is excluded by the procedure.
RequeteSql DialecteSqlServer::SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
    const QString& prenom, int refArticle) const
{
    return { QStringLiteral("EXEC SelectionQuotaConso ?, ?, ?, ?, ?"),
        { texteDate(debut), texteDate(fin), nom, prenom, refArticle } };
}

// Binds values in the same order as SelectionQuotaConso, with the family number in last place.
RequeteSql DialecteSqlServer::SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin,
    const QString& nom, const QString& prenom, int noFamille) const
{
    return { QStringLiteral("EXEC SelectionQuotaConsoParFamille ?, ?, ?, ?, ?"),
        { texteDate(debut), texteDate(fin), nom, prenom, noFamille } };
}

// The procedures of an old database take the badge in place of the two names.
RequeteSql DialecteSqlServer::SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin,
    const QString& badge, qint64 cle, bool parFamille) const
{
    // parFamille only chooses which procedure name goes into the EXEC text. The values bound are
    // the same in both cases.
    const QString procedure = parFamille ? QStringLiteral("SelectionQuotaConsoParFamille") : QStringLiteral("SelectionQuotaConso");
    // Four marks bind the two date texts, the badge and cle, in that order.
    return { QStringLiteral("EXEC %1 ?, ?, ?, ?").arg(procedure), { texteDate(debut), texteDate(fin), badge, cle } };
}

// Stretches the dates to whole days: debut at 00:00:00 and fin at 23:59:59. It returns a list with
// a single call, because the procedure itself does both the emptying and the filling of CA.
QList<RequeteSql> DialecteSqlServer::EtatCA(const QDate& debut, const QDate& fin) const
{
    return { { QStringLiteral("EXEC EtatCA ?, ?"),
        { texteDate(QDateTime(debut, QTime(0, 0, 0))), texteDate(QDateTime(fin, QTime(23, 59, 59))) } } };
}

// profil is bound to the procedure's @NoQuota parameter.
RequeteSql DialecteSqlServer::SelectionQuotaArticleStock(int profil) const
{
    return { QStringLiteral("EXEC SelectionQuotaArticleStock ?"), { profil } };
}

// The list query of the original station, its values bound, and the
// loaded slot restricted to `machines` as well: the original text lists an
// article loaded only in another station's cabinet, which cannot be
// delivered here.
RequeteSql DialecteSqlServer::ListeProduitsTactile(const QList<int>& machines, int profil) const
{
    // Values are appended in the order their marks appear in the text. The machine list goes first
    // for ConfigMachines, then again for EmplacementsMachine1, and profil comes last when it is
    // non-zero. For machines 1 and 2 with profil 5, the values are 1, 2, 1, 2, 5.
    RequeteSql requete;
    QStringList termes;
    QStringList emplacements;
    for (int machine : machines) {
        termes.append(QStringLiteral("dbo.ConfigMachines.NoMachine = ?"));
        requete.valeurs.append(machine);
    }
    for (int machine : machines) {
        emplacements.append(QStringLiteral("dbo.EmplacementsMachine1.NoMachine = ?"));
        requete.valeurs.append(machine);
    }
    // For two machines this gives (C = ? OR C = ?) And (E = ? OR E = ?), where C is
    // ConfigMachines.NoMachine and E is EmplacementsMachine1.NoMachine.
    const QString filtre = QLatin1Char('(') + termes.join(QStringLiteral(" OR ")) + QStringLiteral(") And (")
        + emplacements.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    const QString colonnes = QStringLiteral(
        "SELECT     TOP 100 PERCENT dbo.ConfigMachines.CodeArticle, dbo.ConfigMachines.ReferenceArticle, "
        "dbo.ArticleEnStock.Designation, dbo.ArticleEnStock.Image,"
        "     dbo.Tailles.Taille, dbo.ArticleEnStock.Famille, dbo.ArticleEnStock.RefFournisseur, "
        "dbo.ConfigMachines.NoMachine, ");
    const QString jointures = QStringLiteral(
        "     dbo.ArticleEnStock ON dbo.EmplacementsMachine1.Reference = dbo.ArticleEnStock.Reference INNER JOIN"
        "    dbo.ConfigMachines ON dbo.ArticleEnStock.Reference = dbo.ConfigMachines.ReferenceArticle LEFT OUTER JOIN"
        "    dbo.Tailles ON dbo.ArticleEnStock.Taille = dbo.Tailles.NoTaille ");
    // Profil 0 applies no quota: every article configured and loaded in the given machines is
    // listed, and nothing more is bound.
    if (profil == 0) {
        requete.sql = colonnes + QStringLiteral("    dbo.EmplacementsMachine1.Reference    FROM         dbo.EmplacementsMachine1 INNER JOIN")
            + jointures + QStringLiteral("    Where ") + filtre + QStringLiteral("  ORDER BY dbo.ConfigMachines.CodeArticle");
        return requete;
    }
    // With a profile, the query starts from Quota. The ON clause added after jointures closes the
    // Quota LEFT OUTER JOIN over the nested inner joins, and NoQota is restricted by the last
    // mark.
    requete.sql = colonnes + QStringLiteral("dbo.Quota.NoQota,    dbo.EmplacementsMachine1.Reference"
                                            "    FROM         dbo.Quota LEFT OUTER JOIN     dbo.EmplacementsMachine1 INNER JOIN")
        + jointures + QStringLiteral("ON dbo.Quota.RefArticle = dbo.ConfigMachines.ReferenceArticle    Where ") + filtre
        + QStringLiteral(" And (dbo.Quota.NoQota = ?)    ORDER BY dbo.ConfigMachines.CodeArticle");
    // Appended after the machine values because its mark is the last one in the text.
    requete.valeurs.append(profil);
    return requete;
}

// Counts the loaded slots of each article. The LEFT OUTER JOIN plus COUNT on the slot column gives
// 0 for an article that is in no slot.
RequeteSql DialecteSqlServer::articlesEnMachine() const
{
    return { QStringLiteral("SELECT     dbo.ArticleEnStock.Reference, COUNT(dbo.EmplacementsMachine1.Reference) AS QteEnMachine, "
                            "dbo.ArticleEnStock.Designation, "
                            "   dbo.ArticleEnStock.RefFournisseur"
                            "  FROM         dbo.ArticleEnStock LEFT OUTER JOIN"
                            "   dbo.EmplacementsMachine1 ON dbo.ArticleEnStock.Reference = dbo.EmplacementsMachine1.Reference"
                            "  GROUP BY dbo.ArticleEnStock.Reference, dbo.ArticleEnStock.Designation, "
                            "dbo.ArticleEnStock.RefFournisseur"),
        {} };
}

// Example: table Ventes with columns LaDate and Nom gives "SET NOCOUNT ON; INSERT INTO
// [dbo].[Ventes] ([LaDate], [Nom]) VALUES (?, ?); SELECT CAST(SCOPE_IDENTITY() AS bigint)".
// SCOPE_IDENTITY returns the identity made by this insert and not one made by a trigger.
QString DialecteSqlServer::texteInsertionIdentifiant(const QString& table, const QStringList& colonnes)
{
    QStringList noms;
    for (const QString& colonne : colonnes)
        noms << crochets(colonne);
    // One mark per column, so valeurs must have as many entries as colonnes, in the same order.
    const QStringList marques(colonnes.size(), QStringLiteral("?"));
    // NOCOUNT keeps the insert from answering a row count first, so the
    // identity is the batch's first result.
    return QStringLiteral("SET NOCOUNT ON; INSERT INTO ") + nomDbo(table) + QStringLiteral(" (")
        + noms.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marques.join(QStringLiteral(", "))
        + QStringLiteral("); SELECT CAST(SCOPE_IDENTITY() AS bigint)");
}

// identite is not needed, because SCOPE_IDENTITY finds the table's identity column itself. On any
// failure the error is copied into erreur and an invalid QVariant is returned.
QVariant DialecteSqlServer::insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
    const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const
{
    Q_UNUSED(identite)
    QSqlQuery requete(db);
    if (!requete.prepare(texteInsertionIdentifiant(table, colonnes))) {
        erreur = requete.lastError();
        return {};
    }
    for (const QVariant& valeur : valeurs)
        requete.addBindValue(valeur);
    // A missing first row is treated as a failure too, because the identity is read from that row.
    if (!requete.exec() || !requete.next()) {
        erreur = requete.lastError();
        return {};
    }
    const QVariant identifiant = requete.value(0);
    // Releases the result set, so the connection is free for the caller's next statement.
    requete.finish();
    // For a table with no identity column SCOPE_IDENTITY is NULL. That case also returns an
    // invalid QVariant, but leaves erreur untouched.
    return identifiant.isNull() ? QVariant() : identifiant;
}

// The sys.objects type codes are U for tables, V for views and P for procedures. Procedure leaves
// the switch, so the last return also covers any value the switch does not name.
RequeteSql DialecteSqlServer::listeObjets(TypeObjet type) const
{
    switch (type) {
    case TypeObjet::Table:
        return { QStringLiteral("SELECT name FROM sys.objects WHERE type = 'U' ORDER BY name"), {} };
    case TypeObjet::Vue:
        return { QStringLiteral("SELECT name FROM sys.objects WHERE type = 'V' ORDER BY name"), {} };
    case TypeObjet::Procedure:
        break;
    }
    return { QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P' ORDER BY name"), {} };
}

// The table name is bound as dbo.name. An unknown table makes OBJECT_ID NULL and yields no rows,
// and column_id keeps the declaration order.
RequeteSql DialecteSqlServer::listeColonnes(const QString& table) const
{
    return { QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) ORDER BY column_id"),
        { QStringLiteral("dbo.") + table } };
}

// Returns an empty string for a name it does not hold. CompteGestion and AuditGestion come only
// from here, since schemaBase does not include them.
QString DialecteSqlServer::texteTable(const QString& nom) const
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
    return QString();
}

// Returns an empty string for an unknown view. A non-empty body already starts with " AS".
QString DialecteSqlServer::corpsVue(const QString& nom) const
{
    if (nom == QLatin1String("StockGlobal"))
        return CorpsStockGlobal;
    if (nom == QLatin1String("GrUtilisateur"))
        return CorpsGrUtilisateur;
    if (nom == QLatin1String("AlertStock"))
        return CorpsAlertStock;
    return QString();
}

// The name is joined without brackets: for example, "Create View AlertStock" followed by the body
// " AS SELECT ...".
QString DialecteSqlServer::texteCreationVue(const QString& nom, const QString& corps) const
{
    return QStringLiteral("Create View ") + nom + corps;
}

// Returns the whole CREATE PROCEDURE text, or an empty string for a name it does not hold.
QString DialecteSqlServer::texteProcedure(const QString& nom) const
{
    if (nom == QLatin1String("BadgeIndentifie"))
        return ProcedureBadgeIndentifie;
    if (nom == QLatin1String("SelectionProduit"))
        return ProcedureSelectionProduit;
    if (nom == QLatin1String("SelectionQuotaConso"))
        return ProcedureSelectionQuotaConso;
    if (nom == QLatin1String("SelectionQuotaConsoParFamille"))
        return ProcedureSelectionQuotaConsoParFamille;
    if (nom == QLatin1String("EtatCA"))
        return ProcedureEtatCA;
    if (nom == QLatin1String("SelectionQuotaArticleStock"))
        return ProcedureSelectionQuotaArticleStock;
    return QString();
}

// The name is bracketed and qualified with dbo. Procedure and any value the switch does not name
// fall through to DROP PROCEDURE.
QString DialecteSqlServer::texteSuppression(TypeObjet type, const QString& nom) const
{
    switch (type) {
    case TypeObjet::Table:
        return QStringLiteral("DROP TABLE ") + nomDbo(nom);
    case TypeObjet::Vue:
        return QStringLiteral("DROP VIEW ") + nomDbo(nom);
    case TypeObjet::Procedure:
        break;
    }
    return QStringLiteral("DROP PROCEDURE ") + nomDbo(nom);
}

// Example: (Ventes, Code, nvarchar, 50) gives "ALTER TABLE [dbo].[Ventes] ADD [Code] [nvarchar]
// (50) COLLATE French_CI_AS NULL", while int gives "[int] NULL" and ignores longueur. The column
// is always nullable, so existing rows take NULL.
QString DialecteSqlServer::texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
    int longueur) const
{
    QString declaration = crochets(type);
    // The same substring test used for collation below, so every char type that gets a length also
    // gets the collation.
    if (avecLongueur(type))
        declaration += QStringLiteral(" (%1)").arg(longueur);
    // Text columns compare as the base schema's do, whatever the server's default.
    if (type.toLower().contains(QLatin1String("char")))
        declaration += QStringLiteral(" COLLATE French_CI_AS");
    return QStringLiteral("ALTER TABLE ") + nomDbo(table) + QStringLiteral(" ADD ") + crochets(colonne)
        + QLatin1Char(' ') + declaration + QStringLiteral(" NULL");
}

// Statements are listed in creation order. Each index follows its table, TypeMouvement and
// InfoSociete are seeded with one row each, and the views and procedures come last, after the
// tables they select from.
QStringList DialecteSqlServer::schemaBase() const
{
    // For example texte("Nom", 100) gives "[Nom] [nvarchar] (100) COLLATE French_CI_AS NULL".
    auto texte = [](const char* colonne, int longueur) {
        return QStringLiteral("[%1] [nvarchar] (%2)").arg(QLatin1String(colonne)).arg(longueur) + Texte;
    };
    QStringList schema {
        QStringLiteral("CREATE TABLE [dbo].[InfoSociete] (") + texte("VD", 50) + QLatin1String(", ")
            + texte("StructBadge", 250) + QLatin1String(", ") + texte("Nom", 100) + QLatin1String(", ")
            + texte("Adresse", 250) + QLatin1String(", ") + texte("CodePostal", 20) + QLatin1String(", ")
            + texte("Ville", 100) + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[Machines] ([NoMachine] [int] NOT NULL PRIMARY KEY, ") + texte("Chargement", 20)
            + QStringLiteral(", [Type] [int] NULL, ") + texte("Location", 100) + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[EmplacementsMachine1] ([NoMachine] [int] NOT NULL, [NoEmpl] [int] NOT NULL, "
                       "[Etage] [int] NULL, [Colonne] [int] NULL, [Reference] [int] NULL, [DateChargement] [smalldatetime] NULL, "
                       "CONSTRAINT [PK_EmplacementsMachine1] PRIMARY KEY CLUSTERED ([NoMachine], [NoEmpl]))"),
        QStringLiteral("CREATE INDEX [IX_Emplacements_Reference_Machine] ON [dbo].[EmplacementsMachine1] "
                       "([Reference], [NoMachine], [DateChargement], [Colonne])"),
        QStringLiteral("CREATE TABLE [dbo].[ConfigMachines] ([NoMachine] [int] NOT NULL, [Etage] [int] NOT NULL, "
                       "[ReferenceArticle] [int] NULL, [CodeArticle] [int] NULL, "
                       "CONSTRAINT [PK_ConfigMachines] PRIMARY KEY CLUSTERED ([NoMachine], [Etage]))"),
        QStringLiteral("CREATE TABLE [dbo].[ArticleEnStock] ([Reference] [int] NOT NULL PRIMARY KEY, [CodeArticle] [int] NULL, ")
            + texte("Designation", 50)
            + QStringLiteral(", [Famille] [int] NULL, [Taille] [int] NULL, [NoFournisseur] [int] NULL, ")
            + texte("RefFournisseur", 100)
            + QStringLiteral(", [QteEnStock] [int] NOT NULL DEFAULT 0, [QteParPaket] [int] NOT NULL DEFAULT 1, "
                             "[PrixAchatUnit] [money] NULL, [Prix] [money] NULL, [PrixAchatGlobal] [money] NULL, "
                             "[StockAlert] [int] NOT NULL DEFAULT 0, [DateCreation] [datetime] NULL, "
                             "[DateDernierMouvement] [datetime] NULL, ")
            + texte("CodeBar", 50) + QStringLiteral(", [DelaiLivraison] [int] NULL, ") + texte("Image", 50)
            + QLatin1String(")"),
        QStringLiteral("CREATE INDEX [IX_Article_Code] ON [dbo].[ArticleEnStock] ([CodeArticle])"),
        QStringLiteral("CREATE TABLE [dbo].[Familles] ([NoFamille] [int] NOT NULL PRIMARY KEY, ") + texte("NomFamille", 100)
            + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[Tailles] ([NoTaille] [int] NOT NULL PRIMARY KEY, ") + texte("Taille", 25)
            + QStringLiteral(", [Ordre] [int] NULL)"),
        QStringLiteral("CREATE TABLE [dbo].[Fournisseur] ([No] [int] NOT NULL PRIMARY KEY, ") + texte("CodeFournisseur", 100)
            + QLatin1String(", ") + texte("Societe", 100) + QLatin1String(", ") + texte("Adresse", 250)
            + QLatin1String(", ") + texte("CodePostal", 20) + QLatin1String(", ") + texte("Ville", 100)
            + QLatin1String(", ") + texte("NomContact", 100) + QLatin1String(", ") + texte("Tel", 30)
            + QLatin1String(", ") + texte("Fax", 30) + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[Utilisateurs] ([NoUtilisateur] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY, ")
            + texte("Nom", 100) + QLatin1String(", ") + texte("Prenom", 100) + QLatin1String(", ")
            + texte("NoBadge", 150) + QLatin1String(", ") + texte("MatriculeSalarie", 50)
            + QStringLiteral(", [TailleChaussure] [int] NULL, [TailleMain] [int] NULL, [Service] [int] NULL, "
                             "[Site] [int] NULL, [Quota] [int] NULL, ")
            + texte("MachineAutorise", 100) + QLatin1String(", ") + texte("Langue", 3) + QLatin1String(")"),
        QStringLiteral("CREATE INDEX [IX_Utilisateurs_Badge] ON [dbo].[Utilisateurs] ([NoBadge])"),
        QStringLiteral("CREATE INDEX [IX_Utilisateurs_Matricule] ON [dbo].[Utilisateurs] ([MatriculeSalarie])"),
        QStringLiteral("CREATE TABLE [dbo].[Services] ([NoService] [int] NOT NULL PRIMARY KEY, ") + texte("NomService", 100)
            + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[Sites] ([NoSite] [int] NOT NULL PRIMARY KEY, ") + texte("NomSite", 100)
            + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[ProfileQuota] ([NoQuota] [int] NOT NULL PRIMARY KEY, ") + texte("Profile", 100)
            + QLatin1String(")"),
        QStringLiteral("CREATE TABLE [dbo].[Quota] ([NoQota] [int] NOT NULL, [RefArticle] [int] NOT NULL, "
                       "[Periodicite] [int] NOT NULL DEFAULT 1, [QtePermise] [int] NOT NULL DEFAULT 0, "
                       "CONSTRAINT [PK_Quota] PRIMARY KEY CLUSTERED ([NoQota], [RefArticle]))"),
        QStringLiteral("CREATE TABLE [dbo].[TypeMouvement] ([NoTypeMouvement] [int] NOT NULL PRIMARY KEY, ")
            + texte("TypeMouvementLibel", 50) + QLatin1String(")"),
        QStringLiteral("INSERT INTO [dbo].[TypeMouvement] ([NoTypeMouvement], [TypeMouvementLibel]) VALUES (1, 'AUTOMATE')"),
        QStringLiteral("CREATE TABLE [dbo].[Ventes] ([NumVente] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                       "[LaDate] [datetime] NULL, ")
            + texte("Utilisateur", 150) + QLatin1String(", ") + texte("Nom", 100) + QLatin1String(", ")
            + texte("Prenom", 100) + QStringLiteral(", [TypeMouvement] [int] NULL, [Total] [money] NULL)"),
        QStringLiteral("CREATE INDEX [IX_Ventes_Nom_Date] ON [dbo].[Ventes] ([Nom], [Prenom], [LaDate])"),
        QStringLiteral("CREATE INDEX [IX_Ventes_Date] ON [dbo].[Ventes] ([LaDate])"),
        QStringLiteral("CREATE TABLE [dbo].[DetailVente] ([NumVente] [int] NOT NULL, [Reference] [int] NULL, ")
            + texte("Designation", 50) + QStringLiteral(", [Quantite] [int] NULL, [PrixAchatUnit] [money] NULL, ")
            + texte("NomFamille", 100) + QStringLiteral(", [NoFamille] [int] NULL, ") + texte("NomSite", 100)
            + QStringLiteral(", [NoSite] [int] NULL, ") + texte("NomService", 100)
            + QStringLiteral(", [NoService] [int] NULL, [Profile] [int] NULL, ") + texte("CodeFournisseur", 100)
            + QLatin1String(", ") + texte("Societe", 100) + QLatin1String(", ") + texte("RefFournisseur", 100)
            + QLatin1String(", ") + texte("Taille", 25) + QStringLiteral(", [NoMachine] [int] NULL, [TransfertOK] [int] NULL)"),
        QStringLiteral("CREATE INDEX [IX_DetailVente_Vente] ON [dbo].[DetailVente] ([NumVente])"),
        QStringLiteral("CREATE INDEX [IX_DetailVente_Reference] ON [dbo].[DetailVente] ([Reference])"),
        QStringLiteral("CREATE INDEX [IX_DetailVente_Transfert] ON [dbo].[DetailVente] ([TransfertOK])"),
        QStringLiteral("CREATE TABLE [dbo].[FichierTransfer] ([Numero] [int] NOT NULL PRIMARY KEY, ") + texte("NomFichier", 250)
            + QStringLiteral(", [Transfert] [int] NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE [dbo].[Detail] ([NoDetail] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY, [Contenu] [ntext] NULL, "
                       "[SynchroServ] [int] NULL)"),
        QStringLiteral("CREATE TABLE [dbo].[BadgeMaintenance] ([NoBadge] [nvarchar] (150) COLLATE French_CI_AS NOT NULL PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE [dbo].[ModuleExtention] ([Machine] [int] NULL, [Empl] [int] NULL, [Type] [int] NULL)"),
        QStringLiteral("INSERT INTO [dbo].[InfoSociete] ([VD], [StructBadge], [Nom], [Adresse], [CodePostal], [Ville]) "
                       "VALUES ('011', '', '', '', '', '')"),
        TableAlarmeTambour,
        TableImageProduit,
        TableCA,
    };
    // The views are added after every table they select from, and each is built from corpsVue
    // through texteCreationVue.
    for (const char* vue : { "AlertStock", "StockGlobal", "GrUtilisateur" })
        schema << texteCreationVue(QLatin1String(vue), corpsVue(QLatin1String(vue)));
    // Each name here must be one that texteProcedure knows, or an empty statement would be added
    // to the schema.
    for (const char* procedure : { "SelectionQuotaArticleStock", "BadgeIndentifie", "SelectionProduit",
             "SelectionQuotaConso", "SelectionQuotaConsoParFamille", "EtatCA" })
        schema << texteProcedure(QLatin1String(procedure));
    return schema;
}

// BACKUP cannot take the database name as a bound value, so it is bracketed into the text. The
// file path and the backup set name are bound, and WITH INIT overwrites the sets already in the
// file.
QString DialecteSqlServer::texteSauvegarde(const QString& nomBase)
{
    return QStringLiteral("BACKUP DATABASE ") + crochets(nomBase) + QStringLiteral(" TO DISK = ? WITH INIT, NAME = ?");
}

// Success needs both a successful exec and no error left after every result has been read.
// Otherwise erreur receives the driver's text and the method returns false.
bool DialecteSqlServer::sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
    QString& erreur) const
{
    // The server writes the file; the statement returns when it is done.
    Q_UNUSED(horloge)
    QSqlQuery requete(db);
    if (!requete.prepare(texteSauvegarde(nomBase))) {
        erreur = requete.lastError().text();
        return false;
    }
    requete.addBindValue(fichier);
    // The backup set is named after the last segment of the path, split on either slash:
    // dossier/base.bak gives base.bak.
    requete.addBindValue(fichier.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1));
    bool ok = requete.exec();
    // BACKUP reports its progress as results and may fail after the first
    // one: every result is read, so that a late error is not lost.
    while (ok && requete.nextResult()) {}
    // The error is checked again after the loop, because an error can arrive with a later result.
    if (ok && !requete.lastError().isValid())
        return true;
    erreur = requete.lastError().text();
    return false;
}

// Lists the sale lines not yet marked as transferred, that is TransfertOK other than 1 or NULL.
// The INNER JOIN on Utilisateurs by badge drops any sale whose badge matches no user, and CleVente
// repeats NumVente under a fixed name.
QString DialecteSqlServer::requeteExportValdorian() const
{
    return QStringLiteral("SELECT     dbo.Ventes.LaDate, dbo.DetailVente.RefFournisseur, dbo.DetailVente.Designation, "
                          "dbo.DetailVente.Taille, dbo.DetailVente.Quantite,"
                          "  dbo.DetailVente.PrixAchatUnit, dbo.Utilisateurs.MatriculeSalarie, dbo.Ventes.Nom, dbo.Ventes.Prenom "
                          ", dbo.DetailVente.NumVente AS CleVente"
                          " FROM         dbo.Ventes INNER JOIN"
                          "   dbo.DetailVente ON dbo.Ventes.NumVente = dbo.DetailVente.NumVente INNER JOIN"
                          "  dbo.Utilisateurs ON dbo.Ventes.Utilisateur = dbo.Utilisateurs.NoBadge"
                          " WHERE     (dbo.DetailVente.TransfertOK <> 1) OR"
                          "    (dbo.DetailVente.TransfertOK IS NULL)");
}

// Takes only the lines whose TransfertOK is NULL, unlike requeteExportValdorian, which also takes
// other values than 1. The LEFT OUTER JOIN keeps a line whose machine has no Machines row, with a
// NULL Location.
QString DialecteSqlServer::requeteExportMeridiane() const
{
    return QStringLiteral("SELECT     dbo.Ventes.NumVente, dbo.Ventes.LaDate, dbo.Ventes.Utilisateur, dbo.DetailVente.Reference, "
                          "dbo.DetailVente.RefFournisseur,"
                          "   dbo.DetailVente.Designation , dbo.DetailVente.Quantite, dbo.DetailVente.NoMachine, dbo.Machines.Location"
                          ", dbo.DetailVente.NumVente AS CleVente"
                          "  FROM         dbo.Ventes INNER JOIN"
                          "  dbo.DetailVente ON dbo.Ventes.NumVente = dbo.DetailVente.NumVente LEFT OUTER JOIN"
                          "  dbo.Machines ON dbo.DetailVente.NoMachine = dbo.Machines.NoMachine"
                          "  Where (dbo.DetailVente.TransfertOK Is Null)");
}
