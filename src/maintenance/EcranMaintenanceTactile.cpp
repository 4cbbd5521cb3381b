/*
 * Shows FrmMaintenance over the station window and blocks in executer until it closes.
 */
#include "maintenance/EcranMaintenanceTactile.h"

#include "maintenance/FrmMaintenance.h"

EcranMaintenanceTactile::EcranMaintenanceTactile(Station& station, QWidget* fenetre)
    : m_station(station)
    , m_fenetre(fenetre)
{
}

void EcranMaintenanceTactile::ouvrirMaintenance()
{
    FrmMaintenance fenetre(m_station, m_fenetre);
    fenetre.executer();
}
