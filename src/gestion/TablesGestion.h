#pragma once

#include <QString>

class Base;

// The back office's own tables (accounts, audit), created on first use in
// the engine's own DDL (the dialect's texts).
namespace TablesGestion {

// Creates the missing ones; false with `erreur` set when one cannot be made.
bool preparer(Base& base, QString& erreur);

} // namespace TablesGestion
