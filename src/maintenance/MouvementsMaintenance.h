#pragma once

#include "maintenance/ModeleMachine.h"

#include <QSqlError>
#include <QString>
#include <QVariant>

class Base;
class Station;

// The record of every stock movement made by maintenance, so that a stock
// difference can be explained: one row per unit touched by one operation,
// with who (the maintenance badge, the station's current user while the
// menu is open), when, which cabinet and unit, which
// article and how many slots were loaded and emptied. The table is created
// on the first use on a database that lacks it; a row is written in the
// transaction that moves the slots and the stock, so it exists exactly when
// they moved.
class MouvementsMaintenance
{
public:
    static constexpr const char* Table = "MouvementMaintenance";
    // Plain SQL every engine of the station takes; the date is text
    // "yyyy-MM-dd HH:mm:ss" (local time), which sorts as it reads.
    static constexpr const char* Creation = "CREATE TABLE MouvementMaintenance (LaDate VARCHAR(19) NOT NULL, "
                                            "Badge VARCHAR(50) NULL, Operation VARCHAR(20) NOT NULL, "
                                            "NoMachine INTEGER NOT NULL, TypeUnite VARCHAR(10) NOT NULL, "
                                            "Unite INTEGER NOT NULL, Reference INTEGER NULL, "
                                            "Charges INTEGER NOT NULL, Vides INTEGER NOT NULL)";

    // The operations, as written in the Operation column.
    static constexpr const char* Remplissage = "Tout Remplir";
    static constexpr const char* Vidage = "Vider";
    static constexpr const char* Validation = "Valider";

    struct Mouvement
    {
        int machine = 0;
        ModeleMachine::Unite typeUnite = ModeleMachine::Unite::Colonne;
        int unite = 0;
        qint64 reference = 0; // 0: no article (written NULL)
        int charges = 0;
        int vides = 0;
    };

    MouvementsMaintenance(const Station& station, Base& base, const QString& operation);

    // Makes sure the table exists; called before the operation's first
    // transaction. Another station may create it at the same moment.
    bool preparer(QSqlError& erreur);
    // One row, inside the caller's transaction; a unit with nothing moved
    // writes nothing.
    bool enregistrer(const Mouvement& mouvement, QSqlError& erreur);

private:
    const Station& m_station;
    Base& m_base;
    QString m_operation;
};
