// Simulated 64-line digital I/O card behind the C ABI of libarcpci.so.
//
// Files of the station folder (see FichiersStation.h for how it is found):
//  - arcpci.log          every call but the input reads, its arguments and
//                        its result, appended;
//  - arcpci_sorties.txt  the 64 output lines as digits, line 0 first,
//                        rewritten at each write ("1" released, "0" active);
//  - arcpci_entrees.txt  the 64 input lines as digits, line 0 first, set by
//                        a test or a panel; a missing file or digit reads 1
//                        (inactive). Read again whenever it changes
//                        (write it under another name and rename it);
//  - simulateur.ini      [Echecs] / [EchecsUneFois] Entry=code  as for the
//                        automaton simulator.

#include "FichiersStation.h"
#include "tools/abi/arcpci.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

using namespace simulateur;

const char* const Journal = "arcpci.log";
constexpr int Lignes = 64;
constexpr int32_t ErreurCarte = 1;
constexpr int32_t ErreurParametre = 2;
constexpr int32_t ErreurNonInitialisee = 3;

struct Carte
{
    bool initialisee = false;
    bool sortiesActives = false;
    std::array<char, Lignes> sorties {};
    std::array<char, Lignes> entrees {};
    timespec dateEntrees {};
    ino_t inodeEntrees = 0;
    bool entreesLues = false;
};

Carte& carte()
{
    static Carte instance = [] {
        Carte c;
        c.sorties.fill('1');
        c.entrees.fill('1');
        return c;
    }();
    return instance;
}

void ecrireSorties()
{
    const std::string chemin = cheminStation("arcpci_sorties.txt");
    const std::string temporaire = chemin + ".tmp";
    {
        std::ofstream fichier(temporaire, std::ios::binary | std::ios::trunc);
        fichier.write(carte().sorties.data(), Lignes);
        fichier << "\r\n";
    }
    std::rename(temporaire.c_str(), chemin.c_str());
}

void lireEntrees()
{
    Carte& c = carte();
    const std::string chemin = cheminStation("arcpci_entrees.txt");
    struct stat etat
    {
    };
    if (::stat(chemin.c_str(), &etat) != 0) {
        c.entrees.fill('1');
        c.entreesLues = false;
        return;
    }
    // A file replaced by a rename within the same clock tick keeps the time
    // but not the inode.
    if (c.entreesLues && etat.st_ino == c.inodeEntrees && etat.st_mtim.tv_sec == c.dateEntrees.tv_sec
        && etat.st_mtim.tv_nsec == c.dateEntrees.tv_nsec)
        return;
    c.dateEntrees = etat.st_mtim;
    c.inodeEntrees = etat.st_ino;
    c.entreesLues = true;
    c.entrees.fill('1');
    std::ifstream fichier(chemin, std::ios::binary);
    std::string chiffres;
    fichier >> chiffres;
    for (size_t i = 0; i < chiffres.size() && i < Lignes; ++i)
        c.entrees[i] = chiffres[i] == '0' ? '0' : '1';
}

bool carteValide(int32_t numero)
{
    return numero == 1;
}

} // namespace

extern "C" {

int32_t vovizude_version_abi(void)
{
    return ARCPCI_ABI_VERSION;
}

int32_t PciIB40_Init(int32_t numero)
{
    return executerJournalise(Journal, "PciIB40_Init", { numero }, [=] {
        if (!carteValide(numero))
            return ErreurCarte;
        carte().initialisee = true;
        return ARCPCI_SUCCES;
    });
}

int32_t PciIB40_DigGroupWrite(int32_t numero, int32_t groupe, int32_t valeur)
{
    return executerJournalise(Journal, "PciIB40_DigGroupWrite", { numero, groupe, valeur }, [=] {
        if (!carteValide(numero))
            return ErreurCarte;
        if (!carte().initialisee)
            return ErreurNonInitialisee;
        if (groupe < 0 || groupe > 4 || valeur < 0 || valeur > 255)
            return ErreurParametre;
        for (int bit = 0; bit < 8; ++bit)
            carte().sorties[static_cast<size_t>(groupe * 8 + bit)] = (valeur >> bit) & 1 ? '1' : '0';
        ecrireSorties();
        return ARCPCI_SUCCES;
    });
}

int32_t PciIB40_OutputsEnable(int32_t numero, int32_t activer)
{
    return executerJournalise(Journal, "PciIB40_OutputsEnable", { numero, activer }, [=] {
        if (!carteValide(numero))
            return ErreurCarte;
        if (!carte().initialisee)
            return ErreurNonInitialisee;
        carte().sortiesActives = activer != 0;
        return ARCPCI_SUCCES;
    });
}

int32_t PciIB40_DigBitWrite(int32_t numero, int32_t ligne, int32_t valeur)
{
    return executerJournalise(Journal, "PciIB40_DigBitWrite", { numero, ligne, valeur }, [=] {
        if (!carteValide(numero))
            return ErreurCarte;
        if (!carte().initialisee)
            return ErreurNonInitialisee;
        if (ligne < 0 || ligne >= Lignes)
            return ErreurParametre;
        carte().sorties[static_cast<size_t>(ligne)] = valeur ? '1' : '0';
        ecrireSorties();
        return ARCPCI_SUCCES;
    });
}

// Reads are neither logged nor made to fail: the console polls every input
// fifty times a second.
int32_t PciIB40_DigBitRead(int32_t numero, int32_t ligne, int32_t* valeur)
{
    if (!carteValide(numero))
        return ErreurCarte;
    if (!carte().initialisee)
        return ErreurNonInitialisee;
    if (!valeur || ligne < 0 || ligne >= Lignes)
        return ErreurParametre;
    lireEntrees();
    *valeur = carte().entrees[static_cast<size_t>(ligne)] == '0' ? 0 : 1;
    return ARCPCI_SUCCES;
}

} // extern "C"
