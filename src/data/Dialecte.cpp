#include "data/Dialecte.h"

namespace {

// "(ConfigMachines.NoMachine = ? OR ConfigMachines.NoMachine = ? ...)"
QString filtreMachines(const QString& colonne, const QList<int>& machines, QVariantList& valeurs)
{
    QStringList termes;
    for (int machine : machines) {
        termes.append(colonne + QStringLiteral(" = ?"));
        valeurs.append(machine);
    }
    return QLatin1Char('(') + termes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace

// Joins every engine understands; the quota rows restrict the list by an
// inner join, which the machine filter on ConfigMachines makes equivalent
// to the outer join of the SQL Server text. The loaded slot must be in one
// of `machines` too: an article loaded only in another station's cabinet
// cannot be delivered here.
RequeteSql Dialecte::ListeProduitsTactile(const QList<int>& machines, int profil) const
{
    RequeteSql requete;
    requete.sql = QStringLiteral(
        "SELECT ConfigMachines.CodeArticle, ConfigMachines.ReferenceArticle, ArticleEnStock.Designation, "
        "ArticleEnStock.Image, Tailles.Taille, ArticleEnStock.Famille, ArticleEnStock.RefFournisseur, "
        "ConfigMachines.NoMachine, EmplacementsMachine1.Reference "
        "FROM EmplacementsMachine1 "
        "INNER JOIN ArticleEnStock ON EmplacementsMachine1.Reference = ArticleEnStock.Reference "
        "INNER JOIN ConfigMachines ON ArticleEnStock.Reference = ConfigMachines.ReferenceArticle "
        "LEFT OUTER JOIN Tailles ON ArticleEnStock.Taille = Tailles.NoTaille ");
    if (profil != 0)
        requete.sql += QStringLiteral("INNER JOIN Quota ON Quota.RefArticle = ConfigMachines.ReferenceArticle ");
    requete.sql += QStringLiteral("WHERE ") + filtreMachines(QStringLiteral("ConfigMachines.NoMachine"), machines, requete.valeurs)
        + QStringLiteral(" AND ") + filtreMachines(QStringLiteral("EmplacementsMachine1.NoMachine"), machines, requete.valeurs);
    if (profil != 0) {
        requete.sql += QStringLiteral(" AND (Quota.NoQota = ?)");
        requete.valeurs.append(profil);
    }
    requete.sql += QStringLiteral(" ORDER BY ConfigMachines.CodeArticle");
    return requete;
}
