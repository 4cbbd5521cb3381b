#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

class Base;
class Station;

// Refills every cabinet of the station: each empty slot whose unit the
// planogram assigns an article is loaded with it, dated today, and the unit
// taken off the warehouse stock.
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
    // `valeurs`: the article, the load date, the cabinet and the unit.
    bool remplirUnite(QSqlQuery& charge, QSqlQuery& stock, const QVariantList& valeurs);
    bool echec(const QSqlError& erreur) const;

    const Station& m_station;
    Base& m_base;
};
