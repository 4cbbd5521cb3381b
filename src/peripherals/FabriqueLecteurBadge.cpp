/*
 * Holds the table of reader kinds and answers lookups in it: by number, for a kind's behaviour,
 * for the help list, and to build a reader. Each entry pairs a kind number with a name, a function
 * giving its ComportementLecteur and, optionally, a factory. creer finds the entry and calls its
 * factory, so a kind without a factory gives null with nothing logged here.
 */
#include "peripherals/FabriqueLecteurBadge.h"

#include "core/Station.h"
#include "peripherals/LecteurACR120.h"
#include "peripherals/LecteurCarteMotorise.h"
#include "peripherals/LecteurClavierHid.h"
#include "peripherals/LecteurEuroKey.h"
#include "peripherals/LecteurPcsc.h"
#include "peripherals/LecteurTag125.h"

#include <QStringList>

namespace {

// Makes the reader without initialising it; for EuroKey and the motorised reader, the port is
// opened later by their own polls.
template<typename Lecteur>
std::unique_ptr<SourceTrames> creerLecteur(Station& station)
{
    return std::make_unique<Lecteur>(station);
}

// A reader set up at once: null (logged by the reader) when that fails.
template<typename Lecteur>
std::unique_ptr<SourceTrames> creerInitialise(Station& station)
{
    // The unique_ptr to the concrete reader converts to one to SourceTrames on return.
    auto lecteur = std::make_unique<Lecteur>(station);
    if (!lecteur->initialiser())
        return nullptr;
    return lecteur;
}

// Kinds 1, 3 and 4 have no factory, since the loop reads them itself. The last two numbers come
// from the classes' Type constants. genre searches in order, so with a repeated number the first
// entry wins.
constexpr FabriqueLecteurBadge::Genre Table[] = {
    { 1, "serial reader", &ComportementLecteur::serie, nullptr },
    { 2, "key reader", &LecteurEuroKey::comportement, &creerLecteur<LecteurEuroKey> },
    { 3, "serial reader (as 1)", &ComportementLecteur::serie, nullptr },
    { 4, "staff number typed on the keypad", &ComportementLecteur::clavier, nullptr },
    { 5, "125 kHz tag reader", &LecteurTag125::comportement, &creerInitialise<LecteurTag125> },
    { 6, "contactless reader", &LecteurACR120::comportement, &creerInitialise<LecteurACR120> },
    { 7, "motorised card reader", &LecteurCarteMotorise::comportement, &creerLecteur<LecteurCarteMotorise> },
    { int(LecteurPcsc::Type), "PC/SC contactless reader", &LecteurPcsc::comportement, &creerInitialise<LecteurPcsc> },
    { int(LecteurClavierHid::Type), "keyboard-emulation reader", &LecteurClavierHid::comportement, &creerInitialise<LecteurClavierHid> },
};

} // namespace

std::span<const FabriqueLecteurBadge::Genre> FabriqueLecteurBadge::genres()
{
    return Table;
}

const FabriqueLecteurBadge::Genre* FabriqueLecteurBadge::genre(int numero)
{
    for (const Genre& g : Table) {
        if (g.numero == numero)
            return &g;
    }
    return nullptr;
}

ComportementLecteur FabriqueLecteurBadge::comportement(TypeLecteur type)
{
    const Genre* g = genre(int(type));
    // An unknown kind gets the default: polled every 100 ms, with every text taken as a frame and
    // used as it is.
    return g ? g->comportement() : ComportementLecteur {};
}

QString FabriqueLecteurBadge::liste()
{
    QStringList noms;
    // Each entry gives "number name", for example "1 serial reader", joined with ", ".
    for (const Genre& g : Table)
        noms << QStringLiteral("%1 %2").arg(g.numero).arg(QLatin1String(g.nom));
    return noms.join(QStringLiteral(", "));
}

std::unique_ptr<SourceTrames> FabriqueLecteurBadge::creer(Station& station, TypeLecteur type)
{
    const Genre* g = genre(int(type));
    // Only an unknown kind is logged here. For a known kind, a missing factory or a failed
    // initialisation also gives null, and an initialisation failure is logged by the reader.
    if (!g) {
        station.journal().EcrireErreur(QStringLiteral("LecteurBadge"),
            QStringLiteral("TypeLecteurBadge=%1 : aucun lecteur de ce type").arg(int(type)));
        return nullptr;
    }
    return g->creer ? g->creer(station) : nullptr;
}
