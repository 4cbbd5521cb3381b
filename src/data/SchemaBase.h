#pragma once

#include <QString>

class Base;

// The schema of a fresh database at the program's version: base tables with
// their keys and indexes, reference rows, and the program's own objects.
class SchemaBase
{
public:
    static constexpr const char* Version = "011";

    // Runs the dialect's schema in one transaction; false with `erreur` set
    // (and nothing kept) on failure.
    static bool creer(Base& base, QString& erreur);
};
