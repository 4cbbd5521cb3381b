#pragma once

#include "data/ChienDeGarde.h"

#include <atomic>

// The state of the link to one database server, shared by a connection,
// the connections it lends and the server watch. Once a call to the server
// passed its deadline, or the watch found it silent, the link is cut: calls
// in flight are cut too, and new ones fail at once instead of each waiting
// for its own deadline, until a connection to the server opens again.
class LienServeur
{
public:
    bool estCoupe() const { return m_coupe; }

    void couper()
    {
        m_coupe = true;
        ChienDeGarde::instance().couper(this);
    }

    void retablir() { m_coupe = false; }

private:
    std::atomic<bool> m_coupe { false };
};
