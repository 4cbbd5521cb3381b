/*
 * Runs the mail test without a window. It builds a station from the folder and its settings,
 * prints each relay reply as it arrives, starts the test send and then waits on the clock until
 * Notifications reports the end. Last, it prints the tally. The exit code is 1 when nothing was
 * sent or any recipient was refused.
 */
#include "app/CommandeTestEmail.h"

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "integration/Notifications.h"

#include <cstdio>

namespace {

// Every reply of the relay has its own bound (DelaiReponse); this only
// guards the command against a fault of ours.
constexpr qint64 DelaiMaximumMs = 60 * 60 * 1000;

void ecrire(const QString& texte)
{
    std::fputs(qPrintable(texte), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int CommandeTestEmail::executer(const QString& dossier)
{
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    station.parametres = LecteurParametres::lire(FnVeradav::CheminExistant(station.cheminIni()), &station.journal());
    Notifications notifications(station);

    // Connected before envoyerTest so that the first reply of the dialogue is printed too.
    QObject::connect(&notifications.Email1(), &Email::Reponse, [](const QString& statut, const QString& reponse) {
        ecrire(statut + QLatin1Char(' ') + reponse.trimmed());
    });
    int acceptes = 0;
    // -1 means "not finished". envoiTermine sets it to the number of recipients tried, 0 included,
    // and that ends the wait.
    int destinataires = -1;
    QObject::connect(&notifications, &Notifications::envoiTermine, [&](int ok, int essais) {
        acceptes = ok;
        destinataires = essais;
    });

    notifications.envoyerTest();
    // If the wait runs out, destinataires stays at -1 and is reported below as "no message sent".
    horloge.attendreQue([&] { return destinataires >= 0; }, DelaiMaximumMs);

    if (destinataires <= 0) {
        ecrire(QStringLiteral("No message sent: see Mailto and Mailto2 in [Email] of %1 and the error log.")
                   .arg(station.cheminIni()));
        return 1;
    }
    ecrire(QStringLiteral("%1 of %2 messages accepted; the dialogue is in %3.")
               .arg(acceptes)
               .arg(destinataires)
               .arg(station.chemin(QLatin1String(Notifications::NomJournal))));
    // Partial success fails: e.g. 1 of 2 accepted returns 1.
    return acceptes == destinataires ? 0 : 1;
}
