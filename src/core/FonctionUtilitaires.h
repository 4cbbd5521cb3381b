#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class JournalErreurs;

// Conversions of database values that may be null, and small text helpers.
// The error log itself is JournalErreurs (EcrireErreur, EnregistrerErreur).
namespace FonctionUtilitaires {

// Empty for a null value, else the value as text; a value that has no text
// form is logged (context "ConvertNullStr") and gives the empty string.
QString ConvertNullStr(const QVariant& valeur, const JournalErreurs* journal = nullptr);
// Empty for a null value, else the value as text.
QString NullVersChaine(const QVariant& valeur);
// 0 for a null value or an empty text, else the value as a number; a text
// may use the French decimal comma ("12,5") or a point. Text that is not a
// number gives 0.
double NullVersNombre(const QVariant& valeur);
// The text with every blank (character 32) removed.
QString SupprimerEspaces(const QString& texte);
// The file `dossier`/`elements`[0]/.../`elements`[n-1], each folder and the
// file matched without regard to case (files copied from a Windows site
// keep whatever case they had there); the exact spelling is tried first.
// Empty when there is none.
QString cheminSansCasse(const QString& dossier, const QStringList& elements);

} // namespace FonctionUtilitaires
