/*
 * Scans the text of grafcvar.h line by line, skipping lines without "STATE_" or with "STATE_INIT",
 * and parses the others into a step and a code. The first matching code gives the step; the first
 * unreadable line ends the search with its line number in the error.
 */
#include "tools/EtatsAutomate.h"

#include <QList>

#include <optional>

namespace {

const QByteArray Prefixe = "STATE_";
const QByteArray Exclu = "STATE_INIT";

QByteArray sansBlancs(QByteArray texte)
{
    return texte.trimmed();
}

// The integer at the start of the text (blanks trimmed); what follows it
// (a comment, say) is ignored. Nothing when no digit starts it or when it
// does not fit.
std::optional<int> entier(const QByteArray& brut)
{
    const QByteArray texte = sansBlancs(brut);
    qsizetype fin = 0;
    if (fin < texte.size() && (texte[fin] == '-' || texte[fin] == '+'))
        ++fin;
    const qsizetype chiffres = fin;
    while (fin < texte.size() && texte[fin] >= '0' && texte[fin] <= '9')
        ++fin;
    // No digit, or more than nine, which may not fit an int; e.g. "+123abc" gives 123.
    if (fin == chiffres || fin - chiffres > 9)
        return std::nullopt;
    bool ok = false;
    const int valeur = texte.left(fin).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return valeur;
}

struct Ligne
{
    std::optional<int> etape;
    std::optional<int> code;
};

Ligne lireLigne(const QByteArray& ligne)
{
    const qsizetype p = ligne.indexOf(Prefixe);
    const qsizetype apres = p + Prefixe.size();
    const QByteArray partie = ligne.mid(p);
    const qsizetype tab = ligne.indexOf('\t', p);
    // Tab form: entier() stops at the first non-digit, so the step ends at the tab and the code is
    // what follows it.
    if (tab >= 0) {
        const qsizetype longueur = ligne.size() - tab;
        return { entier(ligne.mid(apres, longueur)), entier(partie.mid(partie.indexOf('\t') + 1)) };
    }
    const qsizetype blanc = partie.indexOf(' ');
    // Blank form, e.g. "STATE_12 34": "12 3" gives step 12 and "34" the code; with no blank the
    // code is missing and the line is unreadable.
    return { entier(ligne.mid(apres, 4)), blanc < 0 ? std::nullopt : entier(partie.mid(blanc + 1)) };
}

} // namespace

namespace EtatsAutomate {

Recherche rechercher(const QByteArray& contenu, int code)
{
    const QList<QByteArray> lignes = contenu.split('\n');
    for (qsizetype numero = 0; numero < lignes.size(); ++numero) {
        QByteArray ligne = lignes[numero];
        // Accepts files with CRLF line ends.
        if (ligne.endsWith('\r'))
            ligne.chop(1);
        if (!ligne.contains(Prefixe) || ligne.contains(Exclu))
            continue;
        const Ligne lue = lireLigne(ligne);
        if (!lue.etape || !lue.code) {
            return { NonTrouve,
                QStringLiteral("grafcvar.h, ligne %1 : nombre illisible").arg(numero + 1) };
        }
        if (*lue.code == code)
            return { *lue.etape, {} };
    }
    return {};
}

} // namespace EtatsAutomate
