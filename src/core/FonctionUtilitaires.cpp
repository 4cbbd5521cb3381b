/*
 * Converts values that may be null into text or numbers, and finds paths without regard to case.
 * ConvertNullStr reports values that have no text form through the optional journal.
 * NullVersChaine and NullVersNombre never log. cheminSansCasse walks the given elements one level
 * at a time, starting from the absolute form of the folder.
 */
#include "core/FonctionUtilitaires.h"

#include "core/JournalErreurs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// VB's "Type incompatible", the number the log has always shown for it.
constexpr qint64 ErreurTypeIncompatible = 13;

} // namespace

namespace FonctionUtilitaires {

QString ConvertNullStr(const QVariant& valeur, const JournalErreurs* journal)
{
    if (valeur.isNull())
        return {};
    // A value with no text form is reported under context ConvertNullStr, with number 13 and its
    // type name, and then gives the empty string just as null does.
    if (!valeur.canConvert<QString>()) {
        if (journal)
            journal->EnregistrerErreur(QStringLiteral("ConvertNullStr"), ErreurTypeIncompatible,
                QStringLiteral("Type incompatible (%1)").arg(QString::fromLatin1(valeur.typeName())));
        return {};
    }
    return valeur.toString();
}

QString NullVersChaine(const QVariant& valeur)
{
    return valeur.isNull() ? QString() : valeur.toString();
}

double NullVersNombre(const QVariant& valeur)
{
    if (valeur.isNull())
        return 0;
    // Numbers, booleans and other non-text values use QVariant's own conversion; only strings and
    // byte arrays go through the locale parsing below.
    if (valeur.typeId() != QMetaType::QString && valeur.typeId() != QMetaType::QByteArray) {
        bool ok = false;
        const double nombre = valeur.toDouble(&ok);
        return ok ? nombre : 0;
    }
    const QString texte = valeur.toString().trimmed();
    if (texte.isEmpty())
        return 0;
    bool ok = false;
    // French comes first, so "12,5" gives 12.5; "12.5" fails here and is read by the C locale
    // next, also as 12.5.
    const double francais = QLocale(QLocale::French, QLocale::France).toDouble(texte, &ok);
    if (ok)
        return francais;
    const double point = QLocale::c().toDouble(texte, &ok);
    return ok ? point : 0;
}

QString SupprimerEspaces(const QString& texte)
{
    QString resultat = texte;
    return resultat.remove(QLatin1Char(' '));
}

QString cheminSansCasse(const QString& dossier, const QStringList& elements)
{
    QString courant = QDir(dossier).absolutePath();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const bool dernier = i + 1 == elements.size();
        const QDir repertoire(courant);
        const QString exact = repertoire.filePath(elements[i]);
        const QFileInfo info(exact);
        // The exact spelling is tried first; every element but the last must be a folder, and the
        // last must be a regular file.
        if (dernier ? info.isFile() : info.isDir()) {
            courant = exact;
            continue;
        }
        const auto filtre = dernier ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot;
        QString trouve;
        for (const QString& nom : repertoire.entryList(filtre)) {
            // When several entries differ only in case, the first one in the listing order wins.
            if (nom.compare(elements[i], Qt::CaseInsensitive) == 0) {
                trouve = repertoire.filePath(nom);
                break;
            }
        }
        // A single missing level ends the walk with an empty result; an empty element list skips
        // the loop and returns the absolute folder itself.
        if (trouve.isEmpty())
            return {};
        courant = trouve;
    }
    return courant;
}

} // namespace FonctionUtilitaires
