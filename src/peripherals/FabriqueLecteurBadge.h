#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/ComportementLecteur.h"
#include "peripherals/SourceTrames.h"

#include <QString>

#include <memory>
#include <span>

class Station;

// The reader table: every reader kind of TypeLecteurBadge with its number,
// its name, its behaviour in the service loop and how its reader is made,
// as the main form's load does (the key and card readers open their port at
// the first poll; the other readers are initialised now). The settings,
// --lecteur, its help and the demo take the kinds from here.
class FabriqueLecteurBadge
{
public:
    struct Genre
    {
        int numero;
        const char* nom;
        ComportementLecteur (*comportement)();
        // Null for the kinds the service loop reads itself (serial port, keypad).
        std::unique_ptr<SourceTrames> (*creer)(Station& station);
    };

    static std::span<const Genre> genres();
    // Null for a number that is no reader kind.
    static const Genre* genre(int numero);
    // The behaviour of a kind; a kind the table does not know behaves as
    // the default (it has no reader and leaves the station out of order).
    static ComportementLecteur comportement(TypeLecteur type);
    // "1 serial reader, 2 key reader, ..." in the order of the table.
    static QString liste();

    // Null when the kind has no reader here, or when its initialisation
    // failed (logged): the station cannot read badges.
    static std::unique_ptr<SourceTrames> creer(Station& station, TypeLecteur type);
};
