#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/PageGestion.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponse>

#include <memory>
#include <vector>

class QHostAddress;
class QSslConfiguration;
class QSslSocket;

// The back office's HTTPS server. Every request goes through the same
// gate: session from the cookie, CSRF token and role checked on every form,
// then the page; every answer gets the security headers (CSP forbidding
// outside scripts, no framing, no sniffing, HSTS, no caching).
class ServeurGestion : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // The most a client may send for one request (headers and body): the
    // HTTP module keeps a whole request in memory and has no bound of its
    // own. An upload (workbook, picture) fits well within it.
    static constexpr qint64 TailleMaxRequete = 16 * 1024 * 1024;

    explicit ServeurGestion(ContexteGestion& contexte, QObject* parent = nullptr);
    ~ServeurGestion() override;

    void ajouterPage(std::unique_ptr<PageGestion> page);
    // Listens for TLS connections only; the port, 0 when it cannot listen.
    quint16 ecouter(const QHostAddress& adresse, quint16 port, const QSslConfiguration& configuration);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    // Counts what a connection sends between two answers; past
    // TailleMaxRequete it answers 413, drops the rest and closes.
    void bornerTaille(QSslSocket* socket);
    QHttpServerResponse traiter(const RequeteGestion& requete);
    // Checks the log-in form; on success the session is replaced and `jeton` names the new one.
    QHttpServerResponse connexion(const RequeteGestion& requete, Sessions::Session& session, QByteArray& jeton);
    QHttpServerResponse formulaireConnexion(const Sessions::Session& session, const QString& erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse fichierStatique(const QString& chemin) const;
    PageGestion* page(const QString& chemin) const;
    static void ajouterEntetes(QHttpServerResponse& reponse);
    static void poserCookie(QHttpServerResponse& reponse, const QByteArray& jeton);

    ContexteGestion& m_contexte;
    std::vector<std::unique_ptr<PageGestion>> m_pages;
};
