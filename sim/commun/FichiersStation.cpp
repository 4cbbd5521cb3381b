/*
 * Implements the station-folder helpers that every simulator library shares: locating the folder,
 * reading and rewriting INI files, timestamped log lines, cabinet event records and configured
 * failures. INI reads go through lignes(), which splits the file, and then estSection and estCle,
 * which track the current section and match keys. ecrireIni rewrites the whole file through a
 * temporary file. journaliser and evenement both prefix horodatage(). echecConfigure keeps
 * per-load state so that a one-time failure fires once.
 */
#include "FichiersStation.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace simulateur {

namespace {

const char* const FichierReglages = "simulateur.ini";

// The lambda takes unsigned char because std::tolower has undefined behaviour for negative char
// values.
std::string minuscules(std::string texte)
{
    std::transform(texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return std::tolower(c); });
    return texte;
}

// Trims spaces, tabs, CR and LF at both ends, so "  Ouverte = OUI \r" becomes "Ouverte = OUI"; an
// all-blank string gives an empty one.
std::string rogne(const std::string& texte)
{
    const auto debut = texte.find_first_not_of(" \t\r\n");
    if (debut == std::string::npos)
        return {};
    const auto fin = texte.find_last_not_of(" \t\r\n");
    return texte.substr(debut, fin - debut + 1);
}

// A missing file gives an empty list, because the stream fails and the loop never runs; the
// trailing '\r' is dropped so CRLF files compare like LF ones.
std::vector<std::string> lignes(const std::string& chemin)
{
    std::vector<std::string> resultat;
    std::ifstream entree(chemin, std::ios::binary);
    std::string ligne;
    while (std::getline(entree, ligne)) {
        if (!ligne.empty() && ligne.back() == '\r')
            ligne.pop_back();
        resultat.push_back(ligne);
    }
    return resultat;
}

// "[ Echecs ]" yields the name "echecs"; "[]" is a section with an empty name.
bool estSection(const std::string& ligne, std::string& nom)
{
    const std::string propre = rogne(ligne);
    if (propre.size() < 2 || propre.front() != '[' || propre.back() != ']')
        return false;
    nom = minuscules(rogne(propre.substr(1, propre.size() - 2)));
    return true;
}

// Splits at the first '=', so a value may itself contain '='; "Point = 5" matches key "POINT" with
// value "5".
bool estCle(const std::string& ligne, const std::string& cle, std::string& valeur)
{
    const auto egal = ligne.find('=');
    if (egal == std::string::npos || minuscules(rogne(ligne.substr(0, egal))) != minuscules(cle))
        return false;
    valeur = rogne(ligne.substr(egal + 1));
    return true;
}

// Appends the milliseconds past the current second, taken from the epoch count modulo 1000, for
// example "...12:00:05.042".
std::string horodatage()
{
    using namespace std::chrono;
    const auto maintenant = system_clock::now();
    const std::time_t secondes = system_clock::to_time_t(maintenant);
    const auto ms = duration_cast<milliseconds>(maintenant.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&secondes, &local);
    char texte[32];
    std::strftime(texte, sizeof texte, "%Y-%m-%d %H:%M:%S", &local);
    char complet[40];
    std::snprintf(complet, sizeof complet, "%s.%03d", texte, static_cast<int>(ms));
    return complet;
}

} // namespace

// A non-empty environment variable wins and gets a trailing '/'. Otherwise dladdr on this
// function's own address yields the path of the loaded library, whose folder is kept. The folder
// is worked out again on every cheminStation call.
std::string dossierStation()
{
    if (const char* dossier = std::getenv("VOVIZUDE_DOSSIER"); dossier && *dossier) {
        std::string resultat = dossier;
        return resultat.back() == '/' ? resultat : resultat + '/';
    }
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&dossierStation), &info) && info.dli_fname) {
        const std::string chemin = info.dli_fname;
        const auto barre = chemin.rfind('/');
        if (barre != std::string::npos)
            return chemin.substr(0, barre + 1);
    }
    return "./";
}

std::string cheminStation(const std::string& nomFichier)
{
    return dossierStation() + nomFichier;
}

// The first matching key in any section with the wanted name wins, even if that section appears
// again later.
std::string lireIni(const std::string& fichier, const std::string& section, const std::string& cle,
    const std::string& defaut)
{
    const std::string voulue = minuscules(section);
    std::string courante;
    std::string valeur;
    for (const std::string& ligne : lignes(fichier)) {
        std::string nom;
        if (estSection(ligne, nom))
            courante = nom;
        else if (courante == voulue && estCle(ligne, cle, valeur))
            return valeur;
    }
    return defaut;
}

