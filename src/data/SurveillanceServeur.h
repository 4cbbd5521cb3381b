#pragma once

#include "data/Dialecte.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class Base;
class LienServeur;

// Watches a database server from a thread of its own, so that a silent
// server is noticed while the station is idle and without the window
// thread ever waiting on it. Every `intervalleMs` it runs SELECT 1 on a
// connection of its own: through the engine's own probe where it has one
// (PostgreSQL: log-in and statement under one deadline), else through Qt,
// bounded by the log-in time-out and the watchdog's deadline. A server that does not answer cuts the link (the station's
// calls in flight end at once, new ones fail at once); each answer or
// silence is reported by `etat`, queued to the thread that made the watch.
class SurveillanceServeur : public QObject
{
    Q_OBJECT

public:
    // Watches the server of `base` (its driver, server, account and
    // options; the deadline of the probe is `delaiSondeMs`).
    SurveillanceServeur(const Base& base, int intervalleMs, qint64 delaiSondeMs, QObject* parent = nullptr);
    // Stops the watch; a probe in flight is cut.
    ~SurveillanceServeur() override;
    SurveillanceServeur(const SurveillanceServeur&) = delete;
    SurveillanceServeur& operator=(const SurveillanceServeur&) = delete;

    // Whether this watches the link of `base` (a Base opened anew has a link of its own).
    bool surveille(const Base& base) const;

signals:
    void etat(bool repond);

private:
    void veiller(const QString& nomConnexion);
    bool sonder(const QString& nomConnexion) const;
    // Waits for the next probe; false once stopping.
    bool attendre();

    QString m_pilote;
    Dialecte::Serveur m_serveur;
    std::shared_ptr<const Dialecte> m_dialecte;
    std::shared_ptr<LienServeur> m_lien;
    // The probe's own link: cut when the watch stops.
    std::shared_ptr<LienServeur> m_lienSonde;
    const int m_intervalleMs;
    const qint64 m_delaiSondeMs;
    std::mutex m_mutex;
    std::condition_variable m_reveil;
    bool m_fin = false;
    // Read by a probe in flight, which then gives up at once.
    std::atomic_bool m_arret { false };
    std::thread m_fil;
};
