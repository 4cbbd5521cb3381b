#pragma once

#include <cstdint>

class Horloge;
class PortParallele;

// The two-row, 20-column LCD of keypad cabinets (HD44780 family in 4-bit
// mode) on the data register of the first parallel port. Each output byte
// carries a half command or half character in bits 7-4, the enable line in
// bit 1 and the register select (0 command, 1 character) in bit 0.
//
// The controller's own delays (16 ms after reset, 2 ms after a command) are
// waits of the station's clock. The rest needs only microseconds: the
// enable pulse lasts one port write (a microsecond on the parallel port's
// bus, above the controller's 450 ns), and after each whole byte the
// station sleeps with clock_nanosleep on a fine timer slack, rather than
// spinning, for the time the controller takes to execute it; 40 characters
// go out in a few milliseconds.
class AfficheurLCD
{
public:
    static constexpr uint16_t Port = 888;
    static constexpr int AttenteReinitialisationMs = 16;
    static constexpr int AttenteCommandeMs = 2;
    // After each byte: the 37 us a character or most commands take.
    static constexpr int ExecutionUs = 40;

    AfficheurLCD(PortParallele& port, Horloge& horloge);

    // Reset, then 4-bit two-row mode, display on without cursor, move right,
    // clear and home.
    void InitialiserLCD();
    // A command byte, then the 2 ms the slowest commands need.
    void CommandeLCD(uint8_t valeur);
    // A character code.
    void DonneeLCD(uint8_t valeur);
    // The enable strobe around a byte already on the port: raised, then
    // lowered, which makes the controller take the half byte.
    void ImpulsionLCD(uint8_t octet);

private:
    void envoyer(uint8_t valeur, uint8_t selection);

    PortParallele& m_port;
    Horloge& m_horloge;
};
