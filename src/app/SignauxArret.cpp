/*
 * Turns SIGTERM and SIGINT into arretDemande through one process-wide socket pair. The handler
 * writes a byte into one end, and a QSocketNotifier on the other end wakes the event loop, which
 * reads the byte and emits the signal. Only an instance that opens the pair installs anything.
 */
#include "app/SignauxArret.h"

#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_paire[2] = { -1, -1 };

void installer(void (*gestionnaire)(int))
{
    struct sigaction action = {};
    action.sa_handler = gestionnaire;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

SignauxArret::SignauxArret(QObject* parent)
    : QObject(parent)
{
    // A pair already open, or a failed socketpair, leaves this instance inert with estInstalle()
    // false.
    if (g_paire[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_paire) != 0)
        return;
    m_notification = new QSocketNotifier(g_paire[1], QSocketNotifier::Read, this);
    connect(m_notification, &QSocketNotifier::activated, this, &SignauxArret::lire);
    installer(&SignauxArret::recevoir);
}

SignauxArret::~SignauxArret()
{
    if (!m_notification)
        return;
    // The default handlers come back before the pair closes, so no later signal writes to a closed
    // descriptor.
    installer(SIG_DFL);
    ::close(g_paire[0]);
    ::close(g_paire[1]);
    g_paire[0] = g_paire[1] = -1;
}

void SignauxArret::recevoir(int)
{
    const char octet = 1;
    [[maybe_unused]] const ssize_t ecrit = ::write(g_paire[0], &octet, 1);
}

void SignauxArret::lire()
{
    char octet = 0;
    [[maybe_unused]] const ssize_t lu = ::read(g_paire[1], &octet, 1);
    emit arretDemande();
}
