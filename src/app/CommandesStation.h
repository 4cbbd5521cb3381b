#pragma once

#include "distribution/CommandesFormulaire.h"

class BoucleService;
class FenetreStation;

// What the dispensing asks of the main form, on the running station: the
// service loop's timers and the on-screen keypad.
class CommandesStation : public CommandesFormulaire
{
public:
    CommandesStation(BoucleService& boucle, FenetreStation& fenetre);

    void arreterLectureBadge() override;
    void demarrerLectureBadge() override;
    void armerExtinctionAfficheur() override;
    void activerPanneauClavier(bool actif) override;
    void afficherStatut(const QString& texte) override;

private:
    BoucleService& m_boucle;
    FenetreStation& m_fenetre;
};
