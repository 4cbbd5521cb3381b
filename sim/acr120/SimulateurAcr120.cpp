// Simulated contactless reader behind the C ABI of libacr120.so.
//
// Files of the station folder (see FichiersStation.h for how it is found):
//  - acr120.log      every call, its arguments and its result, appended;
//  - lecteurs.ini    [ACR120] Tags=serial,serial,...  the tags in the field,
//                    each in hexadecimal (at most 10 bytes), in the order
//                    the reader lists them; a panel or a test writes it;
//  - simulateur.ini  [acr120] Ports=0,...  the reader ports where a reader
//                        answers (default 0; empty: no reader at all);
//                    [acr120] ErreurPort<n>=code  what opening port n gives
//                        without a reader (default [acr120] Erreur, -2000);
//                    [Echecs] / [EchecsUneFois] Entry=code  as for the
//                        automaton simulator.

#include "FichiersStation.h"
#include "peripherals/abi/acr120.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace simulateur;

const char* const Journal = "acr120.log";
const char* const Section = "acr120";
constexpr int16_t BasePoignees = 0x10;
constexpr int16_t ErreurPort = -2000;
constexpr int16_t ErreurPoignee = -2020;
constexpr int16_t ErreurParametre = -2030;

std::set<int16_t> g_ouvertes;

std::vector<std::string> liste(const std::string& texte)
{
    std::vector<std::string> elements;
    std::istringstream flux(texte);
    std::string element;
    while (std::getline(flux, element, ',')) {
        if (!element.empty())
            elements.push_back(element);
    }
    return elements;
}

bool lecteurSur(int16_t port)
{
    for (const std::string& texte : liste(lireIni(cheminStation("simulateur.ini"), Section, "Ports", "0"))) {
        char* fin = nullptr;
        const long numero = std::strtol(texte.c_str(), &fin, 10);
        if (*fin == '\0' && numero == port)
            return true;
    }
    return false;
}

// A serial number in hexadecimal; false when malformed or too long.
bool octets(const std::string& hexa, std::vector<uint8_t>& sortie)
{
    if (hexa.empty() || hexa.size() % 2 != 0 || hexa.size() > 2 * ACR120_OCTETS_PAR_TAG)
        return false;
    sortie.clear();
    for (size_t i = 0; i < hexa.size(); i += 2) {
        char* fin = nullptr;
        const std::string paire = hexa.substr(i, 2);
        const long valeur = std::strtol(paire.c_str(), &fin, 16);
        if (*fin != '\0')
            return false;
        sortie.push_back(static_cast<uint8_t>(valeur));
    }
    return true;
}

int16_t journalise(const char* point, std::initializer_list<long> arguments, int16_t resultat)
{
    journaliser(Journal, appel(point, arguments, resultat));
    return resultat;
}

} // namespace

extern "C" {

ACR120_API int32_t vovizude_version_abi(void)
{
    return ACR120_ABI_VERSION;
}

int16_t ACR120_Open(int16_t port)
{
    if (const int code = echecConfigure("ACR120_Open"))
        return journalise("ACR120_Open", { port }, static_cast<int16_t>(code));
    if (port < 0 || port >= ACR120_PORTS)
        return journalise("ACR120_Open", { port }, ErreurPort);
    if (!lecteurSur(port)) {
        const std::string reglages = cheminStation("simulateur.ini");
        const int defaut = lireIniEntier(reglages, Section, "Erreur", ErreurPort);
        const int code = lireIniEntier(reglages, Section, "ErreurPort" + std::to_string(port), defaut);
        return journalise("ACR120_Open", { port }, static_cast<int16_t>(code));
    }
    const int16_t poignee = static_cast<int16_t>(BasePoignees + port);
    g_ouvertes.insert(poignee);
    return journalise("ACR120_Open", { port }, poignee);
}

int16_t ACR120_Close(int16_t poignee)
{
    const int16_t resultat = g_ouvertes.erase(poignee) == 1 ? 0 : ErreurPoignee;
    return journalise("ACR120_Close", { poignee }, resultat);
}

int16_t ACR120_ListTags(int16_t poignee, uint8_t* nombre, uint8_t* longueurs, uint8_t* numeros)
{
    if (const int code = echecConfigure("ACR120_ListTags"))
        return journalise("ACR120_ListTags", { poignee }, static_cast<int16_t>(code));
    if (g_ouvertes.count(poignee) == 0)
        return journalise("ACR120_ListTags", { poignee }, ErreurPoignee);
    if (!nombre || !longueurs || !numeros)
        return journalise("ACR120_ListTags", { poignee }, ErreurParametre);
    std::memset(longueurs, 0, ACR120_TAILLE_LONGUEURS);
    std::memset(numeros, 0, ACR120_TAILLE_NUMEROS);
    uint8_t compte = 0;
    std::vector<uint8_t> serie;
    for (const std::string& tag : liste(lireIni(cheminStation("lecteurs.ini"), "ACR120", "Tags", ""))) {
        if (compte == ACR120_MAX_TAGS || !octets(tag, serie))
            continue;
        longueurs[compte] = static_cast<uint8_t>(serie.size());
        std::memcpy(numeros + compte * ACR120_OCTETS_PAR_TAG, serie.data(), serie.size());
        ++compte;
    }
    *nombre = compte;
    return journalise("ACR120_ListTags", { poignee }, compte);
}

} // extern "C"
