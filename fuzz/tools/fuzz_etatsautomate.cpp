// The state file grafcvar.h comes with the automaton library: any bytes.
#include "tools/EtatsAutomate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray contenu(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    for (int code : { 0, 7, 345, -1 }) {
        const EtatsAutomate::Recherche recherche = EtatsAutomate::rechercher(contenu, code);
        if (recherche.etape != EtatsAutomate::NonTrouve && !recherche.erreur.isEmpty())
            __builtin_trap();
    }
    return 0;
}
