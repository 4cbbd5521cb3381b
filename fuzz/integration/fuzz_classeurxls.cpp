// An employee workbook in the old Excel format (.xls) comes from the
// customer: any bytes. FreeXL parses the file; this target covers what we
// do around it (sheet search, dimensions, cells into a bounded table, the
// child's answer). A fault inside FreeXL itself is what the child process
// of the import is for.
#include "ClasseurFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QString chemin = ClasseurFuzz::fichier("classeur.xls");
    ClasseurFuzz::ecrire(chemin, donnees, taille);
    ClasseurFuzz::lire(chemin);
    return 0;
}
