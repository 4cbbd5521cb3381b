#pragma once

#include <QDateTime>
#include <QString>

// The counting window of a quota: the last `Periodicite` days ending tonight
// at 23:59:59, today included. With the week-end option a Monday window
// also takes in the Saturday and Sunday. Sales are counted from `debut`
// included to `fin` excluded.
struct FenetreQuota
{
    QDateTime debut;
    QDateTime fin;

    static FenetreQuota calculer(const QDate& aujourdhui, int periodicite, bool quotaWeekEnd);
};
