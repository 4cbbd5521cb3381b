/*
 * SQL texts shared by engines without stored procedures. Column lists kept as static strings are
 * spliced into queries, and the DDL builders assemble statements from the subclass's nomSql,
 * typeColonne and corpsVueMoteur. Each query returns its text with ? markers together with the
 * values in the same order. Any change to a text must therefore keep its value list in marker
 * order.
 */
#include "data/DialecteStandard.h"

// The text starts after SELECT and ends after the joins, so a caller either appends a WHERE
// (BadgeIndentifie) or puts " AS SELECT " before it (GrUtilisateur). The left joins keep a user
// with no site, service, quota or sizes, giving nulls in those columns. Tailles is joined twice
// under two aliases, once for each of the two size columns.
const QString DialecteStandard::ColonnesUtilisateur = QStringLiteral(
    "Utilisateurs.Nom, Utilisateurs.Prenom, Utilisateurs.NoBadge, Utilisateurs.TailleChaussure, "
    "Tailles_2.Taille AS TailleCh, Tailles_2.Ordre AS OrdreCh, Utilisateurs.TailleMain, "
    "Tailles_1.Taille AS TailleM, Tailles_1.Ordre AS OrdreM, Services.NoService, Utilisateurs.Service, "
    "Services.NomService, Utilisateurs.Site, Sites.NomSite, Utilisateurs.Quota, ProfileQuota.Profile, "
    "Utilisateurs.NoUtilisateur, Sites.NoSite, Utilisateurs.MatriculeSalarie, Utilisateurs.MachineAutorise, "
    "Utilisateurs.Langue "
    "FROM Utilisateurs "
    "LEFT JOIN Sites ON Utilisateurs.Site = Sites.NoSite "
    "LEFT JOIN Services ON Services.NoService = Utilisateurs.Service "
    "LEFT JOIN ProfileQuota ON ProfileQuota.NoQuota = Utilisateurs.Quota "
    "LEFT JOIN Tailles AS Tailles_2 ON Utilisateurs.TailleChaussure = Tailles_2.NoTaille "
    "LEFT JOIN Tailles AS Tailles_1 ON Tailles_1.NoTaille = Utilisateurs.TailleMain");

// The trailing space lets a caller append FROM directly.
const QString DialecteStandard::ColonnesProduit = QStringLiteral(
    "EmplacementsMachine1.Reference, ArticleEnStock.Designation, Familles.NomFamille, "
    "ArticleEnStock.CodeArticle, EmplacementsMachine1.NoEmpl, ArticleEnStock.PrixAchatUnit, "
    "Fournisseur.CodeFournisseur, Fournisseur.Societe, Tailles.Ordre, ArticleEnStock.Famille, "
    "Tailles.NoTaille, Tailles.Taille, EmplacementsMachine1.Etage, EmplacementsMachine1.Colonne, "
    "EmplacementsMachine1.NoMachine, ArticleEnStock.RefFournisseur, EmplacementsMachine1.DateChargement, "
    "ArticleEnStock.Image ");

// The text starts with " AS NomMois" so it can follow an engine's own month-name expression. Both
// bounds are strict, and the caller binds debut first, then fin.
const QString DialecteStandard::ColonnesEtatCA = QStringLiteral(
    " AS NomMois, Ventes.TypeMouvement, Ventes.LaDate, Ventes.Utilisateur, Ventes.Nom, Ventes.Prenom, "
    "DetailVente.Reference, DetailVente.Designation, DetailVente.Quantite, DetailVente.NomFamille, "
    "DetailVente.NomSite, DetailVente.NomService, ProfileQuota.Profile, DetailVente.CodeFournisseur, "
    "DetailVente.Societe, DetailVente.PrixAchatUnit, DetailVente.Taille, DetailVente.RefFournisseur, "
    "Ventes.NumVente, DetailVente.NoMachine "
    "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
    "LEFT JOIN ProfileQuota ON DetailVente.Profile = ProfileQuota.NoQuota "
    "WHERE Ventes.LaDate > ? AND Ventes.LaDate < ?");

RequeteSql DialecteStandard::BadgeIndentifie(const QString& badge) const
{
    // The badge is bound as a string, not spliced into the text.
    return { QStringLiteral("SELECT ") + ColonnesUtilisateur + QStringLiteral(" WHERE Utilisateurs.NoBadge = ?"),
        { badge } };
}

