/*
 * Emulates a card for the vpcd driver. presenter connects to the driver on loopback and starts a
 * thread running servir, which reads length-prefixed messages and writes back what repondre
 * returns. retirer shuts the socket down so the thread's blocking read returns, joins the thread,
 * then closes the socket. m_mutex guards the socket and the thread handle, and m_lectures is
 * atomic because the serving thread increments it.
 */
#include "simulation/CarteVirtuellePcsc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// T=0 and T=1, with its check byte.
const QByteArray Atr = QByteArray::fromHex("3B80800101");
const QByteArray GetData = QByteArray::fromHex("FFCA000000");
const QByteArray NonSupporte = QByteArray::fromHex("6A81");
constexpr char CommandeAtr = 4;

// recv may return fewer bytes than asked, so it loops; EINTR is retried, while 0 (peer closed) or
// an error gives false.
bool lireTout(int connexion, char* octets, size_t taille)
{
    while (taille > 0) {
        const ssize_t lus = ::recv(connexion, octets, taille, 0);
        if (lus < 0 && errno == EINTR)
            continue;
        if (lus <= 0)
            return false;
        octets += lus;
        taille -= static_cast<size_t>(lus);
    }
    return true;
}

bool envoyer(int connexion, const QByteArray& charge)
{
    QByteArray message(2, 0);
    // The length is big-endian: a 300-byte payload is preceded by 0x01, 0x2C.
    message[0] = static_cast<char>((charge.size() >> 8) & 0xFF);
    message[1] = static_cast<char>(charge.size() & 0xFF);
    message += charge;
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE; a partial send
    // counts as failure.
    return ::send(connexion, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL) == message.size();
}

} // namespace

CarteVirtuellePcsc::CarteVirtuellePcsc(uint16_t port)
    : m_port(port)
{
}

CarteVirtuellePcsc::~CarteVirtuellePcsc()
{
    retirer();
}

QByteArray CarteVirtuellePcsc::repondre(const QByteArray& message, const QByteArray& uid)
{
    // Among one-byte commands only the ATR request gets an answer; the others get an empty reply,
    // so nothing is sent.
    if (message.size() == 1)
        return message[0] == CommandeAtr ? Atr : QByteArray();
    if (message == GetData)
        return uid + QByteArray::fromHex("9000");
    return NonSupporte;
}

bool CarteVirtuellePcsc::presenter(const QByteArray& uid)
{
    // The previous card is removed first, so at most one serving thread exists.
    retirer();
    const int connexion = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connexion < 0)
        return false;
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(m_port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(connexion, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
        ::close(connexion);
        return false;
    }
    m_lectures = 0;
    const std::lock_guard<std::mutex> verrou(m_mutex);
    m_connexion = connexion;
    m_fil = std::thread(&CarteVirtuellePcsc::servir, this, connexion, uid);
    return true;
}

void CarteVirtuellePcsc::retirer()
{
    std::thread fil;
    {
        const std::lock_guard<std::mutex> verrou(m_mutex);
        // shutdown wakes the thread's blocked recv, which then returns 0 and ends servir.
        if (m_connexion >= 0)
            ::shutdown(m_connexion, SHUT_RDWR);
        fil = std::move(m_fil);
    }
    // Joined outside the lock.
    if (fil.joinable())
        fil.join();
    const std::lock_guard<std::mutex> verrou(m_mutex);
    // The descriptor is closed only after the join, so the thread never reads from a closed or
    // reused descriptor.
    if (m_connexion >= 0)
        ::close(m_connexion);
    m_connexion = -1;
}

void CarteVirtuellePcsc::servir(int connexion, QByteArray uid)
{
    for (;;) {
        unsigned char longueur[2];
        if (!lireTout(connexion, reinterpret_cast<char*>(longueur), sizeof longueur))
            return;
        // A zero length gives an empty message, which lireTout accepts at once and repondre
        // answers as unsupported.
        QByteArray message(longueur[0] << 8 | longueur[1], 0);
        if (!lireTout(connexion, message.data(), static_cast<size_t>(message.size())))
            return;
        if (message == GetData)
            ++m_lectures;
        const QByteArray reponse = repondre(message, uid);
        // An empty answer sends nothing; a failed send ends the thread.
        if (!reponse.isEmpty() && !envoyer(connexion, reponse))
            return;
    }
}
