#pragma once

#include <atomic>

// The station's stop request as a flag any thread may read: a transfer or a
// job on a worker thread checks it between steps and gives up at once when
// the station is ending (F, STOP=OUI, SIGTERM). A part that can also be
// stopped on its own holds a token that follows the station's.
class JetonArret
{
public:
    JetonArret() = default;
    explicit JetonArret(const JetonArret* suivi)
        : m_suivi(suivi)
    {
    }
    JetonArret(const JetonArret&) = delete;
    JetonArret& operator=(const JetonArret&) = delete;

    void demander() { m_demande.store(true, std::memory_order_release); }
    bool demande() const { return m_demande.load(std::memory_order_acquire) || (m_suivi && m_suivi->demande()); }

private:
    std::atomic<bool> m_demande { false };
    const JetonArret* m_suivi = nullptr;
};
