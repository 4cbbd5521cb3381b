// The input events of a keyboard-emulation reader, in pieces of any size.
#include "../Verifier.h"
#include "peripherals/DecodeurClavierHid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    if (taille < 2)
        return 0;
    // The first byte sets the piece size and the end key, the rest is the device's.
    const int morceau = 1 + donnees[0] % 64;
    const int toucheFin = donnees[1] % 2 ? DecodeurClavierHid::ToucheEntree : donnees[1];
    const QByteArray evenements(reinterpret_cast<const char*>(donnees + 2), static_cast<qsizetype>(taille - 2));

    DecodeurClavierHid entier(toucheFin);
    const QStringList badges = entier.ajouter(evenements);
    DecodeurClavierHid parMorceaux(toucheFin);
    QStringList lus;
    for (qsizetype i = 0; i < evenements.size(); i += morceau)
        lus += parMorceaux.ajouter(evenements.mid(i, morceau));
    VERIFIER(lus == badges);
    VERIFIER(badges.size() <= evenements.size() / DecodeurClavierHid::tailleEvenement());
    for (const QString& badge : badges) {
        VERIFIER(!badge.isEmpty() && badge.size() <= DecodeurClavierHid::LongueurMax);
        for (const QChar c : badge)
            VERIFIER((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')));
    }
    return 0;
}
