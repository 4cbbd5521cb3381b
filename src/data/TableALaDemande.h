#pragma once

#include <QSqlError>
#include <QString>

class Base;

// The tables the station adds to a database on first use (delivery ids,
// maintenance movements, heartbeats), in plain SQL every engine takes.
namespace TableALaDemande {

// Whether table `nom` exists (any case); false with `erreur` set when the
// engine cannot list its tables.
bool existe(Base& base, const QString& nom, bool& present, QSqlError& erreur);

// Creates table `nom` with `creation` unless it exists. Another station
// sharing the database may create it at the same moment: a creation that
// fails while the table is then found is no failure.
bool preparer(Base& base, const QString& nom, const QString& creation, QSqlError& erreur);

} // namespace TableALaDemande
