#pragma once

#include "peripherals/PortSerieLecteur.h"
#include "peripherals/SourceTrames.h"

#include <QObject>

class FormatBadge;
class Station;

// The serial badge reader (reader kinds 1 and 3) on the port
// PortLecteurBadge, 9600 bauds, 8 bits, no parity, 1 stop bit. A frame may
// arrive in pieces: the read waits a little for the characters the badge
// format expects. The port is reopened every 3 000 reads (once nothing
// waits on it: closing a port drops what it holds), and again after it
// vanished (a USB reader pulled out). The port is opened before the idle
// screen is first shown, and the end of a tick drains only after a frame
// was read: opening drops what was waiting, and a drain after an empty read
// would drop a frame that came in meanwhile.
class LecteurSerieBadge : public QObject, public SourceTrames
{
    Q_OBJECT

public:
    static constexpr int TicsAvantReouverture = 3000;
    static constexpr int AttentePremiereLectureMs = 500;
    static constexpr int AttenteSuiteMs = 1000;
    static constexpr int VidangeMaxMs = 2000;
    static constexpr int DelaiNouvelEssaiMs = PortSerieLecteur::DelaiNouvelEssaiMs;

    LecteurSerieBadge(Station& station, const FormatBadge& format, QObject* parent = nullptr);

    QString lireTrame() override;
    // Empties what is still coming after a frame (its rest, a repeated frame).
    void finDeTic() override;
    void preparer() override { OuvrirComLecteurCarte(); }
    void fermer() override { FermerComLecteurCarte(); }

    bool OuvrirComLecteurCarte();
    void FermerComLecteurCarte();
    bool estOuvert() const { return m_port.estOuvert(); }

private:
    Station& m_station;
    const FormatBadge& m_format;
    PortSerieLecteur m_port;
    int m_compteurPort = 0;
    bool m_trameLue = false;
};
