#pragma once

#include "distribution/CommandesFormulaire.h"

#include <memory>

class BoucleService;
class DelaiBoutonsEcran;
class FaceStation;
class FenetreStation;
class Station;

// What the dispensing asks of the main form, on the running station: the
// service loop's timers and the on-screen keypad.
class CommandesStation : public CommandesFormulaire
{
public:
    CommandesStation(BoucleService& boucle, FenetreStation& fenetre);
    ~CommandesStation() override;

    // The on-screen OK and Annuler buttons of the window, with their
    // 30-second time-out (TimerOuvrirMemePorteTactile) that either button stops.
    void brancherBoutonsEcran(Station& station, FaceStation& formulaire);

    void arreterLectureBadge() override;
    void demarrerLectureBadge() override;
    void armerExtinctionAfficheur() override;
    void activerPanneauClavier(bool actif) override;
    void afficherStatut(const QString& texte) override;
    void afficherVentesEcartees(int nombre) override;
    void afficherBoutonsEcran(bool visibles) override;

    DelaiBoutonsEcran* TimerOuvrirMemePorteTactile() const { return m_delai.get(); }

private:
    BoucleService& m_boucle;
    FenetreStation& m_fenetre;
    FaceStation* m_formulaire = nullptr;
    std::unique_ptr<DelaiBoutonsEcran> m_delai;
};
