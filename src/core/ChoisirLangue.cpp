/*
 * Shows the two-key prompt, then waits up to 40 seconds on the station clock for key 1, key 2 or
 * ANN, re-checking the shared keypad state through a predicate. A choice is stored in the
 * in-memory settings and reloads the catalogue. The typed keys are cleared before and after, so no
 * stray key reaches the caller.
 */
#include "core/ChoisirLangue.h"

#include "core/GardeValeur.h"
#include "core/Horloge.h"
#include "core/Station.h"

namespace {

constexpr int DureeChoixSecondes = 40;
constexpr int SecondesParJour = 24 * 60 * 60;

} // namespace

bool ChoisirLangue(Station& station)
{
    station.AffichezMessage(true, QStringLiteral("Touche 1 = FRANCAIS "), QStringLiteral("Taste 2 = DEUTCH"));
    EtatCycle& cycle = station.cycle;
    const GardeValeur dialogue(cycle.DialogueEnCours, true);
    cycle.viderSaisies();

    Horloge& horloge = station.horloge();
    // The clock gives seconds since midnight, so elapsed time wraps by one day. Example: a start
    // of 86390 and a reading of 5 give (5 - 86390 + 86400) % 86400 = 15.
    const int debut = horloge.secondesDepuisMinuit();
    // Seconds since the start, across midnight too.
    const auto ecoulees = [&] { return (horloge.secondesDepuisMinuit() - debut + SecondesParJour) % SecondesParJour; };

    QString choix;
    bool annule = false;
    const auto examinerTouches = [&] {
        const QString& touches = cycle.SaisieClavier;
        if (touches.contains(QLatin1String("ANN")))
            annule = true;
        else if (touches == QLatin1String("1"))
            choix = QStringLiteral("FR");
        else if (touches == QLatin1String("2"))
            choix = QStringLiteral("DE");
        else if (touches.size() > 1)
            cycle.viderSaisies(); // a wrong key: only a next one can choose
        return annule || !choix.isEmpty();
    };

    // After each wait that ends without a choice, the remaining time is recomputed from the clock,
    // so wake-ups never restart the 40 seconds. A stop request also ends the loop.
    for (int reste = DureeChoixSecondes; reste > 0 && !horloge.arretDemande(); reste = DureeChoixSecondes - ecoulees()) {
        if (horloge.attendreQue(examinerTouches, reste * 1000LL))
            break;
    }

    // ANN or a timeout leaves choix empty, so the language and the catalogue stay as they were.
    if (!choix.isEmpty()) {
        station.parametres.Langue = choix;
        station.catalogue.ChargerMessages(choix);
    }
    cycle.viderSaisies();
    return !choix.isEmpty();
}
