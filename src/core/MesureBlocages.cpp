/*
 * Each tick of a precise timer measures its own lateness against an elapsed clock, keeps the
 * largest, and signals it past a threshold; other threads read the results through atomics.
 */
#include "core/MesureBlocages.h"

#include <algorithm>

MesureBlocages::MesureBlocages(int periodeMs, QObject* parent)
    : QObject(parent)
    , m_periodeMs(std::max(1, periodeMs))
{
    m_depuisDernierTic.start();
    m_minuterie.setTimerType(Qt::PreciseTimer);
    m_minuterie.setInterval(m_periodeMs);
    connect(&m_minuterie, &QTimer::timeout, this, &MesureBlocages::tic);
    m_minuterie.start();
}

qint64 MesureBlocages::plusLongBlocageMs() const
{
    return std::max(m_plusLongMs.load(), retardEnCoursMs());
}

void MesureBlocages::remettreAZero()
{
    m_dernierTicMs = m_depuisDernierTic.elapsed();
    m_plusLongMs = 0;
}

qint64 MesureBlocages::retardEnCoursMs() const
{
    // With a 10 ms period, a tick 35 ms after the previous one gives 25 ms; any earlier tick gives
    // 0.
    return std::max<qint64>(0, m_depuisDernierTic.elapsed() - m_dernierTicMs.load() - m_periodeMs);
}

void MesureBlocages::tic()
{
    const qint64 retard = retardEnCoursMs();
    m_dernierTicMs = m_depuisDernierTic.elapsed();
    if (retard > m_plusLongMs)
        m_plusLongMs = retard;
    if (m_seuilSignalementMs > 0 && retard >= m_seuilSignalementMs)
        emit blocageSignale(retard);
}
