#pragma once

class Base;
class IndicateurReseau;
class QSqlError;
class Station;

// Probes the shared database connection, shows its state on the network
// indicator, tells the user when the link is down and reopens the
// connection once.
class VerificationReseau
{
public:
    VerificationReseau(Station& station, IndicateurReseau* indicateur = nullptr);

    void setIndicateur(IndicateurReseau* indicateur) { m_indicateur = indicateur; }

    void VerifierConnexionReseau();

    // The shared connection, closed or ended by the server when the link
    // was lost, opened again (and the indicator lit): for a part that just
    // got through on a connection of its own. True when it answers.
    bool rouvrirConnexion();

    // A database error that means the link to the server is lost: a
    // connection that could not open, a statement on `base` after the
    // driver closed it, or what the engine of `base` counts as a lost link
    // (see Dialecte::estErreurReseau).
    static bool estErreurReseau(const Base* base, const QSqlError& erreur);

private:
    bool sonder() const;
    void indiquer(bool connecte) const;

    Station& m_station;
    IndicateurReseau* m_indicateur;
};
