#pragma once

#include <QString>

// The identified user of the current vending cycle.
struct Utilisateur
{
    QString Nom;
    QString Prenom;
    QString NoBadge;
    QString MatriculeSalarie;
    QString NomSite;
    QString NomService;
    int NoSite = 0;
    int NoService = 0;
    int Quota = 0; // profile number
    int OrdreM = 0; // glove size order
    QString TailleChaussure;
    QString Langue;
};
