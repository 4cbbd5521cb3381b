#include "core/FonctionUtilitaires.h"

#include "core/JournalErreurs.h"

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
    if (valeur.typeId() != QMetaType::QString && valeur.typeId() != QMetaType::QByteArray) {
        bool ok = false;
        const double nombre = valeur.toDouble(&ok);
        return ok ? nombre : 0;
    }
    const QString texte = valeur.toString().trimmed();
    if (texte.isEmpty())
        return 0;
    bool ok = false;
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

} // namespace FonctionUtilitaires
