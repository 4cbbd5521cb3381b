#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>

// The stall meter: how long the thread that owns it went without turning
// its event loop. A short real-time timer notes its own lateness; the
// longest lateness seen since the last reset is the longest stall. It
// measures real time, whatever clock the station runs on, and costs a
// wake-up every period: the program runs it only with --verbose, tests and
// benchmarks when they measure.
class MesureBlocages : public QObject
{
    Q_OBJECT

public:
    static constexpr int PeriodeParDefautMs = 10;

    // Starts measuring at once, on the calling thread's event loop.
    explicit MesureBlocages(int periodeMs = PeriodeParDefautMs, QObject* parent = nullptr);

    // The longest stall since the start or the last reset, in milliseconds
    // beyond the period; a stall still going on (read from inside it)
    // counts too. May be read from any thread; reset on the owning one.
    qint64 plusLongBlocageMs() const;
    void remettreAZero();

    // A stall at least this long is reported as it ends (signal
    // blocageSignale); 0 reports none.
    void setSeuilSignalementMs(qint64 seuilMs) { m_seuilSignalementMs = seuilMs; }

signals:
    void blocageSignale(qint64 dureeMs);

private:
    void tic();
    qint64 retardEnCoursMs() const;

    const int m_periodeMs;
    QTimer m_minuterie;
    QElapsedTimer m_depuisDernierTic;
    std::atomic<qint64> m_dernierTicMs { 0 };
    std::atomic<qint64> m_plusLongMs { 0 };
    qint64 m_seuilSignalementMs = 0;
};
