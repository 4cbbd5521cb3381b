#pragma once

#include "peripherals/ComportementLecteur.h"
#include "peripherals/PortSerieLecteur.h"
#include "peripherals/SourceTrames.h"

class Station;

// The motorised card reader (reader kind 7) on the serial port
// PortLecteurBadge, 19200 bauds, even parity, 8 bits, 1 stop bit, RTS on.
// Each command goes out as DLE STX "C" + code DLE ETX and a check byte; the
// reader accepts it with DLE ACK (NAK: sent again, three sends at most) and
// gives its answer after DLE ENQ. A poll initialises the reader the first
// time, and again when it answers after a silence or after its port was
// gone (a power loss), asks whether a card is in, reads it and keeps asking
// the employee to take the card back until it is out (31 passes at most).
class LecteurCarteMotorise : public SourceTrames
{
public:
    static constexpr int AttenteMs = 2000;
    static constexpr int EnvoisMax = 3;
    static constexpr int PassesRetraitMax = 31;
    static constexpr int LongueurNumero = 6;

    static constexpr char DLE = 16;
    static constexpr char STX = 2;
    static constexpr char ETX = 3;
    static constexpr char EOT = 4;
    static constexpr char ENQ = 5;
    static constexpr char ACK = 6;
    static constexpr char NAK = 21;

    enum class Accuse
    {
        Accepte, // DLE ACK
        Refuse, // NAK
        Autre, // nothing, or anything else
    };

    static constexpr int IntervalleMs = 1000;

    explicit LecteurCarteMotorise(Station& station);

    // Polled every second; the card number as read is the badge number.
    static ComportementLecteur comportement();

    // The card number, "NO" after a failed read, empty when no card is in.
    QString lireCarte();
    QString lireTrame() override { return lireCarte(); }
    void fermer() override { m_port.fermer(); }
    bool estInitialise() const { return m_initialise; }

    // One command (the code without its "C") and its answer of `longueur`
    // bytes; empty when the reader refuses it or does not answer.
    QByteArray echanger(const QByteArray& code, int longueur);

    // Parsing of what the reader sends.
    static QByteArray trame(const QByteArray& texte);
    // Two control bytes (DLE ACK, DLE ENQ, ...).
    static QByteArray paire(char premier, char second);
    static char octetControle(const QByteArray& texte);
    static Accuse accuse(const QByteArray& recu);
    static bool positive(const QByteArray& reponse);
    static bool carteInseree(const QByteArray& reponseEtat);
    // The card number of a read answer; empty unless it is positive and
    // holds all six digits.
    static QString numeroCarte(const QByteArray& reponseLecture);

private:
    void initialiser();
    bool carteEnPlace();
    void retraitCarte(const QString& numero, bool lu);
    void pause(int ms);
    // Notes whether the reader answered an exchange at all.
    void noterSilence(bool silence);

    Station& m_station;
    PortSerieLecteur m_port;
    bool m_initialise = false;
    bool m_silencieux = false;
    // It answered again after a silence: initialised again at the next poll.
    bool m_revenu = false;
};
