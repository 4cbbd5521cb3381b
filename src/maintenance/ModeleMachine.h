#pragma once

#include <QHash>
#include <QList>
#include <QSqlError>
#include <QString>

class Base;
class Station;

// How the station sees the cabinets it drives: their numbers, their floors
// and columns by type, the unit by which each is loaded and emptied, what its
// planogram assigns to each unit and how full it is. Refill, emptying, the
// maintenance screen and the fill display all read the cabinets through it.
class ModeleMachine
{
public:
    // The loading unit of a cabinet (Machines.Chargement).
    enum class Unite
    {
        Etage, // "ETAGE": every slot of one floor
        Casier, // "CASIER": one slot (locker), by its number
        Colonne, // anything else: every slot of one column
    };

    struct Dimensions
    {
        int etages = 0;
        int colonnes = 0;
        int emplacements() const { return etages * colonnes; }
    };

    // A cabinet as its Machines row describes it.
    struct Armoire
    {
        int numero = 0;
        int type = 0;
        QString chargement;
        Unite unite = Unite::Colonne;
        Dimensions dimensions; // from the row's type
    };

    struct Remplissage
    {
        int charges = 0;
        int emplacements = 0;
        // Loaded slots over all slots in whole percent, halves to even; 0 without slots.
        int taux() const;
    };

    // Floors and columns of a cabinet type; type 7 and unknown types have none.
    static Dimensions dimensions(int type);
    static Unite unite(const QString& chargement);
    // The slot column holding a slot's unit number: "Etage", "NoEmpl" or "Colonne".
    static QString colonneUnite(Unite unite);

    explicit ModeleMachine(const Station& station);

    // The station's own cabinet number, read again from automat.ini so that
    // a change of the file needs no restart.
    int numeroStation() const;
    // The cabinets the station drives: numeroStation() .. + NbMachine - 1.
    QList<int> armoires() const;
    // The type of key "Machine<cle>" of [Type] as read at start-up; 0 outside 1..10.
    int typeParametre(int cle) const;

    // Reads on `base`. Each returns false with `erreur` set when the
    // database fails; a cabinet without Machines row is such a failure.
    static bool lireArmoire(const Base& base, int numero, Armoire& armoire, QSqlError& erreur);
    static bool lireRemplissage(const Base& base, int numero, Remplissage& remplissage, QSqlError& erreur);
    // The article the planogram assigns to each unit; units whose
    // ReferenceArticle is NULL or 0 are left out (they are never loaded).
    static bool lirePlanogramme(const Base& base, int numero, QHash<int, qint64>& planogramme, QSqlError& erreur);

private:
    const Station& m_station;
};
