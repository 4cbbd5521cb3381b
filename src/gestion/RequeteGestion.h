#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

class QHttpServerRequest;

// What the pages need of a request: path, method, query and form fields
// (decoded by Qt), the session cookie, the peer's address. A file is sent
// by the back office's script as the raw body of a POST
// ("application/octet-stream"): its fields are then those of the URL's
// query, and its CSRF token comes in header "X-CSRF-Token", never from the URL.
struct RequeteGestion
{
    static constexpr const char* NomCookie = "__Host-vovizude";
    static constexpr const char* EnteteCsrf = "X-CSRF-Token";

    QString chemin;
    bool post = false;
    QUrlQuery parametres;
    QUrlQuery formulaire;
    QByteArray fichier; // the body of a file upload
    QByteArray jetonSession;
    QString adresse;

    static RequeteGestion lire(const QHttpServerRequest& requete);
    // A field of the form (POST) or of the query (GET), fully decoded.
    QString champ(const QString& nom) const;
    QStringList champs(const QString& nom) const;
};
