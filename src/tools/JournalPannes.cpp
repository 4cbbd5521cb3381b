#include "tools/JournalPannes.h"

#include "core/Windows1252.h"

namespace {

// Characters `premier` to `dernier` (1-based, included), shorter at the end
// of the line.
QString caracteres(const QString& ligne, int premier, int dernier)
{
    return ligne.mid(premier - 1, dernier - premier + 1);
}

QString entree(const QString& heure, const QString& message, const QString& entete)
{
    QString texte = caracteres(heure, 9, 10) + QLatin1Char(' ') + caracteres(heure, 5, 7) + QLatin1Char(' ')
        + caracteres(heure, 21, 24) + QLatin1Char(' ') + caracteres(heure, 11, 19) + QLatin1Char('\t') + message;
    if (!entete.isNull())
        texte += QStringLiteral(" - ") + caracteres(entete, 12, 17).trimmed();
    return texte;
}

} // namespace

namespace JournalPannes {

Lecture lire(const QByteArray& contenu)
{
    QStringList lignes = Windows1252::decoder(contenu).split(QLatin1Char('\n'));
    for (QString& ligne : lignes) {
        if (ligne.endsWith(QLatin1Char('\r')))
            ligne.chop(1);
    }
    // The last line break ends the last line; it does not start another.
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();

    Lecture lecture;
    qsizetype i = 0;
    while (i < lignes.size()) {
        QString entete;
        if (lignes[i].contains(QStringLiteral("Machine")))
            entete = lignes[i++];
        if (i + 1 >= lignes.size()) {
            lecture.complet = false;
            break;
        }
        lecture.entrees.append(entree(lignes[i], lignes[i + 1], entete));
        i += 2;
    }
    return lecture;
}

} // namespace JournalPannes
