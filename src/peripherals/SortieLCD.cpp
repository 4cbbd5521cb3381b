#include "peripherals/SortieLCD.h"

#include "peripherals/AfficheurLCD.h"
#include "peripherals/TexteLCD.h"

SortieLCD::SortieLCD(AfficheurLCD& afficheur)
    : m_afficheur(afficheur)
{
}

void SortieLCD::afficher(const QString& ligne1, const QString& ligne2)
{
    if (m_enCours) {
        m_enAttente = std::make_pair(ligne1, ligne2);
        return;
    }
    m_enCours = true;
    envoyer(ligne1, ligne2);
    while (m_enAttente) {
        const auto [suivante1, suivante2] = *std::exchange(m_enAttente, std::nullopt);
        envoyer(suivante1, suivante2);
    }
    m_enCours = false;
}

void SortieLCD::envoyer(const QString& ligne1, const QString& ligne2)
{
    m_afficheur.InitialiserLCD();
    for (const EnvoiLCD& envoi : TexteLCD::composer(ligne1, ligne2)) {
        if (envoi.genre == EnvoiLCD::Commande)
            m_afficheur.CommandeLCD(envoi.valeur);
        else
            m_afficheur.DonneeLCD(envoi.valeur);
    }
}
