/*
 * Turns a slot-selection record into a LigneEmplacement and picks which candidate row to dispense,
 * preferring the column the drum stands at.
 */
#include "distribution/LigneEmplacement.h"

#include "core/FonctionUtilitaires.h"

#include <QSqlRecord>
#include <QVariant>

namespace {

// Empty, not null: the copies kept with the sale are empty texts.
QString texte(const QSqlRecord& r, const char* colonne)
{
    const QVariant v = r.value(QLatin1String(colonne));
    return v.isNull() ? QStringLiteral("") : v.toString();
}

double reel(const QSqlRecord& r, const char* colonne)
{
    return FonctionUtilitaires::NullVersNombre(r.value(QLatin1String(colonne)));
}

qint64 entier(const QSqlRecord& r, const char* colonne)
{
    // Integers pass through the double conversion and truncate toward zero: 12.9 gives 12.
    return static_cast<qint64>(reel(r, colonne));
}

} // namespace

LigneEmplacement LigneEmplacement::depuis(const QSqlRecord& r)
{
    LigneEmplacement l;
    l.Famille = static_cast<int>(entier(r, "Famille"));
    l.NoTaille = static_cast<int>(entier(r, "NoTaille"));
    l.Ordre = static_cast<int>(entier(r, "Ordre"));
    l.Reference = entier(r, "Reference");
    l.Designation = texte(r, "Designation");
    l.NomFamille = texte(r, "NomFamille");
    l.CodeFournisseur = texte(r, "CodeFournisseur");
    l.Societe = texte(r, "Societe");
    l.PrixAchatUnit = reel(r, "PrixAchatUnit");
    l.Taille = texte(r, "Taille");
    l.RefFournisseur = texte(r, "RefFournisseur");
    l.NoEmpl = static_cast<int>(entier(r, "NoEmpl"));
    l.Colonne = static_cast<int>(entier(r, "Colonne"));
    // aImage tells a Null Image column from an empty one, which texte turns into the same empty
    // string.
    l.aImage = !r.value(QStringLiteral("Image")).isNull();
    l.Image = texte(r, "Image");
    return l;
}

int LigneEmplacement::choisir(const QList<LigneEmplacement>& lignes, int positionTambour)
{
    if (lignes.isEmpty())
        return -1;
    // Columns {2, 5, 7}: position 4 gives index 1, position 8 matches nothing and falls back to
    // index 0, and position 0 takes index 0 at once.
    if (positionTambour == 0)
        return 0;
    for (int i = 0; i < lignes.size(); ++i) {
        if (lignes.at(i).Colonne >= positionTambour)
            return i;
    }
    return 0;
}
