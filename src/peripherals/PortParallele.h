#pragma once

#include <cstdint>

// Output to an I/O port of the PC's parallel port by address (888 data
// register, 890 control register).
class PortParallele
{
public:
    virtual ~PortParallele() = default;
    virtual void Out32(uint16_t port, uint8_t valeur) = 0;
};
