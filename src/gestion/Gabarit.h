#pragma once

#include "gestion/Html.h"
#include "gestion/Sessions.h"

#include <QHttpServerResponse>

// The frame every page shares and the answers the pages give.
namespace Gabarit {

// A whole page: head, navigation (with the log-out form), title, body.
Html page(const QString& titre, const Sessions::Session& session, const Html& corps);
// The hidden CSRF field every form carries.
Html champCsrf(const Sessions::Session& session);
// A message above a page's content: `erreur` in red, else in green.
Html message(const QString& texte, bool erreur);

QHttpServerResponse reponse(const Html& page, QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
// 303 See Other to a path of this server, as a form's answer.
QHttpServerResponse redirection(const QString& chemin);
QHttpServerResponse refus(const Sessions::Session& session, QHttpServerResponse::StatusCode statut, const QString& texte);

} // namespace Gabarit
