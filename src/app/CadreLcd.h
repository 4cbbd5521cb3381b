#pragma once

#include "core/TexteAffichage.h"

#include <QList>
#include <QWidget>

class QLabel;

// The frame of the two display lines, drawn like the cabinet's character
// LCD: a dark green glass with the faint cells of its 20-column rows behind
// the text of each line.
class CadreLcd : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Colonnes = LargeurLigne;

    explicit CadreLcd(QWidget* parent = nullptr);

    // A line label laid out in the frame; its cells are drawn behind it.
    void ajouterLigne(QLabel* ligne);

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QList<QLabel*> m_lignes;
};
