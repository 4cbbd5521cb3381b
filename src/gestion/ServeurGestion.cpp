/*
 * Serves the back office over TLS. Each request is read into a RequeteGestion and routed by
 * traiter in a fixed order: static files, then session lookup, CSRF check, log-in and log-out,
 * then the first page whose path matches. The answer then gets the security headers. Sessions live
 * in the shared context, and a session id that changed during the request goes back to the browser
 * as a cookie. A counter that each connection gets at its TLS handshake cuts off a client that
 * sends too much between two answers.
 */
#include "gestion/ServeurGestion.h"

#include "gestion/Gabarit.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslServer>
#include <QSslSocket>

#include <memory>

#include <sodium.h>

namespace {

using Statut = QHttpServerResponse::StatusCode;

const QString CheminConnexion = QStringLiteral("/connexion");

// The length must match before sodium_memcmp compares the bytes in constant time. An empty
// expected token never matches, and non-Latin-1 characters in the received text become '?', so
// they never match either.
bool memeJeton(const QByteArray& attendu, const QString& recu)
{
    const QByteArray r = recu.toLatin1();
    return !attendu.isEmpty() && r.size() == attendu.size()
        && sodium_memcmp(r.constData(), attendu.constData(), static_cast<size_t>(attendu.size())) == 0;
}

} // namespace

ServeurGestion::ServeurGestion(ContexteGestion& contexte, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_contexte(contexte)
{
}

ServeurGestion::~ServeurGestion() = default;

void ServeurGestion::ajouterPage(std::unique_ptr<PageGestion> page)
{
    m_pages.push_back(std::move(page));
}

quint16 ServeurGestion::ecouter(const QHostAddress& adresse, quint16 port, const QSslConfiguration& configuration)
{
    // The server is a child of this object; when listen fails it is deleted at once and 0 tells
    // the caller.
    auto* serveur = new QSslServer(this);
    serveur->setSslConfiguration(configuration);
    // Connected before the HTTP module takes the socket, so the count sees
    // each piece before the module reads it.
    connect(serveur, &QSslServer::startedEncryptionHandshake, this, &ServeurGestion::bornerTaille);
    if (!serveur->listen(adresse, port)) {
        delete serveur;
        return 0;
    }
    // bind hands the listening server to the HTTP module, which from then on takes its
    // connections.
    bind(serveur);
    return serveur->serverPort();
}

void ServeurGestion::bornerTaille(QSslSocket* socket)
{
    // Bytes received since the last answer; -1 once refused.
    auto recus = std::make_shared<qint64>(0);
    connect(socket, &QIODevice::readyRead, socket, [socket, recus] {
        if (*recus >= 0)
            *recus += socket->bytesAvailable();
        // With the 16 MiB bound, pieces of 10 MiB and then 7 MiB make 17 MiB, so the second piece
        // triggers the refusal.
        if (*recus >= 0 && *recus <= TailleMaxRequete)
            return;
        // The received bytes are discarded. Once the count is -1, every later piece is discarded
        // too, without a second answer.
        socket->readAll();
        if (*recus < 0)
            return;
        *recus = -1;
        // Content-Length counts the message's UTF-8 bytes: 'ê' takes two, so its 26 characters
        // make 27 bytes.
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Length: 27\r\nConnection: close\r\n\r\nRequête trop volumineuse.\n");
        socket->disconnectFromHost();
    });
    connect(socket, &QIODevice::bytesWritten, socket, [recus] {
        // Once an answer is written, the next request on the connection counts from zero again,
        // while a refused connection stays at -1.
        if (*recus > 0)
            *recus = 0;
    });
}

bool ServeurGestion::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Every request is answered here, through the same headers, so returning true tells the module
    // that it is handled.
    QHttpServerResponse reponse = traiter(RequeteGestion::lire(request));
    ajouterEntetes(reponse);
    reponse.write(makeResponder(request, socket));
    return true;
}

