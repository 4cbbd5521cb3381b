#pragma once

#include <QString>

class FenetreStation;
class Station;

// Lets an employee link a new badge to his staff number at the machine: he
// types the staff number, sees his name, and confirms with OK.
class EnrolementBadge
{
public:
    static constexpr int DureeDialogueSecondes = 40;

    EnrolementBadge(Station& station, FenetreStation* fenetre = nullptr);

    void setFenetre(FenetreStation* fenetre) { m_fenetre = fenetre; }

    void InitialisationBadge(const QString& badge);
    void AffichezNomSalarie(const QString& matricule);
    bool EnregristrerNoBadge(const QString& matricule, const QString& badge);

private:
    void activerClavier(bool actif) const;
    int secondesEcoulees(int depart) const;

    Station& m_station;
    FenetreStation* m_fenetre;
    bool m_nomAffiche = false;
};
