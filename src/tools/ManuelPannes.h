#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The fault manual panne.mdb: an SQLite file with table `panne`, one row
// per automaton step (ETAPE, Commentaires, Statut, RELAIS, CAPTEURS). Read
// once when the fault window opens, the file never written.
class ManuelPannes
{
public:
    struct Etape
    {
        int etape = 0;
        // Null when the column is NULL.
        QVariant commentaires;
        QVariant statut;
        QVariant relais;
        QVariant capteurs;
    };

    // Reads every row, ordered by step; false with erreur() set when the
    // file is not such a database.
    bool ouvrir(const QString& fichier);
    // The first row of that step, nullptr when there is none.
    const Etape* trouver(int etape) const;
    QString erreur() const { return m_erreur; }

private:
    QList<Etape> m_etapes;
    QString m_erreur;
};
