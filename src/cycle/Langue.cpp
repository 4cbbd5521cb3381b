/*
 * Sets the station's language code and reloads the catalogue in that language, then reapplies the
 * idle prompt; that must come after the reload so the staff-number prompt is taken from the new
 * language.
 */
#include "cycle/Langue.h"

#include "core/Station.h"

namespace Langue {

namespace {

constexpr int TypeSaisieMatricule = 4;

} // namespace

void ChargerLangue(Station& station, const QString& code)
{
    station.parametres.Langue = code;
    station.catalogue.ChargerMessages(code);
    appliquerMessageAttente(station);
}

void appliquerMessageAttente(Station& station)
{
    if (station.parametres.TypeLecteurBadge == TypeSaisieMatricule)
        station.catalogue.setMessageAttente(station.catalogue.message(Catalogue::TapezVotreCode));
}

} // namespace Langue
