/*
 * Provides the HTTPS server's TLS identity from PEM files. When either configured path is empty,
 * it uses a self-signed pair in the station folder and has openssl make that pair if one of its
 * files is missing. Once charger has succeeded, configuration gives the Qt SSL setup and empreinte
 * gives the certificate's SHA-256 fingerprint.
 */
#include "gestion/CertificatServeur.h"

#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSslKey>

#include <sys/stat.h>

namespace {

// openssl gets one minute to make the key and the certificate.
constexpr int DelaiOpensslMs = 60000;

bool lireFichier(const QString& chemin, QByteArray& contenu, QString& erreur)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        erreur = QStringLiteral("%1: %2").arg(chemin, fichier.errorString());
        return false;
    }
    contenu = fichier.readAll();
    return true;
}

} // namespace

bool CertificatServeur::charger(const QString& dossier, const QString& certificat, const QString& cle, QString& erreur)
{
    QString cheminCertificat = certificat;
    QString cheminCle = cle;
    // Both paths are needed. If only one is set, both are ignored and the self-signed pair is
    // used.
    if (certificat.isEmpty() || cle.isEmpty()) {
        m_autoSigne = true;
        cheminCertificat = dossier + QLatin1String(FichierCertificat);
        cheminCle = dossier + QLatin1String(FichierCle);
        // If either file of the pair is missing, both are made again, so a certificate is never
        // paired with an unrelated key.
        if (!QFile::exists(cheminCertificat) || !QFile::exists(cheminCle)) {
            if (!creer(cheminCertificat, cheminCle, erreur))
                return false;
            m_cree = true;
        }
    }
    QByteArray pemCertificat;
    QByteArray pemCle;
    if (!lireFichier(cheminCertificat, pemCertificat, erreur) || !lireFichier(cheminCle, pemCle, erreur))
        return false;
    m_certificat = QSslCertificate(pemCertificat, QSsl::Pem);
    if (m_certificat.isNull()) {
        erreur = QStringLiteral("%1: not a PEM certificate").arg(cheminCertificat);
        return false;
    }
    // EC is tried first, as for generated keys, then RSA. A key under a passphrase fails both.
    for (const QSsl::KeyAlgorithm algorithme : { QSsl::Ec, QSsl::Rsa }) {
        m_cle = QSslKey(pemCle, algorithme, QSsl::Pem);
        if (!m_cle.isNull())
            return true;
    }
    erreur = QStringLiteral("%1: not a PEM private key (EC or RSA, without passphrase)").arg(cheminCle);
    return false;
}

QSslConfiguration CertificatServeur::configuration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificat);
    configuration.setPrivateKey(m_cle);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QString CertificatServeur::empreinte() const
{
    // Each byte gives two uppercase hex digits, joined by colons. Bytes 0xAB 0x01 give "AB01" and
    // then "AB:01". A SHA-256 digest gives 32 pairs.
    const QByteArray hex = m_certificat.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList paires;
    for (int i = 0; i < hex.size(); i += 2)
        paires << QString::fromLatin1(hex.mid(i, 2));
    return paires.join(QLatin1Char(':'));
}

// The key is written (by a child with umask 077) under a temporary name,
// then both files are renamed: a stop in the middle leaves no half pair.
bool CertificatServeur::creer(const QString& certificat, const QString& cle, QString& erreur)
{
    const QString hote = QHostInfo::localHostName();
    const QString cleTemporaire = cle + QStringLiteral(".tmp");
    const QString certificatTemporaire = certificat + QStringLiteral(".tmp");
    QFile::remove(cleTemporaire);
    QFile::remove(certificatTemporaire);
    QProcess openssl;
    // The umask is set in the child before openssl runs, so the key file is owner-only from the
    // moment it is created.
    openssl.setChildProcessModifier([] { ::umask(077); });
    // Makes a P-256 EC key without passphrase (-nodes), so charger can read it, and a certificate
    // valid for 3650 days. The certificate covers the host name, localhost and both loopback
    // addresses.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=") + hote,
            QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=DNS:%1,DNS:localhost,IP:127.0.0.1,IP:::1").arg(hote),
            QStringLiteral("-keyout"), cleTemporaire, QStringLiteral("-out"), certificatTemporaire });
    // Fails when openssl cannot start, runs past the delay, crashes or exits nonzero. The child is
    // then killed and reaped, and the temporary files are removed.
    if (!openssl.waitForStarted() || !openssl.waitForFinished(DelaiOpensslMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        erreur = QStringLiteral("openssl could not make the self-signed certificate: %1 %2")
                     .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed());
        openssl.kill();
        openssl.waitForFinished();
        QFile::remove(cleTemporaire);
        QFile::remove(certificatTemporaire);
        return false;
    }
    QFile::setPermissions(cleTemporaire, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The old files are removed first because QFile::rename does not overwrite an existing target.
    QFile::remove(cle);
    QFile::remove(certificat);
    if (!QFile::rename(cleTemporaire, cle) || !QFile::rename(certificatTemporaire, certificat)) {
        erreur = QStringLiteral("cannot rename the certificate files in place (%1)").arg(certificat);
        return false;
    }
    return true;
}
