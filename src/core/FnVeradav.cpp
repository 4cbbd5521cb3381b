/*
 * Builds the station's profile-style helpers on FichierIni. Each read or write loads the file
 * afresh from its path, matching the file name case-insensitively within its folder. Unreadable or
 * unwritable files and out-of-range numbers go to the error log as section, key and file name.
 * Values are cut to LongueurMaxValeur characters before they are trimmed or parsed. Path and
 * folder checks and the user error text complete the set.
 */
#include "core/FnVeradav.h"

#include "core/FichierIni.h"
#include "core/JournalErreurs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

// Error numbers as the station's error log has always shown them.
constexpr qint64 ErreurDepassement = 6;
constexpr qint64 ErreurAccesFichier = 75;

void journaliser(const JournalErreurs* journal, const QString& contexte, qint64 numero, const QString& description)
{
    // With no log, failures go unreported and only the return value shows them.
    if (journal)
        journal->EnregistrerErreur(contexte, numero, description);
}

QString designation(const QString& fichier, const QString& section, const QString& cle)
{
    // Example: "dir/automat.ini", "Base", "Serveur" gives "[Base] Serveur (automat.ini)", with no
    // folder.
    return QStringLiteral("[%1] %2 (%3)").arg(section, cle, QFileInfo(fichier).fileName());
}

// The value as the platform returns it, or nothing when absent or unreadable.
std::optional<QString> lireValeur(const QString& fichier, const QString& section, const QString& cle,
    const JournalErreurs* journal, const QString& contexte)
{
    FichierIni ini;
    QString erreur;
    // A missing file is not an error: charger returns true with no value, so the caller's default
    // applies. Only an existing file that cannot be read is logged.
    if (!ini.charger(FnVeradav::CheminExistant(fichier), &erreur)) {
        journaliser(journal, contexte, ErreurAccesFichier, erreur + QLatin1Char(' ') + designation(fichier, section, cle));
        return std::nullopt;
    }
    return ini.valeur(section, cle);
}

struct Nombre
{
    qint64 valeur = 0;
    bool deborde = false;
};

// Blanks, an optional sign, then decimal digits up to the first other character.
Nombre nombreEnTete(const QString& texte)
{
    Nombre nombre;
    qsizetype i = 0;
    while (i < texte.size() && texte.at(i).isSpace())
        ++i;
    bool negatif = false;
    if (i < texte.size() && (texte.at(i) == QLatin1Char('-') || texte.at(i) == QLatin1Char('+'))) {
        negatif = texte.at(i) == QLatin1Char('-');
        ++i;
    }
    for (; i < texte.size() && texte.at(i) >= QLatin1Char('0') && texte.at(i) <= QLatin1Char('9'); ++i) {
        nombre.valeur = nombre.valeur * 10 + (texte.at(i).unicode() - '0');
        // qint64 holds one more digit past the qint32 limit without overflowing. Example: ten
        // nines reach 9999999999, which is above 2147483647, so deborde is set and parsing stops.
        if (nombre.valeur > std::numeric_limits<qint32>::max()) {
            nombre.deborde = true;
            break;
        }
    }
    // Negation comes after the digits. "12abc" gives 12, while "abc" or "-" give 0 with no
    // overflow, not the default.
    if (negatif)
        nombre.valeur = -nombre.valeur;
    return nombre;
}

} // namespace

