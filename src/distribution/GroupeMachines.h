#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// The cabinets served together from this station: `NbMachine` machines
// numbered from this station's own `Numero Machine` upwards. An article is
// looked for in them in that order.
class GroupeMachines
{
public:
    GroupeMachines(int numeroMachine, int nbMachine);

    // Machine numbers in search order (machine index 1 first).
    const QList<int>& numeros() const { return m_numeros; }
    int taille() const { return static_cast<int>(m_numeros.size()); }
    // Machine number of the 1-based index within the group.
    int numero(int indice) const { return m_numeros.at(indice - 1); }

    // WHERE clause selecting the group's rows of a table with a NoMachine
    // column; its placeholders take the values of numeros(), in order.
    QString filtre() const;
    QVariantList valeursFiltre() const;

private:
    QList<int> m_numeros;
};