RequeteSql DialecteStandard::SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin,
    const QString& badge, qint64 cle, bool parFamille) const
{
    // The column is one of two fixed names inserted with arg, and only cle is bound. The values
    // follow marker order: cle, debut, fin, badge. For example, with parFamille true the text
    // reads "WHERE DetailVente.NoFamille = ?" and cle is the family number. The window includes
    // debut and excludes fin.
    const QString colonne = parFamille ? QStringLiteral("DetailVente.NoFamille") : QStringLiteral("DetailVente.Reference");
    return { QStringLiteral("SELECT Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.Quantite, "
                            "Ventes.NumVente "
                            "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                            "WHERE %1 = ? AND Ventes.LaDate >= ? AND Ventes.LaDate < ? AND Ventes.Utilisateur = ? "
                            "ORDER BY Ventes.LaDate")
                 .arg(colonne),
        { cle, valeurDate(debut), valeurDate(fin), badge } };
}

RequeteSql DialecteStandard::SelectionQuotaArticleStock(int profil) const
{
    // The left join keeps quota rows whose article no longer exists, with a null designation and
    // code.
    return { QStringLiteral(
                 "SELECT Quota.NoQota, Quota.RefArticle, Quota.Periodicite, Quota.QtePermise, "
                 "ArticleEnStock.Designation, ArticleEnStock.CodeArticle "
                 "FROM Quota LEFT JOIN ArticleEnStock ON ArticleEnStock.Reference = Quota.RefArticle "
                 "WHERE Quota.NoQota = ? ORDER BY Quota.RefArticle"),
        { profil } };
}

QString DialecteStandard::corpsVue(const QString& nom) const
{
    // Only GrUtilisateur is built here; every other name is left to the engine.
    if (nom == QLatin1String("GrUtilisateur"))
        return QStringLiteral(" AS SELECT ") + ColonnesUtilisateur;
    return corpsVueMoteur(nom);
}

QString DialecteStandard::texteCreationVue(const QString& nom, const QString& corps) const
{
    // The body is appended straight after the name, so it must begin with " AS ...", as corpsVue
    // returns it.
    return QStringLiteral("CREATE VIEW ") + nomSql(nom) + corps;
}

QString DialecteStandard::texteProcedure(const QString& nom) const
{
    // Returns empty text because these engines have no procedures (proceduresStockees is false).
    Q_UNUSED(nom)
    return QString();
}

QString DialecteStandard::texteSuppression(TypeObjet type, const QString& nom) const
{
    switch (type) {
    case TypeObjet::Table:
        return QStringLiteral("DROP TABLE ") + nomSql(nom);
    case TypeObjet::Vue:
        return QStringLiteral("DROP VIEW ") + nomSql(nom);
    case TypeObjet::Procedure:
        // Procedures fall through to the empty text, which is returned as for any type with no
        // statement.
        break;
    }
    return QString();
}

QString DialecteStandard::texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
    int longueur) const
{
    // The length is ignored: the column type comes from typeColonne alone. When typeColonne has no
    // type, the result is empty and so is the statement.
    Q_UNUSED(longueur)
    const QString typeSql = typeColonne(type);
    if (typeSql.isEmpty())
        return QString();
    return QStringLiteral("ALTER TABLE ") + nomSql(table) + QStringLiteral(" ADD COLUMN ") + nomSql(colonne)
        + QLatin1Char(' ') + typeSql + QStringLiteral(" NULL");
}

QString DialecteStandard::texteInsertion(const QString& table, const QStringList& colonnes) const
{
    QStringList noms;
    for (const QString& colonne : colonnes)
        noms << nomSql(colonne);
    // Example: table T with columns {A, B} gives "INSERT INTO T (A, B) VALUES (?, ?)", with each
    // name written by nomSql and one marker per column.
    return QStringLiteral("INSERT INTO ") + nomSql(table) + QStringLiteral(" (") + noms.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + QStringList(colonnes.size(), QStringLiteral("?")).join(QStringLiteral(", "))
        + QLatin1Char(')');
}

QStringList DialecteStandard::vuesDuSchema() const
{
    QStringList vues;
    // The views are built in this order through corpsVue, so GrUtilisateur uses the shared column
    // text and the other two use the engine's own.
    for (const char* vue : { "AlertStock", "StockGlobal", "GrUtilisateur" })
        vues << texteCreationVue(QLatin1String(vue), corpsVue(QLatin1String(vue)));
    return vues;
}
