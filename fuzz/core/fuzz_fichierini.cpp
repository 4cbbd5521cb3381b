// automat.ini and Model.ini are edited by hand on site, with any editor:
// any bytes. A file read then written unchanged keeps every byte; a key
// written reads back, from the bytes written, with the value given.
#include "../Verifier.h"
#include "core/FichierIni.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray octets(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    FichierIni ini;
    ini.chargerOctets(octets);
    VERIFIER(ini.octets() == octets);

    const QString valeur = QStringLiteral("Dépôt 12");
    ini.ecrire(QStringLiteral("Machine"), QStringLiteral("STOP"), valeur);
    VERIFIER(ini.valeur(QStringLiteral("machine"), QStringLiteral("stop")) == valeur);
    FichierIni relu;
    relu.chargerOctets(ini.octets());
    VERIFIER(relu.valeur(QStringLiteral("Machine"), QStringLiteral("STOP")) == valeur);
    return 0;
}
