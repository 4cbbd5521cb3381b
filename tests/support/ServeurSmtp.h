#pragma once

#include <QByteArray>
#include <QMultiMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server for a test: tests/support/serveur_smtp.py (aiosmtpd)
// on 127.0.0.1, started by the constructor and stopped with the object.
// It keeps every byte each client sent and every message it accepted.
class ServeurSmtp
{
public:
    enum class Mode
    {
        Clair,
        StartTls,
        Tls
    };

    struct Options
    {
        Mode mode = Mode::Clair;
        // With a user, AUTH LOGIN is offered and checked against these.
        QString utilisateur;
        QString motPasse;
        // Recipients refused at RCPT TO.
        QStringList refuses;
        // Seconds before each reply, the greeting included.
        double delaiReponse = 0;
        // A fault: "muet-data" (the message is taken, no verdict ever
        // comes), "coupure-data" (the connection drops instead of the
        // verdict), "lignes-sans-fin" (a greeting of endless "220-" lines),
        // "octets-sans-fin" (bytes without a line end).
        QString defaut;
    };

    ServeurSmtp();
    explicit ServeurSmtp(const Options& options);
    ~ServeurSmtp();
    ServeurSmtp(const ServeurSmtp&) = delete;
    ServeurSmtp& operator=(const ServeurSmtp&) = delete;

    // False (with the reason) when the server did not come up.
    bool demarre() const { return m_port != 0; }
    const QString& raison() const { return m_raison; }
    quint16 port() const { return m_port; }
    // The PEM certificate the server presents over TLS (for localhost and 127.0.0.1).
    QString certificat() const { return m_dossier.filePath(QStringLiteral("serveur.pem")); }

    // The bytes the client of connection n (from 1) sent, after TLS.
    QByteArray client(int connexion = 1) const;
    int nombreMessages() const;
    // Message n (from 1) as delivered, and its envelope: sender, then recipients.
    QByteArray message(int n) const;
    QStringList enveloppe(int n) const;
    // The header fields of a message, unfolded, by lower-case name, their
    // RFC 2047 encoded-words (UTF-8, base64) decoded.
    static QMultiMap<QByteArray, QString> entetes(const QByteArray& message);

private:
    bool creerCertificat();

    QTemporaryDir m_dossier;
    QProcess m_processus;
    quint16 m_port = 0;
    QString m_raison;
};
