#pragma once

#include <QString>

// Width of one display row: a first line of exactly this width makes the
// second line start on the second row of the LCD.
inline constexpr int LargeurLigne = 20;

// A text cut to one row, or padded with blanks to fill it.
inline QString ligneComplete(const QString& texte)
{
    return texte.left(LargeurLigne).leftJustified(LargeurLigne, QLatin1Char(' '));
}
