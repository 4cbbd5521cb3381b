#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class Notifications;
class Station;

// The daily stock-alert mail: when the AlertStock view lists an article,
// every article goes out with the number of slots holding it, as a
// fixed-width table 91 characters wide.
class AlerteStock
{
public:
    struct Ligne
    {
        QVariant reference;
        QVariant refFournisseur;
        QVariant designation;
        QVariant qteEnMachine;
    };

    AlerteStock(Station& station, Notifications& notifications);

    void VerifierAlertStock();

    // The table: heading, then one row and one separator line per article.
    static QString corps(const QList<Ligne>& lignes);

private:
    Station& m_station;
    Notifications& m_notifications;
};
