#include "peripherals/TexteLCD.h"

#include "core/Windows1252.h"

QList<EnvoiLCD> TexteLCD::composer(const QString& ligne1, const QString& ligne2)
{
    if (ligne1.isEmpty() && ligne2.isEmpty())
        return {};
    // Counted in characters, not UTF-16 units, so that a character outside
    // the basic plane takes one position as it does on the display.
    QList<uint> caracteres = (ligne1 + ligne2).toUcs4();
    caracteres.resize(Positions, U' ');
    QList<EnvoiLCD> envois;
    envois.reserve(Positions + 1);
    for (int position = 0; position < Positions; ++position) {
        if (position == Colonnes)
            envois.append({ EnvoiLCD::Commande, CommandeDeuxiemeLigne });
        envois.append({ EnvoiLCD::Donnee, codeCaractere(caracteres[position]) });
    }
    return envois;
}

uint8_t TexteLCD::codeCaractere(char32_t caractere)
{
    switch (caractere) {
    case U'à':
        return 0;
    case U'é':
        return 1;
    case U'è':
        return 2;
    case U'ë':
        return 3;
    default:
        break;
    }
    const QByteArray code = Windows1252::encoder(QString::fromUcs4(&caractere, 1));
    return code.size() == 1 ? static_cast<uint8_t>(code.front()) : static_cast<uint8_t>('?');
}
