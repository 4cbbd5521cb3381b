/*
 * Turns a Qt HTTP request into what the pages read. The URL's query and a form POST's body go
 * through the same parser, and a raw upload borrows the query as its form. Then champ and champs
 * read the form on a POST and the query otherwise.
 */
#include "gestion/RequeteGestion.h"

#include <QHttpServerRequest>

namespace {

// A form (a POST body or a GET query) writes spaces as '+';
// a '+' typed by the user arrives as %2B.
QUrlQuery lireFormulaire(const QByteArray& corps)
{
    QByteArray texte = corps;
    // QUrlQuery does not read '+' as a space, so it is rewritten first: "a+b" decodes to "a b",
    // while a typed plus sent as %2B still decodes to '+'.
    texte.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(texte));
}

QByteArray cookieSession(const QHttpServerRequest& requete)
{
    const QByteArray prefixe = QByteArray(RequeteGestion::NomCookie) + '=';
    // The header holds "name=value" pairs separated by ';'. The first pair with this cookie's name
    // wins, and no match gives an empty id.
    for (const QByteArray& morceau : requete.value("Cookie").split(';')) {
        const QByteArray cookie = morceau.trimmed();
        if (cookie.startsWith(prefixe))
            return cookie.mid(prefixe.size());
    }
    return {};
}

} // namespace

RequeteGestion RequeteGestion::lire(const QHttpServerRequest& requete)
{
    RequeteGestion r;
    r.chemin = requete.url().path();
    r.post = requete.method() == QHttpServerRequest::Method::Post;
    // The query is taken fully encoded so that it keeps its '+' characters, which the parser then
    // reads as spaces.
    r.parametres = lireFormulaire(requete.url().query(QUrl::FullyEncoded).toLatin1());
    const QByteArray type = requete.value("Content-Type");
    if (r.post && type.startsWith("application/x-www-form-urlencoded"))
        r.formulaire = lireFormulaire(requete.body());
    if (r.post && type.startsWith("application/octet-stream")) {
        r.fichier = requete.body();
        r.formulaire = r.parametres;
        // Any csrf field written in the URL is dropped, so an upload's token can come only from
        // the header below.
        r.formulaire.removeAllQueryItems(QStringLiteral("csrf"));
        const QByteArray jeton = requete.value(EnteteCsrf);
        if (!jeton.isEmpty())
            r.formulaire.addQueryItem(QStringLiteral("csrf"), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(jeton))));
    }
    r.jetonSession = cookieSession(requete);
    r.adresse = requete.remoteAddress().toString();
    return r;
}

QString RequeteGestion::champ(const QString& nom) const
{
    const QUrlQuery& source = post ? formulaire : parametres;
    return source.queryItemValue(nom, QUrl::FullyDecoded);
}

QStringList RequeteGestion::champs(const QString& nom) const
{
    const QUrlQuery& source = post ? formulaire : parametres;
    return source.allQueryItemValues(nom, QUrl::FullyDecoded);
}
