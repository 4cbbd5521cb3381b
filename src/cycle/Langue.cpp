#include "cycle/Langue.h"

#include "core/Station.h"

namespace Langue {

void ChargerLangue(Station& station, const QString& code)
{
    station.parametres.Langue = code;
    station.catalogue.ChargerMessages(code);
    appliquerMessageAttente(station);
}

void appliquerMessageAttente(Station& station)
{
    if (station.parametres.TypeLecteurBadge == TypeLecteur::SaisieMatricule)
        station.catalogue.setMessageAttente(station.catalogue.message(Catalogue::TapezVotreCode));
}

} // namespace Langue
