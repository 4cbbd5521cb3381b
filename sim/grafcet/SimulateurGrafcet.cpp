// Simulated automaton of a drum cabinet, behind the C ABI of libgrafcet.so.
//
// Files of the station folder (see FichiersStation.h for how it is found):
//  - simulateur.log     every call, its arguments and its result, appended;
//  - porte.ini          the hatch handshake: [Porte] Ouverte=OUI once the
//                       hatch has opened (SortieArticle, OpenDoor);
//  - etat_automate.ini  the cabinet as a panel shows it: [Tambour] Colonne,
//                       Machine; [Trappe] Ouverte (OUI/NON). A panel closes
//                       the hatch by writing Ouverte=NON. The drum column
//                       survives a restart, as a real drum stays in place;
//  - alarme.txt         left after an opening when asked (drum alarm);
//  - evenements.log     "SORTIE machine=M emplacement=S" when the hatch
//                       opens on a slot (its article is out), "TRAPPE
//                       FERMEE machine=M" when a controller's hatch closes;
//  - simulateur.ini     what to get wrong:
//        [Echecs]         EntryPoint=code   every call fails with that code
//        [EchecsUneFois]  EntryPoint=code   only the first call fails
//        [Trappe]         Ouverture=NON     the hatch stays shut: the
//                                           handshake says NON
//        [Alarme]         Rotation=OUI      each opening leaves alarme.txt
//  A failing call changes nothing in the cabinet. VerifPorteFerme and
//  CheckDoor answer 1 while the hatch is open, 0 once it is shut.
//
// The drum brings slot s of a cabinet of C columns (the cabinet type's
// column count) to column ((s - 1) mod C) + 1, slots being numbered floor
// by floor; for a type without a known layout the column is the slot number.

#include "FichiersStation.h"
#include "hardware/abi/grafcet.h"

#include <fstream>
#include <string>

namespace {

using namespace simulateur;

const char* const Journal = "simulateur.log";
const char* const Etat = "etat_automate.ini";

std::string reglages()
{
    return cheminStation("simulateur.ini");
}

std::string etat()
{
    return cheminStation(Etat);
}

int colonnesDuType(int type)
{
    switch (type) {
    case 1:
        return 9;
    case 2:
    case 4:
        return 18;
    case 3:
    case 5:
    case 6:
    case 8:
        return 36;
    default:
        return 0;
    }
}

int colonneDe(int emplacement, int type)
{
    const int colonnes = colonnesDuType(type);
    if (colonnes == 0 || emplacement < 1)
        return emplacement;
    return (emplacement - 1) % colonnes + 1;
}

int32_t positionner(int32_t machine, int32_t emplacement, int32_t type)
{
    ecrireIni(etat(), "Tambour", "Machine", std::to_string(machine));
    ecrireIni(etat(), "Tambour", "Colonne", std::to_string(colonneDe(emplacement, type)));
    return 0;
}

int32_t ouvrirTrappe(int32_t machine, int32_t emplacement)
{
    const bool sOuvre = lireIni(reglages(), "Trappe", "Ouverture", "OUI") != "NON";
    if (sOuvre)
        evenement("SORTIE machine=" + std::to_string(machine) + " emplacement=" + std::to_string(emplacement));
    ecrireIni(cheminStation("porte.ini"), "Porte", "Ouverte", sOuvre ? "OUI" : "NON");
    ecrireIni(etat(), "Trappe", "Ouverte", sOuvre ? "OUI" : "NON");
    if (sOuvre && lireIni(reglages(), "Alarme", "Rotation", "NON") == "OUI")
        std::ofstream(cheminStation("alarme.txt")) << "Rotation anormale du tambour\r\n";
    return 0;
}

int32_t etatTrappe()
{
    return lireIni(etat(), "Trappe", "Ouverte", "NON") == "OUI" ? 1 : 0;
}

int32_t fermerTrappe(int32_t machine)
{
    evenement("TRAPPE FERMEE machine=" + std::to_string(machine));
    ecrireIni(etat(), "Trappe", "Ouverte", "NON");
    return 0;
}

} // namespace

extern "C" {

int32_t vovizude_version_abi(void)
{
    return GRAFCET_ABI_VERSION;
}

int32_t init_grafcet(int32_t mode)
{
    return executerJournalise(Journal, "init_grafcet", { mode }, [] { return 0; });
}

int32_t close_grafcet(void)
{
    return executerJournalise(Journal, "close_grafcet", {}, [] { return 0; });
}

int32_t InitMoteur(void)
{
    return executerJournalise(Journal, "InitMoteur", {}, [] { return 0; });
}

int32_t InitMoteurSlave(int32_t machine, int32_t type)
{
    return executerJournalise(Journal, "InitMoteurSlave", { machine, type }, [] { return 0; });
}

int32_t MiseEnPlaceTambour(int32_t machine, int32_t emplacement, int32_t type)
{
    return executerJournalise(Journal, "MiseEnPlaceTambour", { machine, emplacement, type },
        [=] { return positionner(machine, emplacement, type); });
}

int32_t SortieArticle(int32_t machine, int32_t emplacement, int32_t type)
{
    return executerJournalise(Journal, "SortieArticle", { machine, emplacement, type },
        [=] { return ouvrirTrappe(machine, emplacement); });
}

int32_t VerifPorteFerme(void)
{
    return executerJournalise(Journal, "VerifPorteFerme", {}, [] { return etatTrappe(); });
}

int32_t lecPosColonneDEBES(void)
{
    return executerJournalise(Journal, "lecPosColonneDEBES", {}, [] { return lireIniEntier(etat(), "Tambour", "Colonne", 0); });
}

int32_t InitMotor(void)
{
    return executerJournalise(Journal, "InitMotor", {}, [] { return 0; });
}

int32_t DrumPosition(int32_t machine, int32_t emplacement, int32_t type)
{
    return executerJournalise(Journal, "DrumPosition", { machine, emplacement, type },
        [=] { return positionner(machine, emplacement, type); });
}

int32_t OpenDoor(int32_t machine, int32_t emplacement, int32_t type)
{
    return executerJournalise(Journal, "OpenDoor", { machine, emplacement, type },
        [=] { return ouvrirTrappe(machine, emplacement); });
}

int32_t CloseDoor(int32_t machine, int32_t emplacement, int32_t type)
{
    return executerJournalise(Journal, "CloseDoor", { machine, emplacement, type }, [=] { return fermerTrappe(machine); });
}

int32_t CheckDoor(void)
{
    return executerJournalise(Journal, "CheckDoor", {}, [] { return etatTrappe(); });
}

int32_t raz_tpv(int32_t valeur)
{
    return executerJournalise(Journal, "raz_tpv", { valeur }, [] { return 0; });
}

} // extern "C"
