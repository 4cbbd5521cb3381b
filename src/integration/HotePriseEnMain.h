#pragma once

#include <QString>

// The remote-control host that lets a technician take over the cabinet's PC.
class HotePriseEnMain
{
public:
    virtual ~HotePriseEnMain() = default;

    // True when a host already runs.
    virtual bool estActif() const = 0;
    // Starts the host described by the host file; false when it did not start.
    virtual bool Launch(const QString& fichierHote) = 0;
};