// An empty or non-numeric value gives defaut; "12abc" gives 12 because strtol stops at the first
// non-digit.
int lireIniEntier(const std::string& fichier, const std::string& section, const std::string& cle, int defaut)
{
    const std::string texte = lireIni(fichier, section, cle, std::string());
    char* fin = nullptr;
    const long valeur = std::strtol(texte.c_str(), &fin, 10);
    return (texte.empty() || fin == texte.c_str()) ? defaut : static_cast<int>(valeur);
}

// Only the first occurrence of the section is searched. A key found there is replaced in place;
// otherwise the key is inserted just before the next section header, or appended at the end.
void ecrireIni(const std::string& fichier, const std::string& section, const std::string& cle,
    const std::string& valeur)
{
    std::vector<std::string> contenu = lignes(fichier);
    const std::string voulue = minuscules(section);
    const std::string nouvelle = cle + "=" + valeur;
    std::string courante;
    bool sectionVue = false;
    std::size_t finSection = contenu.size();
    bool ecrit = false;
    for (std::size_t i = 0; i < contenu.size() && !ecrit; ++i) {
        std::string nom;
        std::string ancienne;
        if (estSection(contenu[i], nom)) {
            // A header met after the wanted section closes it and marks where a new key goes.
            if (courante == voulue && sectionVue) {
                finSection = i;
                break;
            }
            courante = nom;
            sectionVue = sectionVue || nom == voulue;
        } else if (courante == voulue && estCle(contenu[i], cle, ancienne)) {
            contenu[i] = nouvelle;
            ecrit = true;
        }
    }
    if (!ecrit && sectionVue)
        contenu.insert(contenu.begin() + static_cast<std::ptrdiff_t>(finSection), nouvelle);
    // A new section keeps the case the caller gave, since section names are compared without case.
    if (!ecrit && !sectionVue) {
        contenu.push_back("[" + section + "]");
        contenu.push_back(nouvelle);
    }
    // The rename replaces the file in one step, so a panel never reads it half written.
    const std::string temporaire = fichier + ".tmp";
    {
        std::ofstream sortie(temporaire, std::ios::binary | std::ios::trunc);
        for (const std::string& ligne : contenu)
            sortie << ligne << "\r\n";
    }
    std::rename(temporaire.c_str(), fichier.c_str());
}

void journaliser(const std::string& nomFichier, const std::string& ligne)
{
    std::ofstream sortie(cheminStation(nomFichier), std::ios::binary | std::ios::app);
    sortie << horodatage() << ' ' << ligne << "\r\n";
}

void evenement(const std::string& ligne)
{
    // The whole line goes out in one write() on an O_APPEND descriptor, so lines from several
    // processes never interleave. A failed open or short write is dropped silently.
    const std::string texte = horodatage() + ' ' + std::to_string(::getpid()) + ' ' + ligne + "\r\n";
    const int fd = ::open(cheminStation("evenements.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t ecrit = ::write(fd, texte.data(), texte.size());
    if (ecrit == static_cast<ssize_t>(texte.size()))
        ::fsync(fd);
    ::close(fd);
}

// [Echecs] takes precedence. An [EchecsUneFois] code is returned on the first call only: with
// Point=5 the first call gives 5 and later ones give 0.
int echecConfigure(const std::string& pointEntree)
{
    static std::map<std::string, bool> dejaEchoue;
    const std::string reglages = cheminStation(FichierReglages);
    const int toujours = lireIniEntier(reglages, "Echecs", pointEntree, 0);
    if (toujours != 0)
        return toujours;
    const int uneFois = lireIniEntier(reglages, "EchecsUneFois", pointEntree, 0);
    if (uneFois == 0 || dejaEchoue[pointEntree])
        return 0;
    dejaEchoue[pointEntree] = true;
    return uneFois;
}

// appel("F", {1, 2}, 0) gives "F(1, 2) = 0".
std::string appel(const std::string& pointEntree, std::initializer_list<long> arguments, long resultat)
{
    std::ostringstream texte;
    texte << pointEntree << '(';
    const char* separateur = "";
    for (long argument : arguments) {
        texte << separateur << argument;
        separateur = ", ";
    }
    texte << ") = " << resultat;
    return texte.str();
}

} // namespace simulateur
