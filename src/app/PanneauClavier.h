#pragma once

#include <QFrame>

class Clavier;
class QPushButton;

// The on-screen keypad SSPanelClavier: twelve keys Command1, "0" to "9",
// "OK" and "ANN", that feed the keypad buffers like the physical keys.
class PanneauClavier : public QFrame
{
    Q_OBJECT

public:
    PanneauClavier(Clavier& clavier, QWidget* parent = nullptr);

    // Key captions in the order of the Command1 array.
    static QStringList legendes();
    void appliquerEchelle(double facteur);

private:
    QList<QPushButton*> m_touches;
};
