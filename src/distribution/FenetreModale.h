#pragma once

#include <QWidget>

class Horloge;

// A window shown over the station until it is closed. The wait runs
// through the station's clock, so a test drives it in virtual time and the
// window goes away when the application quits.
class FenetreModale : public QWidget
{
    Q_OBJECT

public:
    FenetreModale(Horloge& horloge, QWidget* parent = nullptr);

    // Shows the window modally and returns once it is closed.
    void executer();
    bool enCours() const { return m_enCours; }

signals:
    void fermee();

protected:
    Horloge& horloge() const { return m_horloge; }
    void closeEvent(QCloseEvent* evenement) override;
    // Called once shown, before the wait: the window's opening work.
    virtual void ouverture() {}

private:
    Horloge& m_horloge;
    bool m_enCours = false;
};