void ServeurGestion::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponse reponse(Statut::NotFound);
    ajouterEntetes(reponse);
    reponse.write(makeResponder(request, socket));
}

QHttpServerResponse ServeurGestion::traiter(const RequeteGestion& requete)
{
    // Static files are served before any session lookup, so fetching them opens no anonymous
    // session.
    if (requete.chemin.startsWith(QLatin1String("/static/")))
        return fichierStatique(requete.chemin);

    // An unknown or expired cookie gets a fresh anonymous session, so even the log-in form has a
    // CSRF token to embed.
    Sessions::Session* session = m_contexte.sessions.trouver(requete.jetonSession);
    if (!session)
        session = &m_contexte.sessions.ouvrirAnonyme();
    // The session's id as the browser must keep it: a new one after a log-in, none after a log-out.
    QByteArray jeton = session->jeton;

    QHttpServerResponse reponse = [&]() -> QHttpServerResponse {
        // Every POST, log-in and log-out included, must carry this session's token, and it is
        // checked before anything else.
        if (requete.post && !memeJeton(session->csrf, requete.champ(QStringLiteral("csrf"))))
            return Gabarit::refus(*session, Statut::Forbidden,
                QStringLiteral("Formulaire refusé : jeton de sécurité absent ou périmé. Rechargez la page."));
        if (requete.chemin == CheminConnexion)
            return requete.post ? connexion(requete, *session, jeton) : formulaireConnexion(*session, QString());
        if (!session->connecte())
            return Gabarit::redirection(CheminConnexion);
        // Clearing jeton makes the cookie step below expire the browser's cookie. A GET on this
        // path falls through to the page lookup.
        if (requete.chemin == QLatin1String("/deconnexion") && requete.post) {
            m_contexte.sessions.fermer(jeton);
            jeton.clear();
            return Gabarit::redirection(CheminConnexion);
        }
        PageGestion* cible = page(requete.chemin);
        if (!cible)
            return Gabarit::refus(*session, Statut::NotFound, QStringLiteral("Cette page n'existe pas."));
        // Viewing needs only a logged-in session, whatever its role.
        if (!requete.post)
            return cible->afficher(requete, *session);
        // A Magasinier posting to a page of Domaine::Salaries, for example, gets 403 with its
        // role's label.
        if (!Roles::peutModifier(session->role, cible->domaine()))
            return Gabarit::refus(*session, Statut::Forbidden,
                QStringLiteral("Votre rôle (%1) ne permet pas cette modification.").arg(Roles::libelle(session->role)));
        return cible->modifier(requete, *session);
    }();
    // A cookie is sent only when the id changed: a new anonymous session, a log-in, or a log-out,
    // where the empty id deletes it.
    if (jeton != requete.jetonSession)
        poserCookie(reponse, jeton);
    return reponse;
}

QHttpServerResponse ServeurGestion::connexion(const RequeteGestion& requete, Sessions::Session& session, QByteArray& jeton)
{
    const QString nom = requete.champ(QStringLiteral("nom")).trimmed();
    const QString motDePasse = requete.champ(QStringLiteral("motdepasse"));
    // attente is in seconds and is rounded up to minutes: 61 s gives (61 + 59) / 60 = 2 minutes.
    const qint64 attente = m_contexte.limiteur.attente(nom, requete.adresse);
    if (attente > 0)
        return formulaireConnexion(session,
            QStringLiteral("Trop de tentatives pour ce compte ou depuis cette adresse : réessayez dans %1 minute(s).")
                .arg((attente + 59) / 60),
            Statut::TooManyRequests);
    const std::optional<CompteGestion> compte = m_contexte.comptes.authentifier(nom, motDePasse);
    if (!compte) {
        // A failure is recorded against both the name and the address, while a success is reported
        // for the name alone.
        m_contexte.limiteur.echec(nom, requete.adresse);
        return formulaireConnexion(session, QStringLiteral("Nom ou mot de passe incorrect."), Statut::Unauthorized);
    }
    m_contexte.limiteur.reussite(nom);
    // The anonymous session is replaced, with a new id and a new CSRF token, and the caller's
    // jeton now names it so that the cookie changes.
    jeton = m_contexte.sessions.connecter(session.jeton, compte->nom, compte->role).jeton;
    return Gabarit::redirection(QStringLiteral("/"));
}

