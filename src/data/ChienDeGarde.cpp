/*
 * A single watchdog for the process. Each Surveillance registers a socket and a deadline under a
 * fresh number, and its destructor removes them, so a socket is only shut down while its call is
 * registered. A background thread, started with the singleton, sleeps until the earliest pending
 * deadline, shuts down each overdue socket and marks the call cut. couper does the same at once
 * for every call of one lien. The call map, the counter and the stop flag are all read and written
 * under one mutex.
 */
#include "data/ChienDeGarde.h"

#include "core/Diagnostic.h"

#include <sys/socket.h>

#include <algorithm>

ChienDeGarde& ChienDeGarde::instance()
{
    static ChienDeGarde chien;
    return chien;
}

// m_fil is the last member declared, so the mutex, the condition variable and the map already
// exist when the thread enters veiller.
ChienDeGarde::ChienDeGarde()
    : m_fil([this] { veiller(); })
{
}

ChienDeGarde::~ChienDeGarde()
{
    {
        // The flag is set under the mutex so that veiller cannot test it and then start waiting
        // after the notify has already gone.
        const std::lock_guard verrou(m_mutex);
        m_fin = true;
    }
    m_reveil.notify_all();
    m_fil.join();
}

// Number 0 means the call is not watched: the destructor and coupee both treat it as a no-op.
ChienDeGarde::Surveillance::Surveillance(int prise, qint64 delaiMs, const void* lien)
    : m_numero(prise >= 0 && delaiMs > 0 ? instance().surveiller(prise, delaiMs, lien) : 0)
{
}

ChienDeGarde::Surveillance::~Surveillance()
{
    if (m_numero)
        instance().oublier(m_numero);
}

bool ChienDeGarde::Surveillance::coupee() const
{
    return m_numero && instance().estCoupe(m_numero);
}

quint64 ChienDeGarde::surveiller(int prise, qint64 delaiMs, const void* lien)
{
    const std::lock_guard verrou(m_mutex);
    // Pre-incrementing makes numbers start at 1, which keeps 0 free to mean not watched.
    const quint64 numero = ++m_dernier;
    m_appels.emplace(numero, Appel { prise, std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs), lien });
    // Wakes the thread so it recomputes its wake time when this deadline is earlier than the one
    // it is waiting for.
    m_reveil.notify_all();
    return numero;
}

void ChienDeGarde::oublier(quint64 numero)
{
    const std::lock_guard verrou(m_mutex);
    m_appels.erase(numero);
}

bool ChienDeGarde::estCoupe(quint64 numero) const
{
    const std::lock_guard verrou(m_mutex);
    const auto appel = m_appels.find(numero);
    // A number that was already forgotten reads as not cut.
    return appel != m_appels.end() && appel->second.coupe;
}

void ChienDeGarde::couper(const void* lien)
{
    const std::lock_guard verrou(m_mutex);
    for (auto& [numero, appel] : m_appels) {
        // Skipping calls that are already cut means no socket is shut down twice and each call
        // logs its warning only once.
        if (appel.lien == lien && !appel.coupe)
            couperPrise(appel);
    }
}

// Shutting down (not closing) leaves the descriptor to its owner, so it can
// never be reused under a call still in flight; the call is still
// registered here, hence still in flight, while this runs under the mutex.
void ChienDeGarde::couperPrise(Appel& appel)
{
    appel.coupe = true;
    ::shutdown(appel.prise, SHUT_RDWR);
    qCWarning(diagData) << "database call cut: no answer before its deadline";
}

void ChienDeGarde::veiller()
{
    std::unique_lock verrou(m_mutex);
    while (!m_fin) {
        // Instant::max means no call is pending, so the thread waits with no deadline until
        // surveiller or the destructor notifies it.
        Instant prochaine = Instant::max();
        const Instant maintenant = std::chrono::steady_clock::now();
        for (auto& [numero, appel] : m_appels) {
            if (appel.coupe)
                continue;
            // Example: a call registered at t with a 5000 ms delay: wait_until returns at t+5000,
            // echeance <= maintenant holds, and the call is cut. A spurious wake-up just runs the
            // loop again.
            if (appel.echeance <= maintenant)
                couperPrise(appel);
            else
                prochaine = std::min(prochaine, appel.echeance);
        }
        if (prochaine == Instant::max())
            m_reveil.wait(verrou);
        else
            m_reveil.wait_until(verrou, prochaine);
    }
}
