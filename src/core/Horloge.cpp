/*
 * Holds the parts shared by every clock: the guards that count nested waits and mark a delivery,
 * and the whole-second waits built on the subclass's attendreQue. The wait depth and the depth
 * saved by SortieEnCours together decide, in attenteInterrompue, which waits a stop cuts short.
 */
#include "core/Horloge.h"

#include <cmath>

Horloge::AttenteReelle::AttenteReelle(Horloge& horloge)
    : m_horloge(horloge)
{
    ++m_horloge.m_attentesReelles;
}

Horloge::AttenteReelle::~AttenteReelle()
{
    --m_horloge.m_attentesReelles;
}

Horloge::SortieEnCours::SortieEnCours(Horloge& horloge)
    : m_horloge(horloge)
    , m_precedente(horloge.m_profondeurSortie)
{
    // Waits that the delivery starts itself run one level deeper than the depth saved here, which
    // is the level attenteInterrompue leaves running.
    m_horloge.m_profondeurSortie = m_horloge.m_profondeur;
}

Horloge::SortieEnCours::~SortieEnCours()
{
    m_horloge.m_profondeurSortie = m_precedente;
    // A stop that waited for the delivery ends the waits around it now.
    if (m_horloge.m_arretDemande)
        m_horloge.reveiller();
}

Horloge::Profondeur::Profondeur(Horloge& horloge)
    : m_horloge(horloge)
{
    ++m_horloge.m_profondeur;
}

Horloge::Profondeur::~Profondeur()
{
    --m_horloge.m_profondeur;
}

Horloge::Horloge(QObject* parent)
    : QObject(parent)
{
}

int Horloge::secondesDepuisMinuit() const
{
    return maintenant().time().msecsSinceStartOfDay() / 1000;
}

void Horloge::AttendreSecondes(double secondes)
{
    // Whole seconds, as the date-and-time clock counts them.
    const QDateTime debut = maintenant();
    const qint64 requis = static_cast<qint64>(std::ceil(secondes));
    const qint64 finMs = (debut.toSecsSinceEpoch() + requis) * 1000;
    // Example: starting at 10:00:00.700 with 1.2 seconds, requis is 2 and the end is 10:00:02.000,
    // so the wait lasts 1300 ms.
    attendreMs(finMs - debut.toMSecsSinceEpoch());
}

void Horloge::attendreMs(qint64 delaiMs)
{
    attendreQue([] { return false; }, delaiMs);
}

void Horloge::demanderArret()
{
    m_arretDemande = true;
    reveiller();
}

bool Horloge::attenteInterrompue() const
{
    // Example: a delivery begun with no wait open saves 0, so its own wait at depth 1 keeps
    // running, while a timer handler's wait inside it, at depth 2, returns. With no delivery, -2 +
    // 1 never matches, so every wait stops.
    return m_arretDemande && m_profondeur != m_profondeurSortie + 1;
}
