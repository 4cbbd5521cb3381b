#pragma once

#include "maintenance/MouvementsMaintenance.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

class Base;
class Station;

// Refills every cabinet of the station: each empty slot whose unit the
// planogram assigns an article is loaded with it, dated today, and the unit
// taken off the warehouse stock; each unit loaded is recorded among the
// maintenance movements.
class Rechargement
{
public:
    static constexpr const char* Contexte = "RemplirMachine";

    // Works on `base` (the station's connection or a window's own).
    Rechargement(const Station& station, Base& base);

    // False when the database failed; the units loaded before stay loaded.
    bool RemplirMachine();

private:
    bool remplirArmoire(int numero);
    // Loads the unit of `mouvement` (its cabinet, unit and article) and
    // sets the count of slots loaded in it.
    bool remplirUnite(QSqlQuery& charge, QSqlQuery& stock, MouvementsMaintenance::Mouvement& mouvement, const QVariant& date);
    bool echec(const QSqlError& erreur) const;

    const Station& m_station;
    Base& m_base;
    MouvementsMaintenance m_mouvements;
};
