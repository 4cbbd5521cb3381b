#pragma once

#include "core/TypeLecteur.h"

#include <QString>

#include <array>

// The settings of automat.ini read once at start-up, one member per key,
// named after the key.
struct Parametres
{
    // [Base de donnée]
    QString Nom = QStringLiteral("EPI");
    QString Serveur = QStringLiteral("AUTOMATEEPI\\AUTOMATE");
    QString P;
    QString Utilisateur;
    QString Moteur; // "SQLITE" for the embedded database; anything else is SQL Server
    bool TransfertSAP = false;
    bool SauvegardeAutomatique = true;

    // [Machine], [machine], [Type]
    int NbMachine = 0;
    int NumeroMachine = 1;
    std::array<int, 10> TypeMachine {};
    QString Langue = QStringLiteral("FR");
    bool ChoixLangue = false;
    bool DemmarrerPcAny = false;
    bool TempoDemmarrage = false;
    bool DebitQteParPaquet = false;
    bool EcranTactile = false;
    int ModuleExtentionMaitre = 0;
    bool MachineServeur = false;
    bool VALDORIAN = false;
    bool CORVO = false;
    bool MERIDIANE = false;
    bool SPS = false;
    int TempoFermetureTrappe = 90;
    bool ListeProduitDefilante = false;
    bool ColonneExtention8casiers = false;

    // [PortCom]
    int PortModem = 0;
    int PortLecteurBadge = 1;
    int portecran = 2;

    // [Profile]
    int TOUS = 83;
    bool TypeSelectionQuota = true;
    bool QuotaWeekEnd = false;

    // [Badge]
    TypeLecteur TypeLecteurBadge = TypeLecteur::Serie;
    bool Initialisation = false;
    bool InitBadgeUneFois = false;
    bool ResetLecteur = false;
    bool AutoEnregistrement = false;
    int LongeurNoMatricule = 5;

    // [Email]
    bool ConnexionModem = false;

    bool operator==(const Parametres&) const = default;
};
