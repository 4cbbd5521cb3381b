#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/SourceTrames.h"

#include <memory>

class Station;

// The readers of this folder by reader kind, set up as the main form's load
// does: the key and card readers open their port at the first poll; the
// tag and contactless readers are initialised now.
class FabriqueLecteurBadge
{
public:
    // Null when the kind has no reader here, or when its initialisation
    // failed (logged): the station cannot read badges.
    static std::unique_ptr<SourceTrames> creer(Station& station, TypeLecteur type);
};
