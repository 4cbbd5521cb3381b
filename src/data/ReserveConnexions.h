#pragma once

#include "data/CacheRequetes.h"

#include <vector>
#include <QString>

#include <memory>

// The connections of a Base's other connections (Base::nouvelleConnexion)
// once their user is done: the next user takes one already open, with its
// prepared statements, instead of logging in again (on a server, a new
// session costs a connection, an authentication and cold caches). Shared
// by the Base that made it and every connection it lent; once that Base is
// gone, what comes back is closed.
class ReserveConnexions
{
public:
    // Open connections kept waiting; more are closed.
    static constexpr int Capacite = 4;

    struct Connexion
    {
        QString nom;
        std::unique_ptr<CacheRequetes> requetes;
    };

    ReserveConnexions() = default;
    ~ReserveConnexions();
    ReserveConnexions(const ReserveConnexions&) = delete;
    ReserveConnexions& operator=(const ReserveConnexions&) = delete;

    // A waiting connection, or one with an empty name when none waits.
    Connexion prendre();
    void rendre(Connexion connexion);
    // Closes the waiting connections; those given back later are closed at once.
    void fermer();

    // Closes a connection and forgets it, its statements first.
    static void fermer(Connexion& connexion);

private:
    std::vector<Connexion> m_attente;
    bool m_fermee = false;
};
