#pragma once

#include "peripherals/BibliothequePlateforme.h"
#include "tools/abi/arcpci.h"

class JournalErreurs;
class Station;

// The 64-line digital I/O card reached through libarcpci.so of the station
// folder. Each operation returns the library's result: -1 for success,
// anything else an error code. A library that is missing, incomplete or of
// another ABI version answers every call with ErreurBibliotheque.
class CarteArcPci
{
public:
    static constexpr const char* NomFichier = "libarcpci.so";
    static constexpr int32_t Succes = ARCPCI_SUCCES;
    static constexpr int32_t ErreurBibliotheque = 1000;

    explicit CarteArcPci(const Station& station);

    int32_t PciIB40_Init(int32_t carte);
    int32_t PciIB40_DigGroupWrite(int32_t carte, int32_t groupe, int32_t valeur);
    int32_t PciIB40_OutputsEnable(int32_t carte, int32_t activer);
    int32_t PciIB40_DigBitWrite(int32_t carte, int32_t ligne, int32_t valeur);
    // `valeur` is left untouched when the read fails.
    int32_t PciIB40_DigBitRead(int32_t carte, int32_t ligne, int32_t& valeur);

private:
    bool charger();

    const JournalErreurs& m_journal;
    BibliothequePlateforme m_bibliotheque;
    bool m_charge = false;
    bool m_essaye = false;

    decltype(&::PciIB40_Init) m_init = nullptr;
    decltype(&::PciIB40_DigGroupWrite) m_groupe = nullptr;
    decltype(&::PciIB40_OutputsEnable) m_activer = nullptr;
    decltype(&::PciIB40_DigBitWrite) m_ecrire = nullptr;
    decltype(&::PciIB40_DigBitRead) m_lire = nullptr;
};
