// The fault log panne.txt is written by the automaton library: any bytes.
#include "tools/JournalPannes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray contenu(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    const JournalPannes::Lecture lecture = JournalPannes::lire(contenu);
    // Every entry is made of at least two lines of the input.
    if (lecture.entrees.size() > contenu.count('\n') / 2 + 1)
        __builtin_trap();
    for (const QString& entree : lecture.entrees) {
        if (!entree.contains(QLatin1Char('\t')))
            __builtin_trap();
    }
    return 0;
}
