#pragma once

#include <QByteArray>
#include <QString>

// The station's file and document transfers through libcurl: an FTP upload
// in passive mode that leaves the bytes unchanged, and an HTTP POST with a
// basic login. Both block for at most their time-outs and never raise:
// failures come back as false with a readable text.
namespace ClientCurl {

struct DepotFtp
{
    // "host", "host:port" or a full "ftp://host[:port]" address.
    QString serveur;
    QString utilisateur;
    QString motDePasse;
    QString fichierLocal;
    QString nomDistant;
    // Longest silence of the server before the transfer is given up.
    int delaiSecondes = 30;
};

bool deposerFtp(const DepotFtp& depot, QString& erreur);

struct EnvoiHttp
{
    QString url;
    QString utilisateur;
    QString motDePasse;
    QByteArray corps;
    QByteArray typeContenu;
    // The whole exchange, connection included.
    int delaiSecondes = 15;
};

struct ReponseHttp
{
    long statut = 0;
    QByteArray corps;
};

// True when the server answered (whatever its status); false on a transport
// failure or a time-out, with `erreur` set.
bool posterHttp(const EnvoiHttp& envoi, ReponseHttp& reponse, QString& erreur);

} // namespace ClientCurl
