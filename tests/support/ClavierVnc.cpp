/*
 * Carries out the RFB client steps. connecter runs the handshake through lire, which waits until
 * an exact byte count has arrived within one deadline. Every failure passes through echouer, which
 * records the reason and aborts the socket, so connecte() turns false. toucher maps key names to X
 * keysyms and sends each one as a press followed by a release.
 */
#include "support/ClavierVnc.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace {

// RFB values: security type 1 means no authentication, client message 4 is a key event, and 0xff0d
// and 0xff1b are the X keysyms for Return and Escape.
constexpr quint8 SecuriteAucune = 1;
constexpr quint8 MessageTouche = 4;
constexpr quint32 ToucheEntree = 0xff0d;
constexpr quint32 ToucheEchap = 0xff1b;

} // namespace

bool ClavierVnc::echouer(const QString& raison)
{
    m_erreur = raison;
    m_socket.abort();
    return false;
}

bool ClavierVnc::lire(QByteArray& octets, int nombre, int delaiMs)
{
    QElapsedTimer ecoule;
    ecoule.start();
    while (m_socket.bytesAvailable() < nombre) {
        // The time still left is recomputed on every pass, so delaiMs limits the whole read rather
        // than each wait.
        const int reste = delaiMs - static_cast<int>(ecoule.elapsed());
        if (reste <= 0 || !m_socket.waitForReadyRead(reste))
            return false;
    }
    octets = m_socket.read(nombre);
    return true;
}

// RFB 3.3 (the server picks the security type) and 3.7/3.8 (the client
// picks it from a list; 3.8 answers with a result).
bool ClavierVnc::connecter(quint16 port, int delaiMs)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!m_socket.waitForConnected(delaiMs))
        return echouer(QStringLiteral("pas de serveur VNC sur le port %1").arg(port));
    QByteArray version;
    // The server sends 12 bytes such as "RFB 003.008\n", and the client answers with the same
    // version.
    if (!lire(version, 12, delaiMs) || !version.startsWith("RFB 003."))
        return echouer(QStringLiteral("version RFB illisible: ") + QString::fromLatin1(version));
    m_socket.write(version);
    // Bytes 8 to 10 hold the minor version: "003.008" gives 8, and "003.003" gives 3.
    const int mineure = version.mid(8, 3).toInt();
    QByteArray octets;
    if (mineure < 7) {
        if (!lire(octets, 4, delaiMs) || qFromBigEndian<quint32>(octets.constData()) != SecuriteAucune)
            return echouer(QStringLiteral("le serveur demande une authentification"));
    } else {
        // The server sends one count byte, then that many security types. A count of 0 means the
        // server refuses and is treated as a failure.
        if (!lire(octets, 1, delaiMs) || octets.at(0) == 0 || !lire(octets, static_cast<quint8>(octets.at(0)), delaiMs)
            || !octets.contains(static_cast<char>(SecuriteAucune)))
            return echouer(QStringLiteral("le serveur n'accepte pas de connexion sans mot de passe"));
        m_socket.write(QByteArray(1, static_cast<char>(SecuriteAucune)));
        // From 3.8 the server sends a 4-byte result, and 0 means success.
        if (mineure >= 8 && (!lire(octets, 4, delaiMs) || qFromBigEndian<quint32>(octets.constData()) != 0))
            return echouer(QStringLiteral("connexion refusée par le serveur"));
    }
    // Shared session; the server's description follows.
    m_socket.write(QByteArray(1, 1));
    // The 24-byte server description holds width, height and a 16-byte pixel format; the name's
    // length sits at offset 20.
    if (!lire(octets, 24, delaiMs))
        return echouer(QStringLiteral("pas de description du serveur"));
    const quint32 longueurNom = qFromBigEndian<quint32>(octets.constData() + 20);
    // The 4096 cap stops a corrupt length from causing a huge read; the name is read only to clear
    // it from the stream.
    if (longueurNom > 4096 || !lire(octets, static_cast<int>(longueurNom), delaiMs))
        return echouer(QStringLiteral("nom du serveur illisible"));
    return true;
}

bool ClavierVnc::envoyerTouche(quint32 symbole, bool enfoncee)
{
    // Key event layout: type, down flag, two bytes of padding, then the keysym in big-endian order
    // at offset 4.
    QByteArray message(8, 0);
    message[0] = static_cast<char>(MessageTouche);
    message[1] = enfoncee ? 1 : 0;
    qToBigEndian(symbole, message.data() + 4);
    return m_socket.write(message) == message.size() && m_socket.waitForBytesWritten(2000);
}

bool ClavierVnc::toucher(const QString& touche)
{
    quint32 symbole = 0;
    if (touche == QLatin1String("OK"))
        symbole = ToucheEntree;
    else if (touche == QLatin1String("ANN"))
        symbole = ToucheEchap;
    else if (touche.size() == 1)
        symbole = touche.at(0).unicode();
    else
        return false;
    // The release is sent only when the press went out.
    return envoyerTouche(symbole, true) && envoyerTouche(symbole, false);
}
