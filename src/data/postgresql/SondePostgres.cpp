/*
 * Probes a PostgreSQL server without ever blocking for long. sonder builds libpq keyword and value
 * arrays from the server's host, base, user, password, port and semicolon-separated options, then
 * starts a non-blocking connection. connecter drives PQconnectPoll to the end of the log-in, and
 * selectionner sends SELECT 1 and drains its results. Both share one deadline, computed before the
 * connection starts, and every wait goes through attendrePrise, which polls the socket in slices
 * so that the stop flag is read between them. The unique_ptr deleter closes the connection on
 * every return path.
 */
#include "data/postgresql/SondePostgres.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Chrono = std::chrono::steady_clock;

// A stop is noticed within this.
constexpr qint64 TrancheMs = 100;

// Deleter for the unique_ptr in sonder, so PQfinish runs on each exit, whether the probe succeeded
// or not.
struct FermeConnexion
{
    void operator()(PGconn* connexion) const { PQfinish(connexion); }
};

// Waits until the socket is ready; false once the deadline passed or a stop came.
bool attendrePrise(PGconn* connexion, bool ecriture, Chrono::time_point echeance, const std::atomic_bool& arret)
{
    // PQsocket gives -1 when there is no socket; the loop then returns false before any poll.
    pollfd attente { PQsocket(connexion), static_cast<short>(ecriture ? POLLOUT : POLLIN), 0 };
    while (!arret.load()) {
        const qint64 resteMs = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - Chrono::now()).count();
        if (resteMs <= 0 || attente.fd < 0)
            return false;
        // Each poll waits for the time left, capped at TrancheMs. With 350 ms left it waits 100,
        // 100, 100 and then 50 ms, reading the stop flag between waits. A signal (EINTR) only
        // restarts the loop.
        const int pret = ::poll(&attente, 1, static_cast<int>(std::min(resteMs, TrancheMs)));
        if (pret > 0)
            return true;
        if (pret < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool connecter(PGconn* connexion, Chrono::time_point echeance, const std::atomic_bool& arret)
{
    // Starts as WRITING, the state libpq expects after PQconnectStartParams, so the first wait is
    // for the socket to become writable.
    PostgresPollingStatusType etat = PGRES_POLLING_WRITING;
    while (etat != PGRES_POLLING_OK) {
        if (etat == PGRES_POLLING_FAILED || !attendrePrise(connexion, etat == PGRES_POLLING_WRITING, echeance, arret))
            return false;
        etat = PQconnectPoll(connexion);
    }
    return true;
}

bool selectionner(PGconn* connexion, Chrono::time_point echeance, const std::atomic_bool& arret)
{
    if (!PQsendQuery(connexion, "SELECT 1"))
        return false;
    bool reponse = false;
    for (;;) {
        // PQisBusy stays true until a whole result has arrived; PQconsumeInput reads what the
        // socket holds after each wait.
        while (PQisBusy(connexion)) {
            if (!attendrePrise(connexion, false, echeance, arret) || !PQconsumeInput(connexion))
                return false;
        }
        // Results are read until PQgetResult gives null. The answer is the status of the last
        // result, so a failure followed by nothing yields false.
        PGresult* resultat = PQgetResult(connexion);
        if (!resultat)
            return reponse;
        reponse = PQresultStatus(resultat) == PGRES_TUPLES_OK;
        PQclear(resultat);
    }
}

} // namespace

namespace SondePostgres {

bool sonder(const Dialecte::Serveur& serveur, qint64 delaiMs, const std::atomic_bool& arret)
{
    std::vector<QByteArray> cles { "host", "dbname", "user", "password" };
    std::vector<QByteArray> valeurs { serveur.hote.toUtf8(), serveur.nomBase.toUtf8(), serveur.utilisateur.toUtf8(),
        serveur.motDePasse.toUtf8() };
    if (serveur.port > 0) {
        cles.emplace_back("port");
        valeurs.push_back(QByteArray::number(serveur.port));
    }
    for (const QString& option : serveur.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype egal = option.indexOf(QLatin1Char('='));
        // An option with no '=' or with an empty name (egal -1 or 0) is skipped. 'sslmode =
        // require' gives the key sslmode and the value require after trimming.
        if (egal <= 0)
            continue;
        cles.push_back(option.left(egal).trimmed().toUtf8());
        valeurs.push_back(option.mid(egal + 1).trimmed().toUtf8());
    }
    std::vector<const char*> motsCles;
    std::vector<const char*> textes;
    for (size_t i = 0; i < cles.size(); ++i) {
        motsCles.push_back(cles[i].constData());
        textes.push_back(valeurs[i].constData());
    }
    // libpq reads both arrays up to the null keyword.
    motsCles.push_back(nullptr);
    textes.push_back(nullptr);

    const Chrono::time_point echeance = Chrono::now() + std::chrono::milliseconds(delaiMs);
    // The last argument 0 keeps dbname from being read as a connection string.
    const std::unique_ptr<PGconn, FermeConnexion> connexion(PQconnectStartParams(motsCles.data(), textes.data(), 0));
    // A null result means libpq could not allocate. CONNECTION_BAD means it rejected the
    // parameters before any network wait.
    if (!connexion || PQstatus(connexion.get()) == CONNECTION_BAD)
        return false;
    return connecter(connexion.get(), echeance, arret) && selectionner(connexion.get(), echeance, arret);
}

} // namespace SondePostgres
