/*
 * Keeps virtual time as milliseconds since the epoch; only waits and reglerHeure move it.
 * attendreQue processes events and checks the predicate. It then jumps to the earliest of the
 * scripted events, the timer deadlines and its own limit, and fires whatever is due. Timers
 * register themselves when created and are held by QPointer, so deleted ones drop out.
 */
#include "core/HorlogeVirtuelle.h"

#include "core/Minuterie.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class MinuterieVirtuelle : public Minuterie
{
public:
    MinuterieVirtuelle(HorlogeVirtuelle& horloge, QObject* parent)
        : Minuterie(parent)
        , m_horloge(horloge)
    {
    }

    void start() override
    {
        Minuterie::start();
        // An interval of zero or less still schedules one millisecond ahead, so a timer cannot
        // fire again and again without virtual time moving.
        m_echeance = m_horloge.m_ms + qMax(1, m_interval);
    }

    // -1 marks a stopped timer, so prochainInstant passes over it.
    qint64 echeance() const { return m_actif ? m_echeance : -1; }

    void echoir(qint64 maintenant)
    {
        if (!m_actif || m_echeance > maintenant)
            return;
        // The next deadline counts from the instant of firing, so a timer left behind by
        // reglerHeure fires once rather than once per missed period.
        m_echeance = maintenant + qMax(1, m_interval);
        declencher();
    }

private:
    HorlogeVirtuelle& m_horloge;
    qint64 m_echeance = 0;
};

HorlogeVirtuelle::HorlogeVirtuelle(const QDateTime& depart, QObject* parent)
    : Horloge(parent)
    , m_ms(depart.toMSecsSinceEpoch())
{
}

QDateTime HorlogeVirtuelle::maintenant() const
{
    return QDateTime::fromMSecsSinceEpoch(m_ms);
}

void HorlogeVirtuelle::reglerHeure(const QDateTime& instant)
{
    m_ms = instant.toMSecsSinceEpoch();
}

void HorlogeVirtuelle::programmer(qint64 delaiMs, std::function<void()> action)
{
    // m_ordre breaks ties, so events due at the same instant run in the order they were scheduled;
    // the delay counts from the current virtual time.
    m_evenements.append({ m_ms + delaiMs, m_ordre++, std::move(action) });
}

void HorlogeVirtuelle::avancer(qint64 delaiMs)
{
    attendreQue([] { return false; }, delaiMs);
}

Minuterie* HorlogeVirtuelle::creerMinuterie(QObject* parent)
{
    auto* minuterie = new MinuterieVirtuelle(*this, parent);
    inscrire(minuterie);
    return minuterie;
}

void HorlogeVirtuelle::inscrire(MinuterieVirtuelle* minuterie)
{
    m_minuteries.append(minuterie);
}

qint64 HorlogeVirtuelle::prochainInstant(qint64 limite) const
{
    qint64 prochain = limite;
    for (const Evenement& e : m_evenements)
        prochain = std::min(prochain, e.instant);
    for (const auto& minuterie : m_minuteries) {
        if (minuterie && minuterie->echeance() >= 0)
            prochain = std::min(prochain, minuterie->echeance());
    }
    // Clamped to the present, so time never runs backwards; an event scheduled with a negative
    // delay fires at once.
    return std::max(prochain, m_ms);
}

void HorlogeVirtuelle::declencherEcheances()
{
    // Scripted events first, in the order they were scheduled, then timers.
    for (;;) {
        // The search runs again on every round, because an action may schedule further events, and
        // those are seen on the next round.
        auto due = std::min_element(m_evenements.begin(), m_evenements.end(), [](const Evenement& a, const Evenement& b) {
            return a.instant != b.instant ? a.instant < b.instant : a.ordre < b.ordre;
        });
        if (due == m_evenements.end() || due->instant > m_ms)
            break;
        // The action is moved out and erased before it runs, because it may append to m_evenements
        // and so invalidate the iterator.
        auto action = std::move(due->action);
        m_evenements.erase(due);
        action();
    }
    m_minuteries.removeAll(nullptr);
    // Works on a copy, so a handler that creates or deletes timers does not change the list being
    // walked; deleted timers show up as null QPointers.
    const auto minuteries = m_minuteries;
    for (const auto& minuterie : minuteries) {
        if (minuterie)
            minuterie->echoir(m_ms);
    }
}

bool HorlogeVirtuelle::attendreQue(const Predicat& predicat, qint64 delaiMs)
{
    const Profondeur profondeur(*this);
    // Example: at 1000 ms with a 30000 ms delay and a timer due at 5000, time jumps to 5000 and
    // the timer fires; time then jumps to 31000 unless something falls due sooner.
    const qint64 limite = m_ms + delaiMs;
    QElapsedTimer reel;
    reel.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (predicat())
            return true;
        if (attenteInterrompue() || m_ms >= limite)
            return false;
        // The slice is measured from the start of this wait, so one wait spends at most
        // m_trancheReelleMs of real time on real peers before virtual time starts jumping.
        const qint64 resteReel = m_trancheReelleMs - reel.elapsed();
        if (attentesReelles() > 0 && resteReel > 0) {
            attendreEvenementReel(resteReel);
            continue;
        }
        m_ms = prochainInstant(limite);
        declencherEcheances();
    }
}

// Sleeps until some event arrives (a socket, a child, a real timer) or the
// delay runs out, and serves it.
void HorlogeVirtuelle::attendreEvenementReel(qint64 delaiMs)
{
    QTimer reveil;
    reveil.setSingleShot(true);
    // The single-shot timer makes sure WaitForMoreEvents returns by the delay even when no real
    // event comes.
    reveil.start(static_cast<int>(delaiMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
