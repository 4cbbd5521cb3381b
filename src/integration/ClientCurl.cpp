#include "integration/ClientCurl.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

struct LibereCurl
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, LibereCurl>;

struct FermeFichier
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

size_t ajouter(char* donnees, size_t taille, size_t nombre, void* cible)
{
    static_cast<QByteArray*>(cible)->append(donnees, static_cast<qsizetype>(taille * nombre));
    return taille * nombre;
}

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

} // namespace

namespace ClientCurl {

bool deposerFtp(const DepotFtp& depot, QString& erreur)
{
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
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, utilisateur.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, motDePasse.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, fichier.get());
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(QFile(depot.fichierLocal).size()));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L); // binary: the file's bytes unchanged
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(depot.delaiSecondes));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(depot.delaiSecondes));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(depot.delaiSecondes));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        erreur = texteErreur(code, tampon);
        return false;
    }
    return true;
}

bool posterHttp(const EnvoiHttp& envoi, ReponseHttp& reponse, QString& erreur)
{
    Curl curl(curl_easy_init());
    if (!curl) {
        erreur = QStringLiteral("libcurl indisponible");
        return false;
    }
    const QByteArray url = envoi.url.toUtf8();
    const QByteArray utilisateur = envoi.utilisateur.toUtf8();
    const QByteArray motDePasse = envoi.motDePasse.toUtf8();
    struct curl_slist* entetes = nullptr;
    if (!envoi.typeContenu.isEmpty())
        entetes = curl_slist_append(entetes, ("Content-Type: " + envoi.typeContenu).constData());
    // No "Expect: 100-continue" round trip before the body.
    entetes = curl_slist_append(entetes, "Expect:");
    char tampon[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, utilisateur.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, motDePasse.constData());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, envoi.corps.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envoi.corps.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ajouter);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reponse.corps);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(envoi.delaiSecondes));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon);
    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(entetes);
    if (code != CURLE_OK) {
        erreur = texteErreur(code, tampon);
        return false;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.statut);
    return true;
}

} // namespace ClientCurl
