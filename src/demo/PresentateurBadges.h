#pragma once

#include "simulation/TerminalSimule.h"

// The far end of the demo's badge reader: a pseudo-terminal whose slave
// side the station opens as its serial port (COM1 of the demo folder), and
// whose master side receives the frames of the badges shown on the
// simulator panel, as a serial reader would send them.
class PresentateurBadges : public TerminalSimule
{
    Q_OBJECT

public:
    using TerminalSimule::TerminalSimule;

    // Sends a badge's frame followed by CR LF; false when it could not be written.
    bool presenter(const QString& trame);

protected:
    // The station only reads from a badge reader.
    void recevoir(const QByteArray&) override {}
};
