#pragma once

#include "maintenance/ModeleMachine.h"

#include <QHash>
#include <QSqlError>

class Base;
class Station;

// Applies the marks of one column of the maintenance screen in one
// transaction: a loaded slot marked empty is emptied and its unit goes back
// to stock, an empty slot marked loaded receives its unit's planogram
// article and one unit leaves the stock. Each slot is accounted to the
// article the planogram assigns to its own unit (the column, its floor on a
// floor-loaded cabinet, the locker itself on a locker cabinet), so lockers
// of one column holding different articles each move their own article.
// Load dates are left as they are. Each unit moved is recorded among the
// maintenance movements in the same transaction.
class ValidationColonne
{
public:
    static constexpr const char* Contexte = "frmMaintenance Command6_Click";

    ValidationColonne(const Station& station, Base& base);

    // `marques`: floor -> true when its slot should hold an article, false
    // when it should be empty; floors without mark are left alone. False
    // when the database failed: then nothing changed and the error is logged.
    // `sansArticle`: the floors marked to be loaded that were not, as their
    // unit has no planogram article.
    bool valider(const ModeleMachine::Armoire& armoire, int colonne, const QHash<int, bool>& marques, QList<int>& sansArticle);

private:
    struct Emplacement
    {
        int noEmpl = 0;
        int etage = 0;
        bool charge = false;
    };

    bool lireColonne(int machine, int colonne, QList<Emplacement>& emplacements);
    // Guarded single-slot change; `change` tells whether this statement
    // really moved the slot (another station may have been first).
    bool changer(const QString& sql, const QVariantList& valeurs, bool& change);
    bool echec(const QSqlError& erreur) const;

    const Station& m_station;
    Base& m_base;
};
