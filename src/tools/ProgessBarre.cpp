/*
 * A gauge made of two children over the widget's own painted background: a QFrame filled with
 * FillCouleur whose width setValue sets, and a QLabel with the value that disposer stretches
 * across the width and centres vertically. Font changes, resizes and showing rerun disposer, which
 * keeps the frame's width and only refits its height and the label.
 */
#include "tools/ProgessBarre.h"

#include <QFrame>
#include <QLabel>

#include <cmath>

namespace {

void peindre(QWidget* widget, QPalette::ColorRole role, const QColor& couleur)
{
    QPalette palette = widget->palette();
    palette.setColor(role, couleur);
    widget->setPalette(palette);
}

} // namespace

ProgessBarre::ProgessBarre(QWidget* parent)
    : QWidget(parent)
    , m_rectangle(new QFrame(this))
    , m_texte(new QLabel(QStringLiteral("100%"), this))
{
    setAutoFillBackground(true);
    m_rectangle->setAutoFillBackground(true);
    m_rectangle->setFrameShape(QFrame::NoFrame);
    setBackColor(Qt::white);
    setFillCouleur(QColor(0, 0, 255));
    m_texte->setAlignment(Qt::AlignCenter);
    m_texte->setAttribute(Qt::WA_TransparentForMouseEvents);
    peindre(m_texte, QPalette::WindowText, QColor(255, 0, 0));
    // Starts empty: zero width until the first setValue.
    m_rectangle->setGeometry(0, 0, 0, height());
    disposer();
}

QColor ProgessBarre::BackColor() const
{
    return palette().color(QPalette::Window);
}

void ProgessBarre::setBackColor(const QColor& couleur)
{
    peindre(this, QPalette::Window, couleur);
}

QColor ProgessBarre::FillCouleur() const
{
    return m_rectangle->palette().color(QPalette::Window);
}

void ProgessBarre::setFillCouleur(const QColor& couleur)
{
    peindre(m_rectangle, QPalette::Window, couleur);
}

int ProgessBarre::FontSize() const
{
    // Rounded from the real point size, so a fractional size reads as the nearest integer.
    return qRound(m_texte->font().pointSizeF());
}

void ProgessBarre::setFontSize(int taille)
{
    QFont police = m_texte->font();
    police.setPointSize(qMax(1, taille));
    m_texte->setFont(police);
    disposer();
}

bool ProgessBarre::FontBold() const
{
    return m_texte->font().bold();
}

void ProgessBarre::setFontBold(bool gras)
{
    QFont police = m_texte->font();
    police.setBold(gras);
    m_texte->setFont(police);
    disposer();
}

void ProgessBarre::setValue(int valeur)
{
    // A share of the current width: 200 pixels at 37 gives lround(74.0) = 74; a negative value
    // ends at 0 through qMax.
    const int largeur = static_cast<int>(std::lround(width() / 100.0 * valeur));
    m_rectangle->setGeometry(0, 0, qMax(0, largeur), height());
    m_texte->setText(QString::number(valeur) + QLatin1Char('%'));
}

void ProgessBarre::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    disposer();
}

void ProgessBarre::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    disposer();
}

// The bar takes the full height; the label the full width, centred
// vertically over the bar.
void ProgessBarre::disposer()
{
    m_rectangle->setGeometry(0, 0, m_rectangle->width(), height());
    const int hauteurTexte = m_texte->sizeHint().height();
    // With height 30 and a 17-pixel label, (30 - 17) / 2 = 6.5 rounds to 7.
    const int haut = m_rectangle->y() + static_cast<int>(std::lround((height() - hauteurTexte) / 2.0));
    m_texte->setGeometry(m_rectangle->x(), haut, width(), hauteurTexte);
    // Raised so the text stays above the frame, which can grow across it.
    m_texte->raise();
}
