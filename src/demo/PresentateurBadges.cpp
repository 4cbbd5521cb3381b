#include "demo/PresentateurBadges.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PresentateurBadges::PresentateurBadges(QObject* parent)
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
    // A raw line: frames pass unchanged and nothing is echoed back (the
    // station only reads, so nothing ever needs reading on this side).
    termios reglages {};
    if (tcgetattr(m_maitre, &reglages) == 0) {
        cfmakeraw(&reglages);
        tcsetattr(m_maitre, TCSANOW, &reglages);
    }
}

PresentateurBadges::~PresentateurBadges()
{
    if (m_maitre >= 0)
        ::close(m_maitre);
}

bool PresentateurBadges::presenter(const QString& trame)
{
    if (m_maitre < 0)
        return false;
    const QByteArray octets = trame.toLatin1() + "\r\n";
    return ::write(m_maitre, octets.constData(), static_cast<size_t>(octets.size())) == octets.size();
}
