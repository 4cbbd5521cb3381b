#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// Replays the bytes a station wrote to the LCD's parallel port (the records
// of lcd.bin: port low, port high, value) the way an HD44780 controller in
// 4-bit mode takes them: a half byte when the enable line falls, two halves
// make a command (RS = 0) or a character (RS = 1). Keeps the two visible
// rows of 20 characters.
class DecodeurLCD
{
public:
    static constexpr int Colonnes = 20;
    static constexpr int Lignes = 2;
    static constexpr quint16 PortDonnees = 888;

    DecodeurLCD();

    // Records of 3 bytes; a partial record waits for the rest.
    void lireEnregistrements(const QByteArray& octets);
    // One value written to the data register.
    void ecrire(quint8 valeur);

    QString ligne(int index) const;

private:
    void executer(quint8 octet, bool donnee);
    void effacer();

    QByteArray m_reste;
    quint8 m_precedent = 0;
    bool m_demiOctet = false;
    quint8 m_haut = 0;
    int m_adresse = 0; // DDRAM address: 0x00-0x27 row 1, 0x40-0x67 row 2
    std::array<QString, Lignes> m_lignes;
};
