#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

class QHttpServerRequest;

// What the pages need of a request: path, method, query and form fields
// (decoded by Qt), the session cookie, the peer's address.
struct RequeteGestion
{
    static constexpr const char* NomCookie = "__Host-vovizude";

    QString chemin;
    bool post = false;
    QUrlQuery parametres;
    QUrlQuery formulaire;
    QByteArray jetonSession;
    QString adresse;

    static RequeteGestion lire(const QHttpServerRequest& requete);
    // A field of the form (POST) or of the query (GET), fully decoded.
    QString champ(const QString& nom) const;
    QStringList champs(const QString& nom) const;
};
