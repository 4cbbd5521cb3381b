/*
 * Wraps the card's platform library, loaded lazily from the station folder. The first call of any
 * PciIB40_ method loads it and resolves the five entry points. From then on every call goes
 * through the stored pointers, or answers ErreurBibliotheque when loading failed.
 */
#include "tools/CarteArcPci.h"

#include "core/Station.h"

namespace {

const QString Contexte = QStringLiteral("PciIB40_Init");

} // namespace

CarteArcPci::CarteArcPci(const Station& station)
    : m_journal(station.journal())
    , m_bibliotheque(station.dossier(), QLatin1String(NomFichier), ARCPCI_ABI_VERSION)
{
}

// Tried once: a missing library is logged once, not at every poll.
bool CarteArcPci::charger()
{
    // Later calls repeat the first outcome without touching the library or the log again.
    if (m_essaye)
        return m_charge;
    m_essaye = true;
    // Stops at the first symbol that cannot be resolved; the pointers set so far go unused because
    // m_charge stays false.
    const bool complet = m_bibliotheque.charger()
        && m_bibliotheque.resoudre("PciIB40_Init", m_init)
        && m_bibliotheque.resoudre("PciIB40_DigGroupWrite", m_groupe)
        && m_bibliotheque.resoudre("PciIB40_OutputsEnable", m_activer)
        && m_bibliotheque.resoudre("PciIB40_DigBitWrite", m_ecrire)
        && m_bibliotheque.resoudre("PciIB40_DigBitRead", m_lire);
    if (!complet) {
        m_journal.EcrireErreur(Contexte, m_bibliotheque.erreur());
        return false;
    }
    m_charge = true;
    return true;
}

int32_t CarteArcPci::PciIB40_Init(int32_t carte)
{
    return charger() ? m_init(carte) : ErreurBibliotheque;
}

int32_t CarteArcPci::PciIB40_DigGroupWrite(int32_t carte, int32_t groupe, int32_t valeur)
{
    return charger() ? m_groupe(carte, groupe, valeur) : ErreurBibliotheque;
}

int32_t CarteArcPci::PciIB40_OutputsEnable(int32_t carte, int32_t activer)
{
    return charger() ? m_activer(carte, activer) : ErreurBibliotheque;
}

int32_t CarteArcPci::PciIB40_DigBitWrite(int32_t carte, int32_t ligne, int32_t valeur)
{
    return charger() ? m_ecrire(carte, ligne, valeur) : ErreurBibliotheque;
}

int32_t CarteArcPci::PciIB40_DigBitRead(int32_t carte, int32_t ligne, int32_t& valeur)
{
    if (!charger())
        return ErreurBibliotheque;
    // The read lands in a local first, so the caller's value changes only on Succes.
    int32_t lue = 0;
    const int32_t resultat = m_lire(carte, ligne, &lue);
    if (resultat == Succes)
        valeur = lue;
    return resultat;
}
