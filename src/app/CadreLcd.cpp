/*
 * Paints the display frame behind its line labels: a rounded dark glass, filled and then outlined,
 * and for each label registered through ajouterLigne a row of Colonnes rounded cells, one
 * character wide each, sized from that label's font. The labels sit in the frame's layout, so they
 * are its children and draw their text over these cells.
 */
#include "app/CadreLcd.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Verre(0x07, 0x1a, 0x10);
const QColor Bordure(0x22, 0x35, 0x2b);
const QColor Cellule(0x0b, 0x26, 0x18);

} // namespace

CadreLcd::CadreLcd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Ecran"));
}

void CadreLcd::ajouterLigne(QLabel* ligne)
{
    m_lignes.append(ligne);
}

void CadreLcd::paintEvent(QPaintEvent*)
{
    QPainter peintre(this);
    peintre.setRenderHint(QPainter::Antialiasing);
    const qreal rayon = height() / 10.0;
    // The border is at least 2 px and grows with the height; the glass is inset by half of it so
    // the whole stroke stays inside the widget.
    const qreal bord = qMax(2.0, height() / 80.0);
    QPainterPath verre;
    verre.addRoundedRect(QRectF(rect()).adjusted(bord / 2, bord / 2, -bord / 2, -bord / 2), rayon, rayon);
    peintre.fillPath(verre, Verre);
    peintre.setPen(QPen(Bordure, bord));
    peintre.drawPath(verre);

    peintre.setPen(Qt::NoPen);
    peintre.setBrush(Cellule);
    for (const QLabel* ligne : m_lignes) {
        const QFontMetricsF mesure(ligne->font());
        // The cell pitch is the advance of '0', which fits a fixed-pitch font; e.g. an advance of
        // 30 px gives a gap of 2.5 px (30 / 12), so each cell is 27.5 px wide and starts 1.25 px
        // into its column.
        const qreal pas = mesure.horizontalAdvance(QLatin1Char('0'));
        const qreal ecart = qMax(1.0, pas / 12);
        // The label's geometry is in the frame's coordinates because the label is laid out inside
        // the frame.
        const QRect zone = ligne->geometry();
        // Centres the cells vertically on the label's text height.
        const qreal haut = zone.y() + (zone.height() - mesure.height()) / 2;
        for (int colonne = 0; colonne < Colonnes; ++colonne) {
            const QRectF cellule(zone.x() + colonne * pas + ecart / 2, haut, pas - ecart, mesure.height());
            peintre.drawRoundedRect(cellule, ecart, ecart);
        }
    }
}
