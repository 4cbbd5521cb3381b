#pragma once

#include "hardware/Automate.h"
#include "hardware/abi/grafcet.h"
#include "peripherals/BibliothequePlateforme.h"

class JournalErreurs;
class Station;

// The automaton reached through libgrafcet.so of the station folder (the
// cabinet's driver or its simulator). A missing library or entry point is
// logged once, at loading; a call that cannot reach the library answers
// CodeIndisponible, which callers treat like any other error code.
class AutomateGrafcet : public Automate
{
public:
    static constexpr const char* NomFichier = "libgrafcet.so";
    static constexpr int CodeIndisponible = -1;

    explicit AutomateGrafcet(const Station& station);

    // True when the library and all its entry points were found.
    bool estComplet() const { return m_complet; }

    int init_grafcet(int parametre) override;
    int close_grafcet() override;
    int InitMoteur() override;
    int InitMoteurSlave(int machine, int type) override;
    int MiseEnPlaceTambour(int machine, int emplacement, int type) override;
    int SortieArticle(int machine, int emplacement, int type) override;
    int VerifPorteFerme() override;
    int lecPosColonneDEBES() override;
    int InitMotor() override;
    int DrumPosition(int machine, int emplacement, int type) override;
    int OpenDoor(int machine, int emplacement, int type) override;
    int CloseDoor(int machine, int emplacement, int type) override;
    int CheckDoor() override;
    int raz_tpv(int valeur) override;

private:
    void charger(const JournalErreurs& journal);

    template<typename Fonction, typename... Arguments>
    int appeler(Fonction fonction, int siAbsente, Arguments... arguments)
    {
        return fonction ? fonction(arguments...) : siAbsente;
    }

    BibliothequePlateforme m_bibliotheque;
    bool m_complet = false;

    decltype(&::init_grafcet) m_init_grafcet = nullptr;
    decltype(&::close_grafcet) m_close_grafcet = nullptr;
    decltype(&::InitMoteur) m_InitMoteur = nullptr;
    decltype(&::InitMoteurSlave) m_InitMoteurSlave = nullptr;
    decltype(&::MiseEnPlaceTambour) m_MiseEnPlaceTambour = nullptr;
    decltype(&::SortieArticle) m_SortieArticle = nullptr;
    decltype(&::VerifPorteFerme) m_VerifPorteFerme = nullptr;
    decltype(&::lecPosColonneDEBES) m_lecPosColonneDEBES = nullptr;
    decltype(&::InitMotor) m_InitMotor = nullptr;
    decltype(&::DrumPosition) m_DrumPosition = nullptr;
    decltype(&::OpenDoor) m_OpenDoor = nullptr;
    decltype(&::CloseDoor) m_CloseDoor = nullptr;
    decltype(&::CheckDoor) m_CheckDoor = nullptr;
    decltype(&::raz_tpv) m_raz_tpv = nullptr;
};
