#pragma once

#include <QByteArray>
#include <QString>

class JetonArret;

// The station's file and document transfers through libcurl: an FTP upload
// in passive mode that leaves the bytes unchanged, and an HTTP POST with a
// basic login. Both block the calling thread for at most their time-outs and
// never raise: failures come back as false with a readable text.
//
// Callable from any thread (each call has its own handles). Given a stop
// token, a transfer gives up within about a tenth of a second once the token
// is set, whatever the peer does; the text then says so and the caller tells
// a stop from a failure by its token. Only the protocols the station uses
// are accepted (ftp and ftps for uploads, http and https for posts, the
// same for redirections): an address such as file://… is refused.
namespace ClientCurl {

// Largest HTTP answer body kept; a longer one ends the exchange as a failure.
constexpr qint64 TailleMaxReponse = 1024 * 1024;

// libcurl's process-wide set-up, once, before any thread transfers; the
// transfers call it too in case the program did not.
void initialiser();

struct DepotFtp
{
    // "host", "host:port" or a full "ftp://host[:port]" address.
    QString serveur;
    QString utilisateur;
    QString motDePasse;
    QString fichierLocal;
    QString nomDistant;
    // When set, the file is renamed to this once complete (RNFR/RNTO after
    // the upload): the final name never shows a partial file.
    QString renommerEn;
    // Longest silence of the server before the transfer is given up.
    int delaiSecondes = 30;
    // When set, the station's stop ends the transfer.
    const JetonArret* arret = nullptr;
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
    qint64 tailleMaxReponse = TailleMaxReponse;
    const JetonArret* arret = nullptr;
};

struct ReponseHttp
{
    long statut = 0;
    QByteArray corps;
};

// True when the server answered (whatever its status); false on a transport
// failure, a time-out, an answer over its size limit or a stop, with
// `erreur` set.
bool posterHttp(const EnvoiHttp& envoi, ReponseHttp& reponse, QString& erreur);

} // namespace ClientCurl
