#pragma once

#include "core/TexteAffichage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the two-row, 20-column LCD shows, rebuilt from the bytes written to
// its port: for a panel that stands in for the display, replaying lcd.bin
// of the parallel-port simulator (records of 3 bytes: port low byte, port
// high byte, value).
//
// The controller is taken to be in 4-bit mode, as after its first
// initialisation: a half byte is taken when the enable line (bit 1) falls,
// high half first; bit 0 tells a character from a command. Clear, home,
// and cursor positioning are followed; the other commands change nothing
// that a 2 x 20 screen shows. Codes 0 to 3 are the display's own "à", "é",
// "è", "ë".
class EcranLCDSimule
{
public:
    static constexpr int Rangees = 2;
    static constexpr int Colonnes = LargeurLigne;
    static constexpr uint16_t Port = 888;

    EcranLCDSimule();

    void octet(uint16_t port, uint8_t valeur);
    // Replays the records added to the file since the last call; true when
    // there were any. A file that became shorter is read again from its start.
    bool lireFichier(const QString& chemin);

    QString ligne(int rangee) const;

private:
    void recevoir(uint8_t valeur, bool donnee);
    void commande(uint8_t valeur);
    void effacer();

    QByteArray m_memoire;
    int m_adresse = 0;
    bool m_versMemoireCaracteres = false;
    uint8_t m_precedent = 0;
    bool m_secondeMoitie = false;
    uint8_t m_moitieHaute = 0;
    qint64 m_lu = 0;
};
