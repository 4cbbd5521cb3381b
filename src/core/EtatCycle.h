#pragma once

#include <QString>

// The main form's cycle state shared by the keypad, the service loop and
// the dialogs of a vending cycle.
struct EtatCycle
{
    QString SaisieClavier; // digits, or exactly "OK" / "ANN"
    QString SaisieChiffres; // digits only
    bool DialogueEnCours = false; // keys are echoed on the display
    bool TraitementEnCours = false; // service ticks do nothing
    QString DernierBadge;
    int CompteurInactiviteClavier = 0;

    // Last dispense, for the reopen follow-up.
    int DernierEmplacement = 0;
    int DerniereMachine = 0;
    int DernierTypeMachine = 0;
    int MachineCourante = 1;

    void viderSaisies()
    {
        SaisieClavier.clear();
        SaisieChiffres.clear();
    }
};
