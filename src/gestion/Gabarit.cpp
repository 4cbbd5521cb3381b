/*
 * Builds the HTML frame the back-office pages share and the HTTP answers they return. page wraps a
 * body with head, navigation and title, and message and champCsrf give the pieces that notices and
 * forms reuse. reponse, redirection and refus turn Html into QHttpServerResponse. All output goes
 * through Html::format, so QString values such as titles, account names and messages arrive
 * escaped.
 */
#include "gestion/Gabarit.h"

#include <QUrl>

namespace Gabarit {

namespace {

struct Entree
{
    const char* chemin;
    const char* titre;
};

// The pages in the order of the navigation bar.
constexpr Entree Navigation[] = {
    { "/", "Vue d'ensemble" },
    { "/salaries", "Salariés" },
    { "/profils", "Profils et quotas" },
    { "/articles", "Articles et stock" },
    { "/armoires", "Armoires" },
    { "/consommation", "Consommation" },
    { "/mouvements", "Mouvements" },
    { "/comptes", "Comptes" },
};

Html navigation(const Sessions::Session& session)
{
    // A visitor who is not logged in, as on the log-in page, gets neither the links nor the
    // log-out form.
    if (!session.connecte())
        return {};
    Html liens;
    for (const Entree& e : Navigation)
        liens += Html::format("<a href=\"%1\">%2</a>", QString::fromUtf8(e.chemin), QString::fromUtf8(e.titre));
    // The log-out form carries the CSRF field like every other POST form.
    return Html::format("<nav>%1<form method=\"post\" action=\"/deconnexion\" class=\"sortie\">%2"
                        "<span>%3 (%4)</span><button type=\"submit\">Se déconnecter</button></form></nav>",
        liens, champCsrf(session), session.compte, Roles::libelle(session.role));
}

} // namespace

Html page(const QString& titre, const Sessions::Session& session, const Html& corps)
{
    // titre fills both %1 places, the window title and the h1.
    return Html::format("<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                        "<title>%1 — vovizude</title><link rel=\"icon\" href=\"/static/favicon.svg\">"
                        "<link rel=\"stylesheet\" href=\"/static/gestion.css\">"
                        "<script src=\"/static/gestion.js\" defer></script></head>"
                        "<body>%2<main><h1>%1</h1>%3</main></body></html>\n",
        titre, navigation(session), corps);
}

Html champCsrf(const Sessions::Session& session)
{
    return Html::format("<input type=\"hidden\" name=\"csrf\" value=\"%1\">", QString::fromLatin1(session.csrf));
}

Html message(const QString& texte, bool erreur)
{
    if (texte.isEmpty())
        return {};
    return erreur ? Html::format("<p class=\"erreur\" role=\"alert\">%1</p>", texte)
                  : Html::format("<p class=\"succes\" role=\"status\">%1</p>", texte);
}

QHttpServerResponse reponse(const Html& page, QHttpServerResponse::StatusCode statut)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), page.utf8(), statut);
}

QHttpServerResponse redirection(const QString& chemin)
{
    QHttpServerResponse r(QHttpServerResponse::StatusCode::SeeOther);
    // QUrl gives the path in its encoded form, as bytes for the Location header.
    r.addHeader(QByteArrayLiteral("Location"), QUrl(chemin).toEncoded());
    return r;
}

QHttpServerResponse refus(const Sessions::Session& session, QHttpServerResponse::StatusCode statut, const QString& texte)
{
    return reponse(page(QStringLiteral("Refusé"), session, message(texte, true)), statut);
}

} // namespace Gabarit
