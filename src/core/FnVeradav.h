#pragma once

#include <QString>

class JournalErreurs;

// Settings files and small path helpers, with the behaviour of the Windows
// private-profile functions the station was configured with.
//
// The station is a kiosk: a settings error never opens a blocking message
// box. It is logged in the error log (context = the procedure's name) when a
// journal is given, and the default value is used.
namespace FnVeradav {

// Longest value returned, as the platform's 255-character buffer allowed.
constexpr int LongueurMaxValeur = 254;

// Trimmed value, at most 254 characters; the default (trimmed too) when the
// file, the section or the key is missing.
QString LireIniString(const QString& fichier, const QString& section, const QString& cle, const QString& defaut,
    const JournalErreurs* journal = nullptr);

// The leading decimal number of the value ("12abc" gives 12, "abc" 0); the
// default when the file, the section or the key is missing or the value is
// empty. A number outside the 16-bit range is an error: logged, default used.
int LireIniInteger(const QString& fichier, const QString& section, const QString& cle, int defaut,
    const JournalErreurs* journal = nullptr);

// Creates the file, the section or the key as needed and keeps the rest of
// the file as it was. The file is replaced atomically. False (and logged)
// when it cannot be written.
bool EcrireIniString(const QString& fichier, const QString& section, const QString& cle, const QString& valeur,
    const JournalErreurs* journal = nullptr);

// Appends the folder separator ("/" here) unless the path already ends with
// it. An empty path stays empty rather than turning into the root folder.
QString CheminAvecBackslash(const QString& chemin);

// The path of the file `nom` in `dossier`, matching the name without regard
// to case as the station's original file system did; empty when there is no
// such file.
QString CheminFichier(const QString& dossier, const QString& nom);
// The path of an existing file with that name in any case, else `chemin` itself.
QString CheminExistant(const QString& chemin);
// True when `dossier` holds a regular file named `nom` (any case).
bool FichierExiste(const QString& dossier, const QString& nom);

// True when a file can be created and deleted in the folder.
bool RepertoireAccessible(const QString& dossier);

// "Erreur N°:" CR number CR description CR "Appuyez sur (A) pour continuer".
QString TexteErreur(qint64 numero, const QString& description);

} // namespace FnVeradav
