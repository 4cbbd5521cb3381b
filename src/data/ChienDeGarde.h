#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// The deadline of every blocking call to a database server, enforced by the
// station itself. A server process that is stopped or hung still has its
// kernel acknowledge TCP, so the server's own time-outs and the keepalives
// never fire and the client library waits for ever. While a call is watched
// this thread shuts the connection's socket down once its deadline passes:
// the client library's wait ends at once with a lost-link error, on
// whichever thread made the call.
class ChienDeGarde
{
public:
    // The watchdog of the process (its thread starts at first use).
    static ChienDeGarde& instance();

    ~ChienDeGarde();
    ChienDeGarde(const ChienDeGarde&) = delete;
    ChienDeGarde& operator=(const ChienDeGarde&) = delete;

    // One blocking call under watch, from construction to destruction; the
    // socket stays the caller's (the watchdog never closes it, it only shuts
    // it down while the call is in flight). `lien` groups the calls of one
    // server (see couper). A socket < 0 or a delay <= 0 is not watched.
    class Surveillance
    {
    public:
        Surveillance(int prise, qint64 delaiMs, const void* lien);
        ~Surveillance();
        Surveillance(const Surveillance&) = delete;
        Surveillance& operator=(const Surveillance&) = delete;

        // The call was cut: its deadline passed or its server was given up.
        bool coupee() const;

    private:
        quint64 m_numero = 0;
    };

    // Cuts at once every call in flight to the server `lien` (found silent
    // by other means); calls made later are watched as usual.
    void couper(const void* lien);

private:
    using Instant = std::chrono::steady_clock::time_point;
    struct Appel
    {
        int prise;
        Instant echeance;
        const void* lien;
        bool coupe = false;
    };

    ChienDeGarde();
    quint64 surveiller(int prise, qint64 delaiMs, const void* lien);
    void oublier(quint64 numero);
    bool estCoupe(quint64 numero) const;
    void veiller();
    static void couperPrise(Appel& appel);

    mutable std::mutex m_mutex;
    std::condition_variable m_reveil;
    std::map<quint64, Appel> m_appels;
    quint64 m_dernier = 0;
    bool m_fin = false;
    std::thread m_fil;
};
