/*
 * Maps serial port numbers to device paths read from the station's ini file, and probes a port by
 * opening and closing it at once. The badge reader search walks numbers upward from
 * PremierPortEssaye, skipping the modem's port, and the static entry point puts the first port
 * that opens into the station's parameters for this run.
 */
#include "peripherals/PortsSerie.h"

#include "core/FnVeradav.h"
#include "core/Station.h"

#include <QSerialPort>

PortsSerie::PortsSerie(const Station& station)
    : PortsSerie(station.cheminIni(), &station.journal())
{
}

PortsSerie::PortsSerie(const QString& cheminIni, const JournalErreurs* journal)
    : m_cheminIni(cheminIni)
    , m_journal(journal)
{
}

QString PortsSerie::peripherique(int numero) const
{
    // Fallback when the ini has no key: port 3 gives /dev/ttyS2.
    const QString parDefaut = QStringLiteral("/dev/ttyS%1").arg(numero - 1);
    const QString configure = FnVeradav::LireIniString(m_cheminIni, QStringLiteral("PortCom"),
        QStringLiteral("COM%1").arg(numero), QString(), m_journal);
    // An empty configured value counts as no key.
    return configure.isEmpty() ? parDefaut : configure;
}

bool PortsSerie::peutOuvrir(int numero) const
{
    // Numbers below 1 are refused without reading the ini or touching a device.
    if (numero < 1)
        return false;
    QSerialPort port;
    port.setPortName(peripherique(numero));
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

int PortsSerie::chercherPortLecteurBadge(int portModem) const
{
    int numero = PremierPortEssaye;
    for (int essai = 0; essai < EssaisMax; ++essai, ++numero) {
        // Skipping the modem's port does not use up a try: with portModem 2, the 30 tries cover
        // ports 3 to 32.
        if (numero == portModem)
            ++numero;
        if (peutOuvrir(numero))
            return numero;
    }
    return 0;
}

void PortsSerie::RechercherPortLecteurBadge(Station& station)
{
    Parametres& parametres = station.parametres;
    // A reader set on port 1 is kept as it is and no search runs.
    if (parametres.PortLecteurBadge == 1)
        return;
    const int trouve = PortsSerie(station).chercherPortLecteurBadge(parametres.PortModem);
    if (trouve == 0) {
        station.journal().EcrireErreur(QStringLiteral("RechercherPortLecteurBadge"),
            QStringLiteral("Aucun port série ne s'ouvre, le lecteur reste sur le port %1")
                .arg(parametres.PortLecteurBadge));
        return;
    }
    // Only the in-memory parameters change.
    parametres.PortLecteurBadge = trouve;
}
