#pragma once

#include <QString>

// What the dispensing asks of the main form: its timers, its on-screen
// keypad and its status label. The main form implements it; without a
// form (headless runs) nothing happens.
class CommandesFormulaire
{
public:
    virtual ~CommandesFormulaire() = default;

    // The badge polling of the service loop: stopped while a hatch or a
    // locker waits for its OK, so that no new cycle starts meanwhile.
    virtual void arreterLectureBadge() {}
    virtual void demarrerLectureBadge() {}
    // Restarts the count-down that switches the reader and display off.
    virtual void armerExtinctionAfficheur() {}
    virtual void activerPanneauClavier(bool) {}
    // The on-screen OK and Annuler buttons.
    virtual void afficherBoutonsEcran(bool) {}
    virtual void afficherStatut(const QString&) {}
    // The network lamp names the sales set aside after repeated refusals
    // (0: none).
    virtual void afficherVentesEcartees(int) {}
};
