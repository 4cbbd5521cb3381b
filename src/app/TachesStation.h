#pragma once

#include "data/TachesQuotidiennes.h"

#include <QObject>

#include <functional>
#include <memory>

class JetonArret;
class QThread;
class Station;

// The daily jobs the backup check starts. The stock-alert mail runs
// `alerteStock` in place. The ERP transfers (consumption exports, employee
// imports) run on a worker thread of their own, with a database connection
// of their own (Qt SQL connections belong to the thread that opened them):
// the GUI thread keeps serving badges, keys, timers and STOP while a
// transfer reads the database, waits on the FTP server or on the ERP. The
// outcome comes back through the event loop.
//
// A stop cancels the job in flight: its transfers end at once, it marks
// nothing more, and it reports nothing, so its record says it did not end
// and the next start runs it again.
class TachesStation : public QObject, public TachesQuotidiennes
{
    Q_OBJECT

public:
    // Longest wait for a cancelled job at the end of the station.
    static constexpr int AttenteArretMs = 1500;

    TachesStation(Station& station, std::function<void()> alerteStock);
    ~TachesStation() override;

    void lancer(Tache tache, Fin fin) override;
    // Cancels the job in flight and waits for its thread (AttenteArretMs at most).
    void arreter();
    bool occupe() const;

private:
    void demarrerTravail(Tache tache, Fin fin);

    Station& m_station;
    std::function<void()> m_alerteStock;
    std::unique_ptr<QThread> m_fil;
    std::shared_ptr<JetonArret> m_arret;
};
