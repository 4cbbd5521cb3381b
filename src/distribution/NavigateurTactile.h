#pragma once

#include "distribution/NavigateurProduits.h"

class DepotImages;
class QWidget;
class Station;

// The product list of a touch-screen station: FrmTactileHO over the
// station's window.
class NavigateurTactile : public NavigateurProduits
{
public:
    // `fenetre`: the window it covers and that gets its keys.
    NavigateurTactile(Station& station, DepotImages& images, QWidget* fenetre);

    bool disponible() const override { return true; }
    double choisirArticle() override;

private:
    Station& m_station;
    DepotImages& m_images;
    QWidget* m_fenetre;
};
