// Simulated USB-4761 digital I/O module behind the C ABI of libadsapi.so.
//
// Files of the station folder (see FichiersStation.h for how it is found):
//  - adsapi.log      every call, its arguments and its result, appended;
//  - casiers.txt     the output byte of port 0 as eight binary digits, most
//                    significant first (bit n drives locker n + 1); a panel
//                    reads it, and it keeps the outputs across a restart as
//                    the module keeps them while powered;
//  - evenements.log  "CASIER n OUVERT" / "CASIER n FERME" for each output
//                    a write switches (locker n, output n - 1);
//  - simulateur.ini  [adsapi] Peripheriques=name,name,...  the installed
//                        devices, numbered from 0 (default one
//                        "USB-4761 BoardID=0");
//                    [adsapi] NombrePeripheriques=n  overrides the count
//                        the driver reports;
//                    [adsapi] Propriete<id>=value  a device property
//                        (18440 defaults to 8 outputs, 15492 to 1);
//                    [Echecs] / [EchecsUneFois] Entry=code  as for the
//                        automaton simulator.

#include "FichiersStation.h"
#include "hardware/abi/adsapi.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace simulateur;

const char* const Journal = "adsapi.log";
const char* const Section = "adsapi";
constexpr int32_t BasePoignees = 0x4761;
constexpr int32_t ErreurParametre = 2;
constexpr int32_t ErreurPoignee = 3;
constexpr int32_t ErreurPropriete = 4;

std::string reglages()
{
    return cheminStation("simulateur.ini");
}

std::vector<std::string> peripheriques()
{
    std::vector<std::string> noms;
    std::istringstream liste(lireIni(reglages(), Section, "Peripheriques", "USB-4761 BoardID=0"));
    std::string nom;
    while (std::getline(liste, nom, ','))
        noms.push_back(nom);
    return noms;
}

bool poigneeValide(int32_t poignee)
{
    const int32_t numero = poignee - BasePoignees;
    return numero >= 0 && numero < static_cast<int32_t>(peripheriques().size());
}

uint8_t sorties()
{
    std::ifstream fichier(cheminStation("casiers.txt"));
    std::string chiffres;
    fichier >> chiffres;
    if (chiffres.size() != 8 || chiffres.find_first_not_of("01") != std::string::npos)
        return 0;
    return static_cast<uint8_t>(std::bitset<8>(chiffres).to_ulong());
}

void ecrireSorties(uint8_t octet)
{
    const uint8_t avant = sorties();
    for (int bit = 0; bit < 8; ++bit) {
        const bool ouvert = (octet >> bit) & 1;
        if (ouvert != static_cast<bool>((avant >> bit) & 1))
            evenement("CASIER " + std::to_string(bit + 1) + (ouvert ? " OUVERT" : " FERME"));
    }
    std::ofstream(cheminStation("casiers.txt"), std::ios::binary | std::ios::trunc)
        << std::bitset<8>(octet).to_string() << "\r\n";
}

} // namespace

extern "C" {

int32_t vovizude_version_abi(void)
{
    return ADSAPI_ABI_VERSION;
}

int32_t DRV_DeviceGetNumOfList(int16_t* nombre)
{
    return executerJournalise(Journal, "DRV_DeviceGetNumOfList", {}, [=] {
        if (!nombre)
            return ErreurParametre;
        const int reel = static_cast<int>(peripheriques().size());
        *nombre = static_cast<int16_t>(lireIniEntier(reglages(), Section, "NombrePeripheriques", reel));
        return 0;
    });
}

int32_t DRV_DeviceGetList(AdsPeripherique* liste, int16_t maximum, int16_t* lues)
{
    return executerJournalise(Journal, "DRV_DeviceGetList", { maximum }, [=] {
        if (!liste || !lues || maximum < 0)
            return ErreurParametre;
        const std::vector<std::string> noms = peripheriques();
        const int nombre = std::min<int>(maximum, static_cast<int>(noms.size()));
        for (int i = 0; i < nombre; ++i) {
            AdsPeripherique& entree = liste[i];
            std::memset(&entree, 0, sizeof entree);
            entree.numero = i;
            std::strncpy(entree.nom, noms[i].c_str(), sizeof entree.nom);
            entree.sousPeripheriques = 0;
        }
        *lues = static_cast<int16_t>(nombre);
        return 0;
    });
}

int32_t DRV_DeviceOpen(int32_t numero, int32_t* poignee)
{
    return executerJournalise(Journal, "DRV_DeviceOpen", { numero }, [=] {
        if (!poignee || numero < 0 || numero >= static_cast<int32_t>(peripheriques().size()))
            return ErreurParametre;
        *poignee = BasePoignees + numero;
        return 0;
    });
}

int32_t DRV_DeviceClose(int32_t* poignee)
{
    return executerJournalise(Journal, "DRV_DeviceClose", { poignee ? *poignee : 0 }, [=] {
        if (!poignee || !poigneeValide(*poignee))
            return ErreurPoignee;
        *poignee = 0;
        return 0;
    });
}

int32_t DRV_DeviceGetProperty(int32_t poignee, int32_t propriete, void* valeur, uint32_t* longueur)
{
    return executerJournalise(Journal, "DRV_DeviceGetProperty", { poignee, propriete }, [=] {
        if (!poigneeValide(poignee))
            return ErreurPoignee;
        if (!valeur || !longueur || *longueur < sizeof(int32_t))
            return ErreurParametre;
        const int defaut = propriete == 18440 ? 8 : propriete == 15492 ? 1
                                                                       : -1;
        const int32_t lue = lireIniEntier(reglages(), Section, "Propriete" + std::to_string(propriete), defaut);
        if (lue == -1)
            return ErreurPropriete;
        std::memcpy(valeur, &lue, sizeof lue);
        *longueur = sizeof lue;
        return 0;
    });
}

int32_t AdxDioGetCurrentDoPortsState(int32_t poignee, uint32_t premier, uint32_t nombre, uint8_t* octets)
{
    return executerJournalise(Journal, "AdxDioGetCurrentDoPortsState", { poignee, premier, nombre }, [=] {
        if (!poigneeValide(poignee))
            return ErreurPoignee;
        if (!octets || premier != 0 || nombre != 1)
            return ErreurParametre;
        *octets = sorties();
        return 0;
    });
}

int32_t AdxDioWriteDoPorts(int32_t poignee, uint32_t premier, uint32_t nombre, const uint8_t* octets)
{
    const long ecrit = octets ? *octets : -1;
    return executerJournalise(Journal, "AdxDioWriteDoPorts", { poignee, premier, nombre, ecrit }, [=] {
        if (!poigneeValide(poignee))
            return ErreurPoignee;
        if (!octets || premier != 0 || nombre != 1)
            return ErreurParametre;
        ecrireSorties(*octets);
        return 0;
    });
}

} // extern "C"
