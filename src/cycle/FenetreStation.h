#pragma once

#include <QString>

// What the start-up and the service loop ask of the main window; the
// application's main form implements it.
class FenetreStation
{
public:
    virtual ~FenetreStation() = default;

    // Shows the window full screen, on top of everything.
    virtual void montrer() = 0;
    // One of the two status labels (0: version, 1: machine numbers), made visible.
    virtual void afficherStatut(int index, const QString& texte) = 0;
    // The on-screen keypad accepts keys only while enabled.
    virtual void activerClavierEcran(bool actif) = 0;
    // The status lamp turns green once the station serves.
    virtual void allumerLampe() = 0;
    // Keyboard focus to the window and its hidden input field.
    virtual void donnerFocus() = 0;
};
