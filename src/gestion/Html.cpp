/*
 * Escapes text for HTML: texte wraps the escaped value as Html, and echapper replaces the five
 * characters that can open a tag or an entity or end a quoted attribute.
 */
#include "gestion/Html.h"

Html Html::texte(const QString& valeur)
{
    Html resultat;
    resultat.m_source = echapper(valeur);
    return resultat;
}

QString Html::echapper(const QString& valeur)
{
    QString sortie;
    // Leaves room for about one escape per eight characters, so most values grow without
    // reallocating.
    sortie.reserve(valeur.size() + valeur.size() / 8);
    for (const QChar c : valeur) {
        switch (c.unicode()) {
        case '&':
            sortie += QLatin1String("&amp;");
            break;
        case '<':
            sortie += QLatin1String("&lt;");
            break;
        case '>':
            sortie += QLatin1String("&gt;");
            break;
        case '"':
            sortie += QLatin1String("&quot;");
            break;
        case '\'':
            sortie += QLatin1String("&#39;");
            break;
        default:
            sortie += c;
        }
    }
    return sortie;
}
