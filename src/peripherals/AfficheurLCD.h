#pragma once

#include <QList>

#include <cstdint>

class Horloge;
class PortParallele;

// The two-row, 20-column LCD of keypad cabinets (HD44780 family in 4-bit
// mode) on the data register of the first parallel port. Each output byte
// carries a half command or half character in bits 7-4, the enable line in
// bit 1 and the register select (0 command, 1 character) in bit 0.
//
// The driver only writes: what the controller must be given time for (16 ms
// after reset, 2 ms after a command) is carried by each step as the pause to
// keep before the next one, and SortieLCD keeps those pauses on the clock's
// timers. The rest needs only microseconds: the enable pulse lasts one port
// write (a microsecond on the parallel port's bus, above the controller's
// 450 ns), and after each whole byte the driver sleeps with clock_nanosleep
// on a fine timer slack, rather than spinning, for the time the controller
// takes to execute it.
class AfficheurLCD
{
public:
    static constexpr uint16_t Port = 888;
    static constexpr int AttenteReinitialisationMs = 16;
    static constexpr int AttenteCommandeMs = 2;
    // After each byte: the 37 us a character or most commands take.
    static constexpr int ExecutionUs = 40;

    // One write to the display and the pause the controller needs after it.
    struct Pas
    {
        enum Genre
        {
            Reinitialisation,
            Commande,
            Donnee,
        };
        Genre genre;
        uint8_t valeur;
        int attenteMs;

        bool operator==(const Pas&) const = default;
    };

    AfficheurLCD(PortParallele& port, Horloge& horloge);

    Horloge& horloge() const { return m_horloge; }

    // Reset, then 4-bit two-row mode, display on without cursor, move right,
    // clear and home.
    static QList<Pas> InitialiserLCD();
    static Pas CommandeLCD(uint8_t valeur);
    static Pas DonneeLCD(uint8_t valeur);

    // Writes the step's bytes at once; its pause is the caller's to keep.
    void executer(const Pas& pas);
    // The enable strobe around a byte already on the port: raised, then
    // lowered, which makes the controller take the half byte.
    void ImpulsionLCD(uint8_t octet);

private:
    void envoyer(uint8_t valeur, uint8_t selection);

    PortParallele& m_port;
    Horloge& m_horloge;
};
