#pragma once

// The maintenance window of a touch-screen station, shown modally in place
// of the keypad maintenance menu.
class EcranMaintenance
{
public:
    virtual ~EcranMaintenance() = default;

    // Returns once the window is closed.
    virtual void ouvrirMaintenance() = 0;
};
