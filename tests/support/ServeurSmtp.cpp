/*
 * Runs the Python SMTP test server script as a child process and reads back what it recorded. The
 * constructor makes a self-signed certificate when TLS is wanted, turns Options into command-line
 * flags, starts python3 and waits for the script's "PORT n" line. On any failure the port stays
 * zero and m_raison says why. The script writes client bytes, messages and envelopes as numbered
 * files in the temporary folder, which client, message, enveloppe and nombreMessages read. entetes
 * parses a received message's header on its own.
 */
#include "support/ServeurSmtp.h"

#include "core/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The Debian interpreter, which has python3-aiosmtpd.
QString interpreteur()
{
    // The absolute path is preferred; otherwise python3 is looked up on PATH.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

QByteArray lireFichier(const QString& chemin)
{
    QFile fichier(chemin);
    // A missing file yields an empty array, the same as an empty file.
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// Bound on each wait while the script starts.
constexpr int DelaiDemarrageMs = 15000;

} // namespace

ServeurSmtp::ServeurSmtp()
    : ServeurSmtp(Options())
{
}

ServeurSmtp::ServeurSmtp(const Options& options)
{
    // Without a certificate, the constructor returns with the port still 0, so demarre is false
    // and m_raison comes from creerCertificat.
    if (options.mode != Mode::Clair && !creerCertificat())
        return;
    QStringList arguments { QStringLiteral(VOVIZUDE_SUPPORT_DIR "/serveur_smtp.py"), QStringLiteral("--sortie"),
        m_dossier.path(), QStringLiteral("--mode") };
    arguments << (options.mode == Mode::Clair ? QStringLiteral("clair")
            : options.mode == Mode::StartTls  ? QStringLiteral("starttls")
                                              : QStringLiteral("tls"));
    // The key path is where creerCertificat wrote the key.
    if (options.mode != Mode::Clair)
        arguments << QStringLiteral("--certificat") << certificat() << QStringLiteral("--cle")
                  << m_dossier.filePath(QStringLiteral("cle.pem"));
    if (!options.utilisateur.isEmpty())
        arguments << QStringLiteral("--utilisateur") << options.utilisateur << QStringLiteral("--motpasse")
                  << options.motPasse;
    for (const QString& refuse : options.refuses)
        arguments << QStringLiteral("--refuser") << refuse;
    // Only a positive delay is passed on; the default 0 adds no flag.
    if (options.delaiReponse > 0)
        arguments << QStringLiteral("--delai-reponse") << QString::number(options.delaiReponse);
    if (!options.defaut.isEmpty())
        arguments << QStringLiteral("--defaut") << options.defaut;

    // The script's stderr goes to the test's output; only stdout is read, for the port line.
    m_processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processus.start(interpreteur(), arguments);
    if (!m_processus.waitForStarted(DelaiDemarrageMs)) {
        m_raison = QStringLiteral("python3 does not start: ") + m_processus.errorString();
        return;
    }
    // Loops until a whole line is buffered; each wait lasts at most 15 s, and a timeout or the
    // process ending also leaves the loop for the check below.
    while (!m_processus.canReadLine() && m_processus.waitForReadyRead(DelaiDemarrageMs)) {
    }
    const QByteArray ligne = m_processus.readLine().trimmed();
    if (!ligne.startsWith("PORT ")) {
        m_raison = QStringLiteral("the SMTP server did not start (python3-aiosmtpd installed?)");
        return;
    }
    // mid(5) skips "PORT ", so "PORT 40123" gives 40123; a non-number gives 0, and demarre reports
    // false.
    m_port = static_cast<quint16>(ligne.mid(5).toUInt());
}

ServeurSmtp::~ServeurSmtp()
{
    // Never started or already ended: nothing to stop.
    if (m_processus.state() == QProcess::NotRunning)
        return;
    // Closes its standard input and allows 5 s to exit, and only then kills it and waits 2 s more.
    m_processus.closeWriteChannel();
    if (!m_processus.waitForFinished(5000)) {
        m_processus.kill();
        m_processus.waitForFinished(2000);
    }
}

bool ServeurSmtp::creerCertificat()
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"),
            m_dossier.filePath(QStringLiteral("cle.pem")), QStringLiteral("-out"), certificat() });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_raison = QStringLiteral("openssl cannot make a certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

QByteArray ServeurSmtp::client(int connexion) const
{
    return lireFichier(m_dossier.filePath(QStringLiteral("client-%1.bin").arg(connexion)));
}

int ServeurSmtp::nombreMessages() const
{
    // The count of message-*.eml files the script has written so far.
    return static_cast<int>(QDir(m_dossier.path()).entryList({ QStringLiteral("message-*.eml") }, QDir::Files).size());
}

QByteArray ServeurSmtp::message(int n) const
{
    return lireFichier(m_dossier.filePath(QStringLiteral("message-%1.eml").arg(n)));
}

QStringList ServeurSmtp::enveloppe(int n) const
{
    const QString texte = QString::fromUtf8(lireFichier(m_dossier.filePath(QStringLiteral("message-%1.env").arg(n))));
    // One address per line, the sender first; empty lines are dropped.
    return texte.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QMultiMap<QByteArray, QString> ServeurSmtp::entetes(const QByteArray& message)
{
    // The header ends at the first blank line.
    QByteArray tete = message.left(message.indexOf("\r\n\r\n"));
    // Unfolds continuation lines that start with a space into their field.
    tete.replace("\r\n ", " ");
    QMultiMap<QByteArray, QString> champs;
    // The optional tail swallows whitespace between two adjacent encoded-words, which RFC 2047
    // says to drop.
    static const QRegularExpression mots(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=(?:\\s+(?==\\?))?"));
    for (const QByteArray& ligne : tete.split('\n')) {
        // Splits at the first colon only, so values holding colons, such as times, stay whole.
        const qsizetype deuxPoints = ligne.indexOf(':');
        // Raw bytes are read as Windows-1252; trimmed also removes the '\r' left by splitting on
        // '\n'.
        QString valeur = Windows1252::decoder(ligne.mid(deuxPoints + 1).trimmed());
        QString decode;
        qsizetype fin = 0;
        // Copies the text between matches as it is and replaces each encoded-word by its base64
        // payload read as UTF-8, so "Re: =?UTF-8?B?A?= =?UTF-8?B?B?=" becomes "Re: " followed by
        // both decoded payloads with no space between them.
        for (const QRegularExpressionMatch& mot : mots.globalMatch(valeur)) {
            decode += valeur.mid(fin, mot.capturedStart() - fin)
                + QString::fromUtf8(QByteArray::fromBase64(mot.captured(1).toLatin1()));
            fin = mot.capturedEnd();
        }
        // The name is lower-cased, and the multimap keeps repeated fields.
        champs.insert(ligne.left(deuxPoints).toLower(), decode + valeur.mid(fin));
    }
    return champs;
}
