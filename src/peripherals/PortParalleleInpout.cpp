/*
 * Loads the port library from the station folder and resolves Out32 at construction. If either
 * step fails, the error is logged once and m_Out32 stays null, so writes are dropped.
 */
#include "peripherals/PortParalleleInpout.h"

#include "core/Station.h"

PortParalleleInpout::PortParalleleInpout(const Station& station)
    : m_bibliotheque(station.dossier(), QLatin1String(NomFichier), INPOUT_ABI_VERSION)
{
    if (!m_bibliotheque.charger() || !m_bibliotheque.resoudre("Out32", m_Out32))
        station.journal().EcrireErreur(QStringLiteral("AfficheurLCD"), m_bibliotheque.erreur());
}

void PortParalleleInpout::Out32(uint16_t port, uint8_t valeur)
{
    if (m_Out32)
        m_Out32(static_cast<int16_t>(port), valeur);
}
