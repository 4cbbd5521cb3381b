#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

// A browser as the back office's tests need one: trusts only the server's
// certificate, keeps the session cookie itself, follows no redirection and
// reads the CSRF token of the last page.
class ClientGestion
{
public:
    struct Reponse
    {
        int statut = 0;
        QByteArray corps;
        QList<QByteArray> cookies; // Set-Cookie lines as sent
        QByteArray location;
        QList<QNetworkReply::RawHeaderPair> entetes;
    };

    ClientGestion(quint16 port, const QSslCertificate& certificat)
        : m_port(port)
    {
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.setCaCertificates({ certificat });
        m_acces.setCookieJar(nullptr);
        m_acces.setAutoDeleteReplies(false);
    }

    Reponse get(const QString& chemin) { return envoyer(chemin, false, {}); }
    // A form as a browser posts it; the CSRF token of the last page is added
    // unless `csrf` is given (an empty text sends none).
    Reponse post(const QString& chemin, QList<QPair<QString, QString>> champs, std::optional<QString> csrf = std::nullopt)
    {
        const QString jeton = csrf.value_or(m_csrf);
        if (!jeton.isEmpty())
            champs.append({ QStringLiteral("csrf"), jeton });
        QUrlQuery formulaire;
        for (const auto& [nom, valeur] : champs)
            formulaire.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(nom)), QString::fromLatin1(QUrl::toPercentEncoding(valeur)));
        return envoyer(chemin, true, formulaire.toString(QUrl::FullyEncoded).toLatin1());
    }

    // A file as the back office's script sends it: the raw body, the fields
    // in the query, the CSRF token of the last page in a header unless
    // `csrf` is given (an empty text sends none).
    Reponse envoyerFichier(const QString& chemin, const QByteArray& contenu, std::optional<QString> csrf = std::nullopt)
    {
        return envoyer(chemin, true, contenu, QByteArrayLiteral("application/octet-stream"), csrf.value_or(m_csrf).toLatin1());
    }

    // Logs in through the form; the final status (303 on success).
    int connecter(const QString& nom, const QString& motDePasse)
    {
        get(QStringLiteral("/connexion"));
        return post(QStringLiteral("/connexion"), { { QStringLiteral("nom"), nom }, { QStringLiteral("motdepasse"), motDePasse } })
            .statut;
    }

    const QString& csrf() const { return m_csrf; }
    const QByteArray& cookie() const { return m_cookie; }
    void setCookie(const QByteArray& cookie) { m_cookie = cookie; }

private:
    Reponse envoyer(const QString& chemin, bool post, const QByteArray& corps,
        const QByteArray& type = QByteArrayLiteral("application/x-www-form-urlencoded"), const QByteArray& enteteCsrf = {})
    {
        QNetworkRequest requete(QUrl(QStringLiteral("https://localhost:%1%2").arg(m_port).arg(chemin)));
        requete.setSslConfiguration(m_ssl);
        requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!m_cookie.isEmpty())
            requete.setRawHeader("Cookie", "__Host-vovizude=" + m_cookie);
        requete.setHeader(QNetworkRequest::ContentTypeHeader, type);
        if (!enteteCsrf.isEmpty())
            requete.setRawHeader("X-CSRF-Token", enteteCsrf);
        QNetworkReply* reponse = post ? m_acces.post(requete, corps) : m_acces.get(requete);
        QEventLoop boucle;
        QObject::connect(reponse, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
        QTimer::singleShot(20000, &boucle, &QEventLoop::quit);
        boucle.exec();
        Reponse r;
        r.statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.corps = reponse->readAll();
        r.location = reponse->rawHeader("Location");
        r.entetes = reponse->rawHeaderPairs();
        for (const auto& [nom, valeur] : r.entetes) {
            if (nom.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
                continue;
            r.cookies.append(valeur);
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^__Host-vovizude=([^;]*)")).match(QString::fromLatin1(valeur));
            if (m.hasMatch())
                m_cookie = m.captured(1).toLatin1();
        }
        const QRegularExpressionMatch jeton = QRegularExpression(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\"")).match(QString::fromUtf8(r.corps));
        if (jeton.hasMatch())
            m_csrf = jeton.captured(1);
        delete reponse;
        return r;
    }

    quint16 m_port;
    QSslConfiguration m_ssl;
    QNetworkAccessManager m_acces;
    QByteArray m_cookie;
    QString m_csrf;
};