namespace FnVeradav {

QString LireIniString(const QString& fichier, const QString& section, const QString& cle, const QString& defaut,
    const JournalErreurs* journal)
{
    // FichierIni already trimmed the value, but cutting it to length can leave trailing blanks
    // again, hence the second trim. The default goes through the same cut and trim.
    const QString valeur = lireValeur(fichier, section, cle, journal, QStringLiteral("LireIniString")).value_or(defaut);
    return FichierIni::rogner(valeur.left(LongueurMaxValeur));
}

int LireIniInteger(const QString& fichier, const QString& section, const QString& cle, int defaut,
    const JournalErreurs* journal)
{
    const auto valeur = lireValeur(fichier, section, cle, journal, QStringLiteral("LireIniInteger"));
    if (!valeur || valeur->isEmpty())
        return defaut;
    const Nombre nombre = nombreEnTete(valeur->left(LongueurMaxValeur));
    // Accepted range is -32768 to 32767. Example: "40000" logs error 6 and returns the default,
    // while "-32768" is returned as is.
    if (nombre.deborde || nombre.valeur < std::numeric_limits<qint16>::min()
        || nombre.valeur > std::numeric_limits<qint16>::max()) {
        journaliser(journal, QStringLiteral("LireIniInteger"), ErreurDepassement,
            QStringLiteral("Dépassement de capacité : %1 = %2").arg(designation(fichier, section, cle), *valeur));
        return defaut;
    }
    return static_cast<int>(nombre.valeur);
}

bool EcrireIniString(const QString& fichier, const QString& section, const QString& cle, const QString& valeur,
    const JournalErreurs* journal)
{
    const QString chemin = CheminExistant(fichier);
    FichierIni ini;
    QString erreur;
    // A missing file loads as an empty document, so saving creates it. A failure to load or to
    // save logs error 75 with the reason.
    if (ini.charger(chemin, &erreur)) {
        ini.ecrire(section, cle, valeur);
        if (ini.enregistrer(chemin, &erreur))
            return true;
    }
    journaliser(journal, QStringLiteral("EcrireIniString"), ErreurAccesFichier,
        erreur + QLatin1Char(' ') + designation(fichier, section, cle));
    return false;
}

// Adds a trailing '/' unless the path is empty or already ends with one: "data" gives "data/".
QString CheminAvecBackslash(const QString& chemin)
{
    if (chemin.isEmpty() || chemin.endsWith(QLatin1Char('/')))
        return chemin;
    return chemin + QLatin1Char('/');
}

QString CheminFichier(const QString& dossier, const QString& nom)
{
    // A name with '/' is refused, so the match stays within the folder; an empty folder means the
    // current directory.
    if (nom.isEmpty() || nom.contains(QLatin1Char('/')))
        return {};
    const QDir repertoire(dossier.isEmpty() ? QStringLiteral(".") : dossier);
    const QString exact = repertoire.filePath(nom);
    if (QFileInfo(exact).isFile())
        return exact;
    // The exact name is tried first. Then any file, hidden and system ones included, whose name
    // matches case-insensitively is accepted.
    const QStringList noms = repertoire.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidat : noms) {
        if (candidat.compare(nom, Qt::CaseInsensitive) == 0)
            return repertoire.filePath(candidat);
    }
    return {};
}

QString CheminExistant(const QString& chemin)
{
    const QFileInfo info(chemin);
    // The given path is the fallback when no match exists, so a write can still create the file
    // under the spelling it was given.
    if (info.exists())
        return chemin;
    const QString trouve = CheminFichier(info.path(), info.fileName());
    return trouve.isEmpty() ? chemin : trouve;
}

bool FichierExiste(const QString& dossier, const QString& nom)
{
    return !CheminFichier(dossier, nom).isEmpty();
}

bool RepertoireAccessible(const QString& dossier)
{
    // Writability is probed by creating and then deleting test.tst. True only when both steps
    // succeed, and an existing file of that name is emptied and removed.
    QFile essai(CheminAvecBackslash(dossier) + QStringLiteral("test.tst"));
    if (!essai.open(QIODevice::WriteOnly))
        return false;
    essai.close();
    return essai.remove();
}

QString TexteErreur(qint64 numero, const QString& description)
{
    // Parts are separated by carriage returns (code 13). Example: 75 and "x" give "Erreur N°:",
    // "75", "x" and the continue prompt, each after a CR.
    const QChar cr(13);
    return QStringLiteral("Erreur N°:") + cr + QString::number(numero) + cr + description + cr
        + QStringLiteral("Appuyez sur (A) pour continuer");
}

} // namespace FnVeradav
