#pragma once

#include <QString>

// Where a database server is and the account the station logs in with.
// `hote` is a host name, an address, or a folder holding the server's Unix socket.
struct ServeurBase
{
    QString hote;
    int port = 0;
    QString base;
    QString utilisateur;
    QString motDePasse;
};
