#pragma once

#include <QString>

class Base;

// The back office's own tables (accounts, audit), created on first use in
// the engine's own DDL (the dialect's texts).
namespace TablesGestion {

// Creates the missing ones; false with `erreur` set when one cannot be made.
bool preparer(Base& base, QString& erreur);
// Whether the table `nom` exists (any case); false with `erreur` set when
// the engine cannot list its tables.
bool existe(Base& base, const QString& nom, bool& present, QString& erreur);

} // namespace TablesGestion
