#pragma once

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

    // A database error that means the link to the server is lost: its text
    // names the network library or the communication link, or its number is
    // 3709 (no open connection).
    static bool estErreurReseau(const QSqlError& erreur);

private:
    bool sonder() const;
    void indiquer(bool connecte) const;

    Station& m_station;
    IndicateurReseau* m_indicateur;
};
