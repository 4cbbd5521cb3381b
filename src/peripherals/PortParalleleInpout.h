#pragma once

#include "peripherals/BibliothequePlateforme.h"
#include "peripherals/PortParallele.h"
#include "peripherals/abi/inpout.h"

class Station;

// The parallel port through libinpout.so of the station folder (the ppdev
// driver or the simulator writing lcd.bin). Without the library the error
// is logged once, at loading, and writes go nowhere.
class PortParalleleInpout : public PortParallele
{
public:
    static constexpr const char* NomFichier = "libinpout.so";

    explicit PortParalleleInpout(const Station& station);

    bool estCharge() const { return m_Out32 != nullptr; }
    void Out32(uint16_t port, uint8_t valeur) override;

private:
    BibliothequePlateforme m_bibliotheque;
    decltype(&::Out32) m_Out32 = nullptr;
};
