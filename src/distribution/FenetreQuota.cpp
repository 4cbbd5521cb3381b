/*
 * Quota window back from tonight; e.g. periodicite 7 on a Monday with the option starts nine days
 * earlier, Saturday 23:59:59.
 */
#include "distribution/FenetreQuota.h"

FenetreQuota FenetreQuota::calculer(const QDate& aujourdhui, int periodicite, bool quotaWeekEnd)
{
    const int jours = (quotaWeekEnd && aujourdhui.dayOfWeek() == Qt::Monday) ? periodicite + 2 : periodicite;
    FenetreQuota fenetre;
    fenetre.fin = QDateTime(aujourdhui, QTime(23, 59, 59));
    fenetre.debut = fenetre.fin.addDays(-jours);
    return fenetre;
}
