#pragma once

#include "distribution/ImagesProduit.h"

#include <QSizeF>

#include <functional>

class DepotImages;
class QLabel;

// The article's picture on the main form of a touch-screen cabinet, from
// the database: a portrait picture 5535 twips high, any other 5414 twips
// wide (369 and 361 pixels of the 800x600 layout), scaled with the window.
class ImageArticleEcran : public ImagesProduit
{
public:
    static constexpr double TwipsParPixel = 15.0;
    static constexpr double HauteurPortrait = 5535 / TwipsParPixel;
    static constexpr double LargeurPaysage = 5414 / TwipsParPixel;
    static constexpr int MargeGauche = 12;
    static constexpr int MargeBas = 34;

    // `facteur` gives the window's scale against its 800x600 layout.
    ImageArticleEcran(DepotImages& depot, QLabel& cible, std::function<double()> facteur);

    bool ChargerImage(const QString& nom) override;
    void masquer() override;

    // The size a picture of `taille` is shown at, at scale 1.
    static QSizeF tailleAffichee(const QSize& taille);

private:
    DepotImages& m_depot;
    QLabel& m_cible;
    std::function<double()> m_facteur;
};
