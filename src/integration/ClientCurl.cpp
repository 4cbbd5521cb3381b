/*
 * Carries out FTP uploads and HTTP posts, each on its own libcurl easy handle. A call sets the
 * shared options through preparer, adds its own, then hands the handle to executer, which drives
 * it through a private multi handle so that the stop token is checked every PasArretMs. A failure
 * code becomes text through texteEchec, which reports a stop ahead of any libcurl code. Handles
 * and the local file are released by unique_ptr deleters on every return.
 */
#include "integration/ClientCurl.h"

#include "core/JetonArret.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// How often a transfer looks at its stop token when the peer is silent.
constexpr long PasArretMs = 100;

// Comma-separated scheme lists in the form CURLOPT_PROTOCOLS_STR takes; preparer applies each to
// first requests and to redirections alike.
const char* const ProtocolesFtp = "ftp,ftps";
const char* const ProtocolesHttp = "http,https";

struct LibereCurl
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, LibereCurl>;

struct LibereMulti
{
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

struct FermeFichier
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct LibereListe
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Where an answer body goes, with its limit.
struct Reception
{
    // Points at the caller's answer body; limite is the size the body may reach.
    QByteArray* corps = nullptr;
    qint64 limite = 0;
    // Set by recevoir so that posterHttp can tell an overflow from other write errors.
    bool depassee = false;
};

// Write callback: appends the chunk of taille × nombre bytes unless that takes the body past the
// limit. With a 1048576 limit and 1048000 bytes held, a 1000-byte chunk would make 1049000 and is
// refused.
size_t recevoir(char* donnees, size_t taille, size_t nombre, void* cible)
{
    auto* reception = static_cast<Reception*>(cible);
    const qint64 n = static_cast<qint64>(taille * nombre);
    if (reception->corps->size() + n > reception->limite) {
        reception->depassee = true;
        return 0; // libcurl ends the transfer with a write error
    }
    reception->corps->append(donnees, n);
    return taille * nombre;
}

// A nonzero return makes libcurl abort the transfer; with no token this never happens.
int surProgression(void* jeton, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* arret = static_cast<const JetonArret*>(jeton);
    return arret && arret->demande() ? 1 : 0;
}

// libcurl's generic text for the code, followed by the error buffer's detail when that is not
// blank.
QString texteErreur(CURLcode code, const char* tampon)
{
    const QString detail = QString::fromLocal8Bit(tampon).trimmed();
    const QString texte = QString::fromLatin1(curl_easy_strerror(code));
    return detail.isEmpty() ? texte : texte + QStringLiteral(": ") + detail;
}

QByteArray urlFtp(const QString& serveur, const QString& nomDistant)
{
    QString base = serveur.trimmed();
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("ftp://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.toUtf8() + '/' + QUrl::toPercentEncoding(nomDistant);
}

// What every transfer shares: the protocols allowed, no signals (worker
// threads), the error text and the stop token.
void preparer(CURL* c, const char* protocoles, char* tampon, const JetonArret* arret)
{
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocoles);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocoles);
    // Keeps libcurl from using signals for its time-outs, so that a transfer can run on any
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // tampon must stay valid for the whole transfer; both callers keep it on their stack until
    // executer has returned.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon);
    // Progress calls are off by default; turning them on is what makes surProgression run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, surProgression);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, arret);
}

// Runs one transfer to its end. It goes through a multi handle so that the
// thread wakes at least every PasArretMs: libcurl calls the progress
// function only about once a second while a peer is silent, the loop looks
// at the token itself in between.
CURLcode executer(CURL* c, const JetonArret* arret)
{
    std::unique_ptr<CURLM, LibereMulti> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    // Starts as an abort, so a token that is already set returns CURLE_ABORTED_BY_CALLBACK before
    // anything is sent.
    CURLcode resultat = CURLE_ABORTED_BY_CALLBACK;
    while (!(arret && arret->demande())) {
        int actifs = 0;
        if (curl_multi_perform(multi.get(), &actifs) != CURLM_OK) {
            resultat = CURLE_RECV_ERROR;
            break;
        }
        // Once nothing is running, the done message carries the easy handle's own result; no
        // message at all counts as a receive error.
        if (actifs == 0) {
            int restants = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &restants);
            resultat = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        // Waits for socket activity for at most PasArretMs, so the token is checked again within
        // about 100 ms.
        curl_multi_poll(multi.get(), nullptr, 0, PasArretMs, nullptr);
    }
    // The easy handle leaves the multi handle before that is cleaned up at return, so the caller
    // can still query and free it.
    curl_multi_remove_handle(multi.get(), c);
    return resultat;
}

