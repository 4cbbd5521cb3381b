#include "simulation/TerminalSimule.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

TerminalSimule::TerminalSimule(QObject* parent)
    : QObject(parent)
{
    m_maitre = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_maitre < 0 || grantpt(m_maitre) != 0 || unlockpt(m_maitre) != 0) {
        m_erreur = QString::fromLocal8Bit(std::strerror(errno));
        if (m_maitre >= 0)
            ::close(m_maitre);
        m_maitre = -1;
        return;
    }
    m_esclave = QString::fromLocal8Bit(ptsname(m_maitre));
    // A raw line: bytes pass unchanged and nothing is echoed.
    termios reglages {};
    if (tcgetattr(m_maitre, &reglages) == 0) {
        cfmakeraw(&reglages);
        tcsetattr(m_maitre, TCSANOW, &reglages);
    }
    // Held open so that the line never hangs up while the station has its
    // port closed: a hung-up master would read as ready again and again.
    m_tenue = ::open(ptsname(m_maitre), O_RDWR | O_NOCTTY | O_NONBLOCK);
    m_notificateur = new QSocketNotifier(m_maitre, QSocketNotifier::Read, this);
    connect(m_notificateur, &QSocketNotifier::activated, this, &TerminalSimule::lire);
}

TerminalSimule::~TerminalSimule()
{
    if (m_tenue >= 0)
        ::close(m_tenue);
    if (m_maitre >= 0)
        ::close(m_maitre);
}

bool TerminalSimule::envoyer(const QByteArray& octets)
{
    if (m_maitre < 0)
        return false;
    return ::write(m_maitre, octets.constData(), static_cast<size_t>(octets.size())) == octets.size();
}

void TerminalSimule::lire()
{
    char tampon[256];
    for (;;) {
        const ssize_t lus = ::read(m_maitre, tampon, sizeof tampon);
        if (lus <= 0)
            return;
        recevoir(QByteArray(tampon, static_cast<qsizetype>(lus)));
    }
}
