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
