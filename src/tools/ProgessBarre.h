#pragma once

#include <QColor>
#include <QWidget>

class QFrame;
class QLabel;

// The horizontal gauge of the maintenance screen: a filled rectangle whose
// width follows a percentage, the percentage written over it in red. The
// bar is sized when the value is set, not when the widget is resized.
class ProgessBarre : public QWidget
{
    Q_OBJECT

public:
    explicit ProgessBarre(QWidget* parent = nullptr);

    QColor BackColor() const;
    void setBackColor(const QColor& couleur);
    QColor FillCouleur() const;
    void setFillCouleur(const QColor& couleur);
    int FontSize() const;
    void setFontSize(int taille);
    bool FontBold() const;
    void setFontBold(bool gras);
    // Values are not limited: above 100 the bar runs past the right edge.
    void setValue(int valeur);

    // The parts, for the screens that look at them.
    const QFrame* rectangle() const { return m_rectangle; }
    const QLabel* texte() const { return m_texte; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;

private:
    void disposer();

    QFrame* m_rectangle;
    QLabel* m_texte;
};
