#pragma once

// The badge reader kinds of TypeLecteurBadge in automat.ini. The numbers are
// the settings' values; a value the station has no reader for is kept as it
// is (and leaves the station out of order at start-up).
enum class TypeLecteur : int
{
    Serie = 1, // serial badge reader
    Cle = 2, // key reader on the serial port
    SerieBis = 3, // serial badge reader, handled as Serie
    SaisieMatricule = 4, // no reader: the staff number is typed
    Tag125 = 5, // 125 kHz tag reader (libt4w.so)
    SansContact = 6, // contactless reader (libacr120.so)
    CarteMotorisee = 7, // motorised card reader on the serial port
};

// Readers whose frames the service loop reads from the serial port itself.
constexpr bool estLecteurSerie(TypeLecteur type)
{
    return type == TypeLecteur::Serie || type == TypeLecteur::SerieBis;
}
