#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Files of the station folder as a simulator sees them.
//
// The station folder is $VOVIZUDE_DOSSIER when set, otherwise the folder the
// simulator library was loaded from: an installation keeps the device
// libraries in the station folder, next to automat.ini.
namespace simulateur {

std::string dossierStation();
std::string cheminStation(const std::string& nomFichier);

// Windows-style INI access: sections and keys compared without case,
// values trimmed; a missing file or key gives `defaut`.
std::string lireIni(const std::string& fichier, const std::string& section, const std::string& cle,
    const std::string& defaut);
int lireIniEntier(const std::string& fichier, const std::string& section, const std::string& cle, int defaut);
// Replaces or adds the key, keeping the rest of the file; written to a
// temporary file and renamed, so a reader never sees half a file.
void ecrireIni(const std::string& fichier, const std::string& section, const std::string& cle,
    const std::string& valeur);

// Appends one line, prefixed with the local date and time to the
// millisecond, to a file of the station folder.
void journaliser(const std::string& nomFichier, const std::string& ligne);

// What happened in the cabinet (an article out, a locker unlocked), one line
// appended to evenements.log of the station folder: the local date and
// time, the process id, the line. Written with one write() on a file opened
// for appending and synced before the call returns, before the state files
// change: it is the cabinet's own record, which a test compares with the
// station's sales after killing the station at any moment.
void evenement(const std::string& ligne);

// The failure configured in simulateur.ini for an entry point, 0 for none:
// [Echecs] Point=code fails every call, [EchecsUneFois] Point=code fails the
// first call only (counted per loading of the library).
int echecConfigure(const std::string& pointEntree);

// Text helpers for the call log.
std::string appel(const std::string& pointEntree, std::initializer_list<long> arguments, long resultat);

// Runs one entry point: logs the call to `journal`; the failure configured
// for it, if any, replaces the result and the action is skipped.
template<typename Action>
int32_t executerJournalise(const char* journal, const char* point, std::initializer_list<long> arguments,
    Action action)
{
    const int code = echecConfigure(point);
    const int32_t resultat = code != 0 ? code : action();
    journaliser(journal, appel(point, arguments, resultat));
    return resultat;
}

} // namespace simulateur
