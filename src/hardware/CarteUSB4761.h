#pragma once

// The USB-4761 digital I/O module of the locker column: output bit n of
// port 0 holds the lock of locker n + 1.
class CarteUSB4761
{
public:
    virtual ~CarteUSB4761() = default;

    // 0 when the module is open and ready, 1 otherwise.
    virtual int InitUSB_4761() = 0;
    // Value 0 switches the output on (the locker opens), any other value
    // switches it off; the other outputs keep their state. 0 when written,
    // otherwise the driver's code (-1 when the module is not ready).
    virtual int WriteSortieUSB4761(int bit, int valeur) = 0;
    // Every output off: every locker locked, as at rest. 0 when written.
    // Start-up calls it: a locker a crash left unlocked must not stay so.
    virtual int mettreAuRepos() = 0;
    // Releases the module.
    virtual void FermerUSB4761() = 0;
};
