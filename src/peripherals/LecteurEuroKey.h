#pragma once

#include "peripherals/ComportementLecteur.h"
#include "peripherals/PortSerieLecteur.h"
#include "peripherals/SourceTrames.h"

class Station;

// The key reader (reader kind 2) on the serial port PortLecteurBadge,
// 9600 bauds, 8 bits, no parity: a wake-up, a select and a memory read per
// poll. The key number is the 32-bit value of bytes 10 to 13 of the memory,
// in decimal.
class LecteurEuroKey : public SourceTrames
{
public:
    static constexpr int AttenteReveilMs = 1000;
    static constexpr int AttenteSelectionMs = 3000;
    static constexpr int AttenteMemoireMs = 2000;
    static constexpr int LongueurMemoire = 17;

    static constexpr int IntervalleMs = 500;

    explicit LecteurEuroKey(Station& station);

    // Polled every 500 ms; the key number is the badge number; a key left
    // in must be taken out; no answer or no key means the key is out.
    static ComportementLecteur comportement();

    // The key number, empty when no key is in, "ERREUR" when the reader
    // does not answer.
    QString LireEuroKey();
    QString lireTrame() override { return LireEuroKey(); }
    void fermer() override { m_port.fermer(); }

    // The key number in a memory answer: empty when it is too short or
    // begins with two bytes 255 (no key).
    static QString numeroCle(const QByteArray& reponse);

private:
    PortSerieLecteur m_port;
};
