/*
 * Binds the automaton library's entry points to function pointers once, at construction, and
 * forwards every Automate call through them. The constructor loads the library from the station
 * folder, checked against GRAFCET_ABI_VERSION, then tries all fourteen symbols one after another.
 * Each symbol that fails is logged to the station journal and clears m_complet, but the remaining
 * symbols are still tried. Each call then goes through appeler, which answers CodeIndisponible, or
 * 0 for the column read, when its pointer is null. The object therefore stays usable even without
 * the library.
 */
#include "hardware/AutomateGrafcet.h"

#include "core/Station.h"

namespace {

// Context under which every loading failure of this class is logged.
const QString Contexte = QStringLiteral("grafcet");

} // namespace

AutomateGrafcet::AutomateGrafcet(const Station& station)
    : m_bibliotheque(station.dossier(), QLatin1String(NomFichier), GRAFCET_ABI_VERSION)
{
    charger(station.journal());
}

void AutomateGrafcet::charger(const JournalErreurs& journal)
{
    // When the library itself cannot be loaded, only that one error is logged, no symbol is looked
    // up, and m_complet keeps its false initial value.
    if (!m_bibliotheque.charger()) {
        journal.EcrireErreur(Contexte, m_bibliotheque.erreur());
        return;
    }
    // Set before resolving so that any single unresolved symbol below can clear it: it ends true
    // only if all fourteen resolve.
    m_complet = true;
    // A generic lambda, so one helper fits every pointer type. It does not stop at the first
    // failure, so each missing entry point gets its own journal line.
    const auto resoudre = [&](const char* symbole, auto& fonction) {
        if (m_bibliotheque.resoudre(symbole, fonction))
            return;
        m_complet = false;
        journal.EcrireErreur(Contexte, m_bibliotheque.erreur());
    };
    resoudre("init_grafcet", m_init_grafcet);
    resoudre("close_grafcet", m_close_grafcet);
    resoudre("InitMoteur", m_InitMoteur);
    resoudre("InitMoteurSlave", m_InitMoteurSlave);
    resoudre("MiseEnPlaceTambour", m_MiseEnPlaceTambour);
    resoudre("SortieArticle", m_SortieArticle);
    resoudre("VerifPorteFerme", m_VerifPorteFerme);
    resoudre("lecPosColonneDEBES", m_lecPosColonneDEBES);
    resoudre("InitMotor", m_InitMotor);
    resoudre("DrumPosition", m_DrumPosition);
    resoudre("OpenDoor", m_OpenDoor);
    resoudre("CloseDoor", m_CloseDoor);
    resoudre("CheckDoor", m_CheckDoor);
    resoudre("raz_tpv", m_raz_tpv);
}

int AutomateGrafcet::init_grafcet(int parametre)
{
    // CodeIndisponible is -1, which is non-zero, so a caller testing for 0 sees a missing entry
    // point as a failed call.
    return appeler(m_init_grafcet, CodeIndisponible, parametre);
}

int AutomateGrafcet::close_grafcet()
{
    return appeler(m_close_grafcet, CodeIndisponible);
}

int AutomateGrafcet::InitMoteur()
{
    return appeler(m_InitMoteur, CodeIndisponible);
}

int AutomateGrafcet::InitMoteurSlave(int machine, int type)
{
    return appeler(m_InitMoteurSlave, CodeIndisponible, machine, type);
}

int AutomateGrafcet::MiseEnPlaceTambour(int machine, int emplacement, int type)
{
    return appeler(m_MiseEnPlaceTambour, CodeIndisponible, machine, emplacement, type);
}

int AutomateGrafcet::SortieArticle(int machine, int emplacement, int type)
{
    return appeler(m_SortieArticle, CodeIndisponible, machine, emplacement, type);
}

int AutomateGrafcet::VerifPorteFerme()
{
    return appeler(m_VerifPorteFerme, CodeIndisponible);
}

int AutomateGrafcet::lecPosColonneDEBES()
{
    // Without the library the position is simply not known.
    return appeler(m_lecPosColonneDEBES, 0);
}

int AutomateGrafcet::InitMotor()
{
    return appeler(m_InitMotor, CodeIndisponible);
}

int AutomateGrafcet::DrumPosition(int machine, int emplacement, int type)
{
    return appeler(m_DrumPosition, CodeIndisponible, machine, emplacement, type);
}

int AutomateGrafcet::OpenDoor(int machine, int emplacement, int type)
{
    return appeler(m_OpenDoor, CodeIndisponible, machine, emplacement, type);
}

int AutomateGrafcet::CloseDoor(int machine, int emplacement, int type)
{
    return appeler(m_CloseDoor, CodeIndisponible, machine, emplacement, type);
}

int AutomateGrafcet::CheckDoor()
{
    return appeler(m_CheckDoor, CodeIndisponible);
}

int AutomateGrafcet::raz_tpv(int valeur)
{
    return appeler(m_raz_tpv, CodeIndisponible, valeur);
}
