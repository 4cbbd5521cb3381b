/*
 * Turns display steps into port writes. InitialiserLCD and the two step builders only describe
 * steps, and executer writes one step at once. Each command or character goes out as two half
 * bytes, each strobed with the enable bit, followed by a short sleep. The millisecond pauses each
 * step carries are left to the caller.
 */
#include "peripherals/AfficheurLCD.h"

#include "core/Horloge.h"
#include "peripherals/PortParallele.h"

#include <cerrno>

#include <sys/prctl.h>
#include <time.h>

namespace {

constexpr uint8_t Validation = 0x02;
constexpr uint8_t SelectionCommande = 0;
constexpr uint8_t SelectionDonnee = 1;

// The default timer slack (50 us) would stretch every microsecond sleep to
// several times its length; it is narrowed for the strobe and put back.
class MargeFine
{
public:
    MargeFine()
        : m_precedente(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    }
    ~MargeFine()
    {
        // prctl returns -1 on failure, so the slack is restored only when a real value was read.
        if (m_precedente > 0)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_precedente), 0, 0, 0);
    }
    MargeFine(const MargeFine&) = delete;
    MargeFine& operator=(const MargeFine&) = delete;

private:
    int m_precedente;
};

void pauseMicrosecondes(long microsecondes)
{
    timespec reste { 0, microsecondes * 1000 };
    // Restarting with the remaining time keeps a signal from shortening the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &reste, &reste) == EINTR) {
    }
}

} // namespace

AfficheurLCD::AfficheurLCD(PortParallele& port, Horloge& horloge)
    : m_port(port)
    , m_horloge(horloge)
{
}

QList<AfficheurLCD::Pas> AfficheurLCD::InitialiserLCD()
{
    return { { Pas::Reinitialisation, 0, AttenteReinitialisationMs }, CommandeLCD(40), CommandeLCD(12), CommandeLCD(6),
        CommandeLCD(1) };
}

AfficheurLCD::Pas AfficheurLCD::CommandeLCD(uint8_t valeur)
{
    return { Pas::Commande, valeur, AttenteCommandeMs };
}

AfficheurLCD::Pas AfficheurLCD::DonneeLCD(uint8_t valeur)
{
    return { Pas::Donnee, valeur, 0 };
}

void AfficheurLCD::executer(const Pas& pas)
{
    switch (pas.genre) {
    case Pas::Reinitialisation:
        m_port.Out32(Port, 0);
        return;
    case Pas::Commande:
        envoyer(pas.valeur, SelectionCommande);
        return;
    case Pas::Donnee:
        envoyer(pas.valeur, SelectionDonnee);
        return;
    }
}

void AfficheurLCD::envoyer(uint8_t valeur, uint8_t selection)
{
    // Bits 7-4 carry the half byte and bit 0 the selection. For example, 0x41 sent as data gives
    // 0x41, then 0x11.
    const uint8_t haut = static_cast<uint8_t>((valeur & 0xF0) | selection);
    m_port.Out32(Port, haut);
    ImpulsionLCD(haut);
    const uint8_t bas = static_cast<uint8_t>(((valeur & 0x0F) << 4) | selection);
    m_port.Out32(Port, bas);
    ImpulsionLCD(bas);
    // The narrowed slack lasts only for this sleep.
    const MargeFine marge;
    pauseMicrosecondes(ExecutionUs);
}

void AfficheurLCD::ImpulsionLCD(uint8_t octet)
{
    // For example, 0x41 goes out as 0x43, then 0x41.
    m_port.Out32(Port, static_cast<uint8_t>(octet | Validation));
    m_port.Out32(Port, static_cast<uint8_t>(octet & ~Validation));
}
