#include "distribution/ImageArticleEcran.h"

#include "distribution/DepotImages.h"

#include <QLabel>

ImageArticleEcran::ImageArticleEcran(DepotImages& depot, QLabel& cible, std::function<double()> facteur)
    : m_depot(depot)
    , m_cible(cible)
    , m_facteur(std::move(facteur))
{
}

QSizeF ImageArticleEcran::tailleAffichee(const QSize& taille)
{
    const double l = taille.width();
    const double h = taille.height();
    if (l < h)
        return { HauteurPortrait * l / h, HauteurPortrait };
    return { LargeurPaysage, LargeurPaysage * h / l };
}

// A name without picture hides the previous article's picture.
bool ImageArticleEcran::ChargerImage(const QString& nom)
{
    const QImage image = m_depot.imageBase(nom, QStringLiteral("ChargerImage"));
    if (image.isNull()) {
        masquer();
        return false;
    }
    const QSizeF taille = tailleAffichee(image.size()) * m_facteur();
    const QSize pixels(qMax(1, qRound(taille.width())), qMax(1, qRound(taille.height())));
    m_cible.setPixmap(m_depot.redimensionnee(QStringLiteral("base:") + nom, image, pixels));
    m_cible.resize(pixels);
    // Bottom left, above the status line and under the other controls: the
    // message panel and the keys of the keypad stay visible over it.
    if (const QWidget* fenetre = m_cible.parentWidget()) {
        const int bas = fenetre->height() - qRound(MargeBas * m_facteur());
        m_cible.move(qRound(MargeGauche * m_facteur()), qMax(0, bas - pixels.height()));
    }
    m_cible.show();
    m_cible.lower();
    return true;
}

void ImageArticleEcran::masquer()
{
    m_cible.hide();
    m_cible.clear();
}
