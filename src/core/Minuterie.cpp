/*
 * start and stop only set a flag; declencher emits tic while active, and the busy flag drops any
 * call made while a tic is still being handled.
 */
#include "core/Minuterie.h"

Minuterie::Minuterie(QObject* parent)
    : QObject(parent)
{
}

void Minuterie::setInterval(int ms)
{
    m_interval = ms;
}

void Minuterie::start()
{
    m_actif = true;
}

void Minuterie::stop()
{
    m_actif = false;
}

void Minuterie::declencher()
{
    if (!m_actif || m_enCours)
        return;
    m_enCours = true;
    emit tic();
    m_enCours = false;
}
