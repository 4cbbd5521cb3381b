#pragma once

class Station;

// The unlimited quota profile. At every activation of the main form the
// station makes sure a profile named "ILLIMIT..." exists in ProfileQuota
// (adding "ILLIMITÉ" when none does) and publishes its number in
// Station::ProfilIllimite, which the vending cycle compares with the user's
// profile and the imports give to new employees.
//
// Errors go to the error log under "FixerQuotaTOUS"; ProfilIllimite then
// keeps its previous value (the automat.ini start value at first).
class QuotaTous
{
public:
    static constexpr const char* NomProfil = "ILLIMITÉ";

    explicit QuotaTous(Station& station);

    void FixerQuotaTOUS();

private:
    bool chercher(int& noQuota) const;
    bool ajouter(int& noQuota) const;

    Station& m_station;
};
