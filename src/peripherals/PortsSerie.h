#pragma once

#include <QString>

class JournalErreurs;
class Station;

// Serial port numbers of automat.ini and the devices behind them. Section
// PortCom, key "COM" + number, holds the device path (COM1=/dev/ttyUSB0);
// without the key, port n is /dev/ttyS + (n - 1), the first serial port of
// the PC being COM1.
class PortsSerie
{
public:
    static constexpr int EssaisMax = 30;
    static constexpr int PremierPortEssaye = 2;

    explicit PortsSerie(const Station& station);
    PortsSerie(const QString& cheminIni, const JournalErreurs* journal);

    QString peripherique(int numero) const;
    // True when the port opens (it is closed again at once).
    bool peutOuvrir(int numero) const;

    // The badge reader's port search: ports 2, 3, ... at most 30 tries, the
    // modem's port skipped; the first port that opens, 0 when none does.
    int chercherPortLecteurBadge(int portModem) const;

    // The first activation's rule: unless PortLecteurBadge is 1, the port
    // found replaces it for this run (automat.ini is not changed). When no
    // port opens the setting stays and the failure is logged.
    static void RechercherPortLecteurBadge(Station& station);

private:
    QString m_cheminIni;
    const JournalErreurs* m_journal;
};
