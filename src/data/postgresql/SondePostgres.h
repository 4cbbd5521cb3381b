#pragma once

#include "data/Dialecte.h"

#include <atomic>

// A probe of a PostgreSQL server that no freeze can hold: log-in and
// SELECT 1 through libpq's asynchronous calls, each wait on the socket
// bounded by one deadline and cut short by a stop. A server process that is
// stopped still has its kernel accept the connection and acknowledge every
// byte, so only such a deadline notices it.
namespace SondePostgres {

bool sonder(const Dialecte::Serveur& serveur, qint64 delaiMs, const std::atomic_bool& arret);

} // namespace SondePostgres
