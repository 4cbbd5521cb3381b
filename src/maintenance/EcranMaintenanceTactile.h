#pragma once

#include "maintenance/EcranMaintenance.h"

class QWidget;
class Station;

// The maintenance window of a touch-screen station, FrmMaintenance over
// the station's window.
class EcranMaintenanceTactile : public EcranMaintenance
{
public:
    EcranMaintenanceTactile(Station& station, QWidget* fenetre);

    void ouvrirMaintenance() override;

private:
    Station& m_station;
    QWidget* m_fenetre;
};
