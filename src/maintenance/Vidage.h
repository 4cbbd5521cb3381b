#pragma once

#include "maintenance/ModeleMachine.h"

#include <QString>

class Base;
class Station;

// Empties one loading unit of a cabinet: its loaded slots become empty and
// as many units go back to the warehouse stock of the article the planogram
// assigns to that unit (whatever the slots held); the emptying is recorded
// among the maintenance movements.
class Vidage
{
public:
    Vidage(const Station& station, Base& base);

    // False when the unit holds nothing or the database failed; then
    // nothing changed.
    bool ViderEtage(int etage, int machine);
    bool ViderColonne(int colonne, int machine);
    bool ViderCasier(int casier, int machine);

private:
    bool vider(const QString& contexte, ModeleMachine::Unite typeUnite, int unite, int machine);

    const Station& m_station;
    Base& m_base;
};
