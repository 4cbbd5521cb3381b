/*
 * Parses the UID form setting, extracts the UID from a GET DATA answer, and formats it. HEX keeps
 * the byte order and the two inverse forms reverse it. DECINV then prints the reversed bytes as
 * one unsigned big-endian integer, found by repeated division by ten.
 */
#include "peripherals/NumeroUid.h"

#include <algorithm>

bool NumeroUid::lireForme(const QString& texte, Forme& forme)
{
    // Surrounding spaces and case are ignored, so " hexinv " is accepted.
    const QString nom = texte.trimmed().toUpper();
    if (nom == QLatin1String("HEX"))
        forme = Forme::Hexadecimal;
    else if (nom == QLatin1String("HEXINV"))
        forme = Forme::HexadecimalInverse;
    else if (nom == QLatin1String("DECINV"))
        forme = Forme::DecimalInverse;
    else
        return false;
    return true;
}

QByteArray NumeroUid::uid(const QByteArray& reponse)
{
    // Example: 04 A1 B2 C3 90 00 gives taille 4 and the UID 04 A1 B2 C3. A bare 90 00 gives taille
    // 0 and is rejected.
    const qsizetype taille = reponse.size() - 2;
    if (taille < 1 || taille > OctetsMax || uchar(reponse[taille]) != 0x90 || reponse[taille + 1] != 0)
        return {};
    return reponse.first(taille);
}

QString NumeroUid::texte(const QByteArray& uid, Forme forme)
{
    QByteArray octets = uid;
    if (forme != Forme::Hexadecimal)
        std::reverse(octets.begin(), octets.end());
    if (forme == Forme::DecimalInverse)
        return decimal(octets);
    return QString::fromLatin1(octets.toHex().toUpper());
}

// Long division by ten of a big-endian number of any length.
QString NumeroUid::decimal(const QByteArray& grandBoutiste)
{
    QByteArray reste = grandBoutiste;
    QString chiffres;
    // Each pass divides the whole number by ten in place, and the remainder is the next digit from
    // the right. For 01 00 (256), the passes give remainders 6, 5 and 2, leaving 25, then 2, then
    // 0, so the result is "256".
    do {
        int retenue = 0;
        for (char& octet : reste) {
            const int valeur = retenue * 256 + uchar(octet);
            octet = static_cast<char>(valeur / 10);
            retenue = valeur % 10;
        }
        chiffres.prepend(QChar(u'0' + retenue));
        // Leading zero bytes are dropped so the loop ends once the quotient is zero. The do-while
        // still gives "0" for a zero value.
        while (!reste.isEmpty() && reste[0] == 0)
            reste.remove(0, 1);
    } while (!reste.isEmpty());
    return chiffres;
}
