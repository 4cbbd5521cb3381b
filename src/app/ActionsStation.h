#pragma once

#include "cycle/ActionsService.h"

class ArretStation;
class CycleVente;
class FenetreStation;
class Station;

// The effects of the service keys on a running station.
class ActionsStation : public ActionsService
{
public:
    ActionsStation(Station& station, ArretStation& arret);

    void setCycleVente(CycleVente* cycleVente) { m_cycleVente = cycleVente; }
    // Its on-screen keypad is disabled after a service dispense.
    void setFenetre(FenetreStation* fenetre) { m_fenetre = fenetre; }

    // Article selection and dispensing with the profile that opens every
    // article.
    void distributionService() override;
    // The orderly end of the station.
    void quitter(bool afficherHorsService) override;

private:
    Station& m_station;
    ArretStation& m_arret;
    CycleVente* m_cycleVente = nullptr;
    FenetreStation* m_fenetre = nullptr;
};
