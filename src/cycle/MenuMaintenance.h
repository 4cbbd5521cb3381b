#pragma once

// The keypad maintenance menu, opened by a maintenance badge or code.
class MenuMaintenance
{
public:
    virtual ~MenuMaintenance() = default;
    virtual void OuvrirMenuMaintenance() = 0;
};
