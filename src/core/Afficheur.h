#pragma once

#include <QList>
#include <QString>

class SortieAffichage;

// The one way to show two lines of text to the user: every message fans out
// to the sinks (main form labels, LCD, test recorder).
class Afficheur
{
public:
    void AffichezMessage(bool drapeau, const QString& ligne1, const QString& ligne2);

    void ajouterSortie(SortieAffichage* sortie);
    void retirerSortie(SortieAffichage* sortie);

    const QString& ligne1() const { return m_ligne1; }
    const QString& ligne2() const { return m_ligne2; }

private:
    QList<SortieAffichage*> m_sorties;
    QString m_ligne1;
    QString m_ligne2;
};
