/*
 * Garde counts nested activities in m_profondeur. Requests made while one runs wait in m_demandes,
 * keyed by name. When the outermost Garde ends, one queued run of executerDemandes is posted.
 */
#include "core/Activites.h"

#include <QMetaObject>

Activites::Garde::Garde(Activites& activites)
    : m_activites(activites)
{
    ++m_activites.m_profondeur;
}

Activites::Garde::~Garde()
{
    m_activites.sortir();
}

void Activites::quandInactive(const QString& nom, std::function<void()> action)
{
    // Idle but with requests still waiting, the new one queues behind them so that order holds.
    if (!enCours() && m_demandes.isEmpty()) {
        action();
        return;
    }
    if (!enAttente(nom))
        m_demandes.append({ nom, std::move(action) });
}

bool Activites::enAttente(const QString& nom) const
{
    for (const Demande& demande : m_demandes) {
        if (demande.nom == nom)
            return true;
    }
    return false;
}

void Activites::sortir()
{
    // m_planifie stops a second exit from posting another run before the first one has happened.
    if (--m_profondeur > 0 || m_demandes.isEmpty() || m_planifie)
        return;
    // Not from here: the activity's own stack is still unwinding.
    m_planifie = true;
    QMetaObject::invokeMethod(this, &Activites::executerDemandes, Qt::QueuedConnection);
}

void Activites::executerDemandes()
{
    m_planifie = false;
    // Stops as soon as a request opens a new activity; that activity's end posts the next run.
    while (!enCours() && !m_demandes.isEmpty()) {
        const Demande demande = m_demandes.takeFirst();
        demande.action();
    }
}
