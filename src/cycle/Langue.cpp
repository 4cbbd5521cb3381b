#include "cycle/Langue.h"

#include "core/Station.h"

namespace Langue {

namespace {

constexpr int MessageTapezCode = 5;

} // namespace

void ChargerLangue(Station& station, const QString& code)
{
    station.parametres.Langue = code;
    station.catalogue.ChargerMessages(code);
    appliquerMessageAttente(station);
}

void appliquerMessageAttente(Station& station)
{
    if (station.parametres.TypeLecteurBadge == TypeLecteur::SaisieMatricule)
        station.catalogue.setMessageAttente(station.catalogue.message(MessageTapezCode));
}

} // namespace Langue
