#include "peripherals/FabriqueLecteurBadge.h"

#include "peripherals/LecteurACR120.h"
#include "peripherals/LecteurCarteMotorise.h"
#include "peripherals/LecteurEuroKey.h"
#include "peripherals/LecteurTag125.h"

std::unique_ptr<SourceTrames> FabriqueLecteurBadge::creer(Station& station, TypeLecteur type)
{
    switch (type) {
    case TypeLecteur::Cle:
        return std::make_unique<LecteurEuroKey>(station);
    case TypeLecteur::CarteMotorisee:
        return std::make_unique<LecteurCarteMotorise>(station);
    case TypeLecteur::Tag125: {
        auto lecteur = std::make_unique<LecteurTag125>(station);
        if (!lecteur->InitLecteurTag125())
            return nullptr;
        return lecteur;
    }
    case TypeLecteur::SansContact: {
        auto lecteur = std::make_unique<LecteurACR120>(station);
        if (lecteur->OuvrirACR120() != LecteurACR120::Ok)
            return nullptr;
        return lecteur;
    }
    default:
        return nullptr;
    }
}
