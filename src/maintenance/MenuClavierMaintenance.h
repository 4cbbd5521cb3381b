#pragma once

#include "cycle/MenuMaintenance.h"

#include <QString>

class CommandesFormulaire;
class EcranMaintenance;
class PriseEnMain;
class Station;

// The maintenance menu on the keypad, opened by a maintenance badge or
// code: key 7 refills every cabinet after a confirmation, key 9 empties a
// floor, column or locker, the code 609 starts the remote-control host, ANN
// or 30 seconds without choice go back to the idle screen. A touch-screen
// station opens its maintenance window instead, when it has one.
class MenuClavierMaintenance : public MenuMaintenance
{
public:
    static constexpr int DelaiMs = 30000;
    static constexpr int PauseResultatSecondes = 3;

    // `priseEnMain` and `ecranTactile` may be null: no remote host, no window.
    MenuClavierMaintenance(Station& station, CommandesFormulaire& formulaire, PriseEnMain* priseEnMain = nullptr,
        EcranMaintenance* ecranTactile = nullptr);

    void setEcranTactile(EcranMaintenance* ecran) { m_ecranTactile = ecran; }

    void OuvrirMenuMaintenance() override;

    // Key 7: "Rechargement ?", OK refills every cabinet of the station.
    void confirmerRechargement();

private:
    void lancerPriseEnMain();
    void terminer();
    void desactiverPanneau();

    Station& m_station;
    CommandesFormulaire& m_formulaire;
    PriseEnMain* m_priseEnMain;
    EcranMaintenance* m_ecranTactile;
};
