#pragma once

#include <QByteArray>
#include <QString>

// The badge number of a contactless card's UID, in the form the site's
// badges were enrolled with: the bytes in hexadecimal as the reader gives
// them, the same bytes reversed, or the reversed bytes read as one decimal
// number (readers that send the UID as a little-endian integer).
class NumeroUid
{
public:
    enum class Forme
    {
        Hexadecimal, // HEX: 04 A1 B2 C3 D4 gives 04A1B2C3D4
        HexadecimalInverse, // HEXINV: D4C3B2A104
        DecimalInverse, // DECINV: 0xD4C3B2A104 in decimal, 913816330500
    };

    // UIDs are 4, 7 or 10 bytes long.
    static constexpr int OctetsMax = 10;

    // The form a setting names (HEX, HEXINV, DECINV, in any case); false
    // for any other text.
    static bool lireForme(const QString& texte, Forme& forme);

    // The UID in the answer to GET DATA: the bytes before the status 90 00.
    // Empty when the status is another one, or the UID is empty or longer
    // than OctetsMax.
    static QByteArray uid(const QByteArray& reponse);

    static QString texte(const QByteArray& uid, Forme forme);

private:
    static QString decimal(const QByteArray& grandBoutiste);
};
