#pragma once

#include <QString>

// How the service loop treats a reader kind: how often it polls it, what a
// poll's text means, how the badge number is made from a frame and whether
// a badge left in the reader must be taken out. Each reader class gives its
// own; the reader table lists them by kind.
struct ComportementLecteur
{
    // What the text of one poll means.
    enum class Lu
    {
        Trame, // a raw frame (an empty one is no badge)
        Aucun, // no badge: the tick ends here
        Retire, // the badge was taken away: the last badge is forgotten
    };

    int intervalleMs = 100;
    // The badge number is cut out of the frame with the badge format (and
    // shown for 1.5 s); otherwise the frame as read is the number.
    bool numeroParFormat = false;
    // The same badge again asks for it to be taken out (it stays in the reader).
    bool demandeRetrait = false;
    // The serial reader of the loop: the keypad entry is emptied at each
    // poll and the reader is drained at the end of the tick.
    bool lectureSerie = false;
    // No reader: the staff number is typed on the keypad.
    bool saisieMatricule = false;
    Lu (*interpreter)(const QString& lu) = nullptr; // null: every text is a frame

    Lu sens(const QString& lu) const { return interpreter ? interpreter(lu) : Lu::Trame; }

    // Kinds 1 and 3, whose frames the serial reader of the loop reads.
    static ComportementLecteur serie()
    {
        ComportementLecteur c;
        c.numeroParFormat = true;
        c.lectureSerie = true;
        return c;
    }

    // Kind 4: nothing to poll, the keypad gives the staff number.
    static ComportementLecteur clavier()
    {
        ComportementLecteur c;
        c.saisieMatricule = true;
        return c;
    }
};
