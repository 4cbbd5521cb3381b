// What the tag libraries fill: the 125 kHz reader's data buffer and the
// contactless reader's tag listing (count, lengths, serial numbers).
#include "../Verifier.h"
#include "peripherals/LecteurACR120.h"
#include "peripherals/LecteurTag125.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray tampon(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    const QString texte = LecteurTag125::texteTag(tampon);
    VERIFIER(texte.size() <= 32);
    VERIFIER(static_cast<size_t>(texte.size()) >= std::min<size_t>(taille, 16));

    // Tables of the sizes the station passes, filled from the input.
    uint8_t longueurs[ACR120_TAILLE_LONGUEURS] = {};
    uint8_t numeros[ACR120_TAILLE_NUMEROS] = {};
    const int nombre = taille > 0 ? donnees[0] : 0;
    const size_t apresNombre = taille > 0 ? taille - 1 : 0;
    const size_t nLongueurs = std::min<size_t>(apresNombre, sizeof longueurs);
    if (nLongueurs > 0)
        std::memcpy(longueurs, donnees + 1, nLongueurs);
    const size_t nNumeros = std::min<size_t>(apresNombre - nLongueurs, sizeof numeros);
    if (nNumeros > 0)
        std::memcpy(numeros, donnees + 1 + nLongueurs, nNumeros);
    const QString serie = LecteurACR120::texteDernierTag(nombre, longueurs, numeros);
    VERIFIER(serie.size() <= 2 * ACR120_OCTETS_PAR_TAG);
    VERIFIER(serie.size() % 2 == 0);
    return 0;
}
