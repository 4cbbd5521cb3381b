/*
 * Keeps the last two lines shown and passes each message to every registered sink; the bool
 * argument is ignored.
 */
#include "core/Afficheur.h"

#include "core/SortieAffichage.h"

void Afficheur::AffichezMessage(bool, const QString& ligne1, const QString& ligne2)
{
    m_ligne1 = ligne1;
    m_ligne2 = ligne2;
    for (SortieAffichage* sortie : m_sorties)
        sortie->afficher(ligne1, ligne2);
}

void Afficheur::ajouterSortie(SortieAffichage* sortie)
{
    // A sink is added once, so it never gets the same message twice.
    if (!m_sorties.contains(sortie))
        m_sorties.append(sortie);
}

void Afficheur::retirerSortie(SortieAffichage* sortie)
{
    m_sorties.removeAll(sortie);
}
