#pragma once

#include <QList>
#include <QString>

class QSqlRecord;

// One candidate slot of an article on one machine, as listed by the slot
// selection: the slot, its article and what the sale records about it.
struct LigneEmplacement
{
    int Famille = 0;
    int NoTaille = 0;
    int Ordre = 0;
    qint64 Reference = 0;
    QString Designation;
    QString NomFamille;
    QString CodeFournisseur;
    QString Societe;
    double PrixAchatUnit = 0;
    QString Taille;
    QString RefFournisseur;
    int NoEmpl = 0;
    int Colonne = 0;
    QString Image; // empty when the article has no picture
    bool aImage = false;

    // Null texts read as empty, Null or empty numbers as 0.
    static LigneEmplacement depuis(const QSqlRecord& enregistrement);

    // The slot to dispense among rows ordered oldest load first, then lowest
    // column: the first row, unless the drum stands at a known column p, in
    // which case the first row at column p or after it (saves turning the
    // drum past the hatch). -1 when there is no row.
    static int choisir(const QList<LigneEmplacement>& lignes, int positionTambour);
};
