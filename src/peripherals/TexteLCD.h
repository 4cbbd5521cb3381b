#pragma once

#include "core/TexteAffichage.h"

#include <QList>
#include <QString>

#include <cstdint>

// One thing sent to the LCD: a command or a character code.
struct EnvoiLCD
{
    enum Genre
    {
        Commande,
        Donnee
    };
    Genre genre;
    uint8_t valeur;

    bool operator==(const EnvoiLCD&) const = default;
};

// What a two-line message sends to the LCD after its clear: the first line
// and the second joined without padding, cut or padded with blanks to the
// 40 positions of the display, the command that moves to the second row
// before the 21st character. Both lines empty: nothing.
class TexteLCD
{
public:
    static constexpr int Positions = 2 * LargeurLigne;
    static constexpr int Colonnes = LargeurLigne;
    static constexpr uint8_t CommandeDeuxiemeLigne = 192;

    static QList<EnvoiLCD> composer(const QString& ligne1, const QString& ligne2);

    // "à", "é", "è", "ë" are the display's own characters 0 to 3; every
    // other character is its windows-1252 code ('?' outside the code page).
    static uint8_t codeCaractere(char32_t caractere);
};
