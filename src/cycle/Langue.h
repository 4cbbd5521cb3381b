#pragma once

#include <QString>

class Station;

// Switches the whole station to a language: the catalogue, the idle prompt
// and the language code that enrolment stores with a badge.
namespace Langue {

void ChargerLangue(Station& station, const QString& code);
// The idle prompt of the reader kind: the staff-number prompt for typed
// staff numbers (kind 4), the catalogue's own prompt otherwise.
void appliquerMessageAttente(Station& station);

} // namespace Langue
