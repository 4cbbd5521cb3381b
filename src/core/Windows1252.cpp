/*
 * Converts between bytes and text in the station's code page. Bytes below 0x80 and from 0xA0 up
 * map to the same code point, and the 32 bytes from 0x80 go through a table. Encoding looks each
 * character up in that same table, writing '?' for characters with no byte.
 */
#include "core/Windows1252.h"

#include <array>

namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> Plage80 = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// The byte of a character, or -1 when the code page has none.
int octet(char16_t c)
{
    // ASCII and Latin-1 characters are their own byte; any other character costs a linear search
    // of the 32 entries.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(Plage80.size()); ++i) {
        if (Plage80[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

namespace Windows1252 {

QString decoder(const QByteArray& octets)
{
    // There is one character per byte, so the string is sized up front and filled through its raw
    // buffer.
    QString texte(octets.size(), Qt::Uninitialized);
    QChar* sortie = texte.data();
    for (const char o : octets) {
        const auto code = static_cast<unsigned char>(o);
        *sortie++ = QChar(code >= 0x80 && code < 0xA0 ? Plage80[code - 0x80] : char16_t(code));
    }
    return texte;
}

QByteArray encoder(const QString& texte)
{
    QByteArray octets;
    octets.reserve(texte.size());
    for (const QChar c : texte) {
        const int code = octet(c.unicode());
        octets.append(code < 0 ? '?' : static_cast<char>(code));
    }
    return octets;
}

bool representable(const QString& texte)
{
    for (const QChar c : texte) {
        if (octet(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace Windows1252