QString texteEchec(CURLcode code, const char* tampon, const JetonArret* arret)
{
    // The token is checked first, so a stop that libcurl reported as any error code is still named
    // as a stop.
    if (arret && arret->demande())
        return QStringLiteral("transfert interrompu: la station s'arrête");
    return texteErreur(code, tampon);
}

} // namespace

namespace ClientCurl {

void initialiser()
{
    static std::once_flag fait;
    // call_once runs the global set-up a single time even when first calls race on several
    // threads.
    std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool deposerFtp(const DepotFtp& depot, QString& erreur)
{
    initialiser();
    // Opened before the handle; libcurl's default read function draws the upload from this stream.
    std::unique_ptr<std::FILE, FermeFichier> fichier(std::fopen(QFile::encodeName(depot.fichierLocal).constData(), "rb"));
    if (!fichier) {
        erreur = QStringLiteral("fichier illisible: ") + depot.fichierLocal;
        return false;
    }
    Curl curl(curl_easy_init());
    if (!curl) {
        erreur = QStringLiteral("libcurl indisponible");
        return false;
    }
    const QByteArray url = urlFtp(depot.serveur, depot.nomDistant);
    const QByteArray utilisateur = depot.utilisateur.toUtf8();
    const QByteArray motDePasse = depot.motDePasse.toUtf8();
    char tampon[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    preparer(c, ProtocolesFtp, tampon, depot.arret);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, utilisateur.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, motDePasse.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, fichier.get());
    // The announced size is taken from the path, apart from the open stream.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(QFile(depot.fichierLocal).size()));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L); // binary: the file's bytes unchanged
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(depot.delaiSecondes));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(depot.delaiSecondes));
    // At less than 1 byte per second for delaiSecondes the transfer is aborted, which bounds a
    // silent server once connected.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(depot.delaiSecondes));
    // POSTQUOTE commands run only after a successful upload, so the rename never exposes a partial
    // file. The list must live until executer returns and is freed just after; freeing a null list
    // does nothing.
    struct curl_slist* apres = nullptr;
    if (!depot.renommerEn.isEmpty()) {
        apres = curl_slist_append(apres, ("RNFR " + depot.nomDistant.toUtf8()).constData());
        apres = curl_slist_append(apres, ("RNTO " + depot.renommerEn.toUtf8()).constData());
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, apres);
    }
    const CURLcode code = executer(c, depot.arret);
    curl_slist_free_all(apres);
    if (code != CURLE_OK) {
        erreur = texteEchec(code, tampon, depot.arret);
        return false;
    }
    return true;
}

bool posterHttp(const EnvoiHttp& envoi, ReponseHttp& reponse, QString& erreur)
{
    initialiser();
    Curl curl(curl_easy_init());
    if (!curl) {
        erreur = QStringLiteral("libcurl indisponible");
        return false;
    }
    const QByteArray url = envoi.url.toUtf8();
    const QByteArray utilisateur = envoi.utilisateur.toUtf8();
    const QByteArray motDePasse = envoi.motDePasse.toUtf8();
    curl_slist* liste = nullptr;
    if (!envoi.typeContenu.isEmpty())
        liste = curl_slist_append(liste, ("Content-Type: " + envoi.typeContenu).constData());
    // No "Expect: 100-continue" round trip before the body.
    liste = curl_slist_append(liste, "Expect:");
    // Owns the header list, so it is freed on every return, after the transfer that reads it.
    const std::unique_ptr<curl_slist, LibereListe> entetes(liste);
    Reception reception { &reponse.corps, envoi.tailleMaxReponse, false };
    char tampon[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    preparer(c, ProtocolesHttp, tampon, envoi.arret);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, utilisateur.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, motDePasse.constData());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, envoi.corps.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envoi.corps.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reception);
    // libcurl refuses an answer whose announced size is over the limit, while recevoir stops one
    // that grows past it without announcing.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(envoi.tailleMaxReponse));
    // Unlike the FTP time-outs, this one bounds the whole exchange.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(envoi.delaiSecondes));
    const CURLcode code = executer(c, envoi.arret);
    // Tested before the code, because an overflow stopped in recevoir otherwise shows only as a
    // write error.
    if (reception.depassee || code == CURLE_FILESIZE_EXCEEDED) {
        erreur = QStringLiteral("réponse de plus de %1 octets refusée").arg(envoi.tailleMaxReponse);
        return false;
    }
    if (code != CURLE_OK) {
        erreur = texteEchec(code, tampon, envoi.arret);
        return false;
    }
    // Read only once the exchange has ended well; a 4xx or 5xx status still returns true.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.statut);
    return true;
}

} // namespace ClientCurl
