#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// The server's TLS certificate: the site's (files named in the settings),
// or, without one, a self-signed certificate made once in the station folder
// with the openssl tool and kept for the next starts.
class CertificatServeur
{
public:
    static constexpr const char* FichierCertificat = "gestion-certificat.pem";
    static constexpr const char* FichierCle = "gestion-cle.pem";

    // `certificat` and `cle` empty: the self-signed pair in `dossier`, made
    // when missing. False with `erreur` set when no usable pair results.
    bool charger(const QString& dossier, const QString& certificat, const QString& cle, QString& erreur);

    QSslConfiguration configuration() const;
    // SHA-256 fingerprint, "AB:CD:...", as browsers show it.
    QString empreinte() const;
    bool autoSigne() const { return m_autoSigne; }
    bool cree() const { return m_cree; }

private:
    static bool creer(const QString& certificat, const QString& cle, QString& erreur);

    QSslCertificate m_certificat;
    QSslKey m_cle;
    bool m_autoSigne = false;
    bool m_cree = false;
};
