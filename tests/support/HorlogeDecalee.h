#pragma once

#include "core/HorlogeSysteme.h"

#include <QDateTime>

// Wall time moved by a fixed offset, running at the real pace: a test of a
// daily window sets it to midday, so the window never crosses midnight
// whatever the hour the test runs at.
class HorlogeDecalee : public HorlogeSysteme
{
public:
    void decalerVers(const QTime& heure)
    {
        const QDateTime maintenant = QDateTime::currentDateTime();
        m_decalageMs = maintenant.msecsTo(QDateTime(maintenant.date(), heure));
    }

    QDateTime maintenant() const override { return HorlogeSysteme::maintenant().addMSecs(m_decalageMs); }

private:
    qint64 m_decalageMs = 0;
};
