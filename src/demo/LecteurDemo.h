#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/FabriqueLecteurBadge.h"

#include <QString>

#include <memory>

class CleEuroKeySimulee;
class LecteurCartesSimule;
class PresentateurBadges;

// The demo's badge reader of one reader kind, on the simulator panel's
// side: a pseudo-terminal for the serial readers (badge frames, the key
// reader, the card reader); the tag readers are the simulator libraries of
// the station folder, driven through lecteurs.ini.
class LecteurDemo
{
public:
    explicit LecteurDemo(TypeLecteur type);
    ~LecteurDemo();

    // The reader kind that --lecteur names; null when the text is no kind
    // of the reader table.
    static const FabriqueLecteurBadge::Genre* genreDemande(const QString& option);

    TypeLecteur type() const { return m_type; }
    // The device the station opens as COM1; empty for the tag readers.
    QString peripherique() const;
    bool estOuvert() const;
    QString erreur() const;

    // The simulated reader of the kind, null for the other kinds.
    PresentateurBadges* presentateur() const { return m_presentateur.get(); }
    CleEuroKeySimulee* cle() const { return m_cle.get(); }
    LecteurCartesSimule* cartes() const { return m_cartes.get(); }

private:
    TypeLecteur m_type;
    std::unique_ptr<PresentateurBadges> m_presentateur;
    std::unique_ptr<CleEuroKeySimulee> m_cle;
    std::unique_ptr<LecteurCartesSimule> m_cartes;
};
