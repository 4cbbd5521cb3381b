#pragma once

// The automaton that moves the motors, the drum and the hatch. Every call
// returns 0 on success; any other value is the library's error code, logged
// by the caller and never interpreted. Machine, slot and type are the
// 1-based machine index in the cabinet group, the slot NoEmpl and the
// machine type.
class Automate
{
public:
    virtual ~Automate() = default;

    // parametre: 30 on a controller cabinet (SPS), 0 otherwise.
    virtual int init_grafcet(int parametre) = 0;
    virtual int close_grafcet() = 0;

    virtual int InitMoteur() = 0;
    virtual int InitMoteurSlave(int machine, int type) = 0;
    virtual int MiseEnPlaceTambour(int machine, int emplacement, int type) = 0;
    virtual int SortieArticle(int machine, int emplacement, int type) = 0;
    virtual int VerifPorteFerme() = 0;
    // The drum's current column, 0 when it is not known.
    virtual int lecPosColonneDEBES() = 0;

    virtual int InitMotor() = 0;
    virtual int DrumPosition(int machine, int emplacement, int type) = 0;
    virtual int OpenDoor(int machine, int emplacement, int type) = 0;
    virtual int CloseDoor(int machine, int emplacement, int type) = 0;
    virtual int CheckDoor() = 0;

    virtual int raz_tpv(int valeur) = 0;
};
