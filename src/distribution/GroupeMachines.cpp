/*
 * Lists a group's consecutive machine numbers and turns them into an SQL condition whose
 * placeholders valeursFiltre fills, one per number, in the same order.
 */
#include "distribution/GroupeMachines.h"

#include <QStringList>

#include <algorithm>

GroupeMachines::GroupeMachines(int numeroMachine, int nbMachine)
{
    // At least one machine is kept: numeroMachine 3 gives {3} for nbMachine 0 and {3, 4} for
    // nbMachine 2.
    const int nombre = std::max(1, nbMachine);
    for (int i = 1; i <= nombre; ++i)
        m_numeros.append(numeroMachine + i - 1);
}

QString GroupeMachines::filtre() const
{
    if (m_numeros.size() < 2)
        return QStringLiteral(" NoMachine = ?");
    QStringList termes;
    for (int i = 0; i < m_numeros.size(); ++i)
        termes.append(QStringLiteral(" (NoMachine = ?)"));
    return termes.join(QStringLiteral(" OR"));
}

QVariantList GroupeMachines::valeursFiltre() const
{
    QVariantList valeurs;
    for (int numero : m_numeros)
        valeurs.append(numero);
    return valeurs;
}
