// Simulated parallel port behind the C ABI of libinpout.so.
//
// Every Out32 appends one record of 3 bytes to lcd.bin in the station
// folder: port low byte, port high byte, value. A panel replays the file
// from where it last stopped reading: records for port 888 drive the LCD
// (bits 7-4 data nibble, bit 1 enable, bit 0 register select; a nibble is
// taken when enable falls).

#include "FichiersStation.h"
#include "peripherals/abi/inpout.h"

#include <cstdio>

extern "C" int32_t vovizude_version_abi(void)
{
    return INPOUT_ABI_VERSION;
}

extern "C" void Out32(int16_t port, int16_t valeur)
{
    const auto numero = static_cast<uint16_t>(port);
    const unsigned char enregistrement[3] = {
        static_cast<unsigned char>(numero & 0xFF),
        static_cast<unsigned char>(numero >> 8),
        static_cast<unsigned char>(valeur & 0xFF),
    };
    std::FILE* fichier = std::fopen(simulateur::cheminStation("lcd.bin").c_str(), "ab");
    if (!fichier)
        return;
    std::fwrite(enregistrement, 1, sizeof enregistrement, fichier);
    std::fclose(fichier);
}
