/*
 * Descrambles byte by byte against a repeating eight-letter key. The text form goes through
 * windows-1252 so that each character maps to exactly one byte and back.
 */
#include "core/Crypte.h"

#include "core/Windows1252.h"

namespace {

constexpr char Cle[] = "wokrenba";
constexpr int LongueurCle = sizeof(Cle) - 1;

} // namespace

namespace Crypte {

QByteArray Decrypter(const QByteArray& texte)
{
    QByteArray resultat(texte.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const int c = static_cast<unsigned char>(texte.at(i));
        const int k = static_cast<unsigned char>(Cle[i % LongueurCle]);
        int d = c - k;
        // Example: byte 10 against a key byte of 100 gives -90, plus 255 = 165.
        if (d < 0)
            d += 255; // 255, not 256: scrambled values were made that way
        resultat[i] = static_cast<char>(d);
    }
    return resultat;
}

QString Decrypter(const QString& texte)
{
    return Windows1252::decoder(Decrypter(Windows1252::encoder(texte)));
}

} // namespace Crypte
