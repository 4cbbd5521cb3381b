/*
 * Runs a new FrmTactileHO for each choice and returns the code it recorded once executer returns.
 */
#include "distribution/NavigateurTactile.h"

#include "distribution/FrmTactileHO.h"

NavigateurTactile::NavigateurTactile(Station& station, DepotImages& images, QWidget* fenetre)
    : m_station(station)
    , m_images(images)
    , m_fenetre(fenetre)
{
}

double NavigateurTactile::choisirArticle()
{
    FrmTactileHO formulaire(m_station, m_images, m_fenetre);
    formulaire.executer();
    return formulaire.CodeChoisi();
}