QHttpServerResponse ServeurGestion::formulaireConnexion(const Sessions::Session& session, const QString& erreur,
    QHttpServerResponse::StatusCode statut)
{
    const Html corps = Html::format("%1<form method=\"post\" action=\"/connexion\" class=\"connexion\">%2"
                                    "<label>Compte <input name=\"nom\" autocomplete=\"username\" required autofocus></label>"
                                    "<label>Mot de passe <input name=\"motdepasse\" type=\"password\" "
                                    "autocomplete=\"current-password\" required></label>"
                                    "<button type=\"submit\">Se connecter</button></form>",
        Gabarit::message(erreur, true), Gabarit::champCsrf(session));
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Connexion"), session, corps), statut);
}

QHttpServerResponse ServeurGestion::fichierStatique(const QString& chemin) const
{
    static const QHash<QString, QByteArray> types {
        { QStringLiteral("/static/gestion.css"), QByteArrayLiteral("text/css; charset=utf-8") },
        { QStringLiteral("/static/gestion.js"), QByteArrayLiteral("text/javascript; charset=utf-8") },
        { QStringLiteral("/static/favicon.svg"), QByteArrayLiteral("image/svg+xml") },
    };
    const auto type = types.constFind(chemin);
    if (type == types.constEnd())
        return QHttpServerResponse(Statut::NotFound);
    // Only the three listed paths get here, so "/static/gestion.css" maps to the resource
    // ":/gestion/gestion.css".
    QFile fichier(QStringLiteral(":/gestion/") + chemin.mid(QStringLiteral("/static/").size()));
    if (!fichier.open(QIODevice::ReadOnly))
        return QHttpServerResponse(Statut::InternalServerError);
    return QHttpServerResponse(*type, fichier.readAll());
}

PageGestion* ServeurGestion::page(const QString& chemin) const
{
    for (const auto& p : m_pages) {
        const QString racine = p->chemin();
        // "/salaries" matches "/salaries" and "/salaries/12" but not "/salariesX", while a "/"
        // page matches only "/". The first page added wins, so the order of ajouterPage matters
        // when paths overlap.
        if (chemin == racine || (racine != QLatin1String("/") && chemin.startsWith(racine + QLatin1Char('/'))))
            return p.get();
    }
    return nullptr;
}

void ServeurGestion::ajouterEntetes(QHttpServerResponse& reponse)
{
    // Scripts, styles and fetches may come only from this server, and forms may post only here.
    reponse.setHeader(QByteArrayLiteral("Content-Security-Policy"),
        QByteArrayLiteral("default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                          "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"));
    reponse.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    reponse.setHeader(QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY"));
    reponse.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("same-origin"));
    reponse.setHeader(QByteArrayLiteral("Strict-Transport-Security"), QByteArrayLiteral("max-age=31536000"));
    reponse.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
}

void ServeurGestion::poserCookie(QHttpServerResponse& reponse, const QByteArray& jeton)
{
    // No Max-Age: the browser forgets it when closed; the server ends it sooner when idle.
    const QByteArray valeur = jeton.isEmpty() ? QByteArrayLiteral("; Max-Age=0") : QByteArray();
    reponse.addHeader(QByteArrayLiteral("Set-Cookie"),
        QByteArray(RequeteGestion::NomCookie) + '=' + jeton + "; Path=/; Secure; HttpOnly; SameSite=Strict" + valeur);
}
