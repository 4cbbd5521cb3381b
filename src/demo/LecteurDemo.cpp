#include "demo/LecteurDemo.h"

#include "demo/PresentateurBadges.h"
#include "peripherals/CleEuroKeySimulee.h"
#include "peripherals/LecteurCartesSimule.h"

LecteurDemo::LecteurDemo(TypeLecteur type)
    : m_type(type)
{
    if (estLecteurSerie(type))
        m_presentateur = std::make_unique<PresentateurBadges>();
    else if (type == TypeLecteur::Cle)
        m_cle = std::make_unique<CleEuroKeySimulee>();
    else if (type == TypeLecteur::CarteMotorisee)
        m_cartes = std::make_unique<LecteurCartesSimule>();
}

LecteurDemo::~LecteurDemo() = default;

const FabriqueLecteurBadge::Genre* LecteurDemo::genreDemande(const QString& option)
{
    bool nombre = false;
    const int numero = option.trimmed().toInt(&nombre);
    return nombre ? FabriqueLecteurBadge::genre(numero) : nullptr;
}

QString LecteurDemo::peripherique() const
{
    if (m_presentateur)
        return m_presentateur->peripherique();
    if (m_cle)
        return m_cle->peripherique();
    return m_cartes ? m_cartes->peripherique() : QString();
}

bool LecteurDemo::estOuvert() const
{
    if (m_presentateur)
        return m_presentateur->estOuvert();
    if (m_cle)
        return m_cle->estOuvert();
    return !m_cartes || m_cartes->estOuvert();
}

QString LecteurDemo::erreur() const
{
    if (m_presentateur)
        return m_presentateur->erreur();
    if (m_cle)
        return m_cle->erreur();
    return m_cartes ? m_cartes->erreur() : QString();
}
