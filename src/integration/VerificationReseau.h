#pragma once

#include <memory>

class Base;
class IndicateurReseau;
class QSqlError;
class Station;
class SurveillanceServeur;

// Probes the shared database connection, shows its state on the network
// indicator, tells the user when the link is down and reopens the
// connection once.
//
// A database server is also watched from a thread of its own
// (SurveillanceServeur, every `SurveillanceServeur` seconds of [Base de
// donnée], 5 by default, 0 for none): a silent server turns the indicator
// red and shows the message within seconds, even on an idle station, and
// the connection is reopened as soon as the server answers again. While the
// server is known to be silent no check waits on it. A lost link is written
// to the error log once, until it is back.
class VerificationReseau
{
public:
    static constexpr int SurveillanceParDefautS = 5;

    VerificationReseau(Station& station, IndicateurReseau* indicateur = nullptr);
    ~VerificationReseau();
    VerificationReseau(const VerificationReseau&) = delete;
    VerificationReseau& operator=(const VerificationReseau&) = delete;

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
    // Known silent, with a watch to reopen the connection once it answers.
    bool serveurMuet() const;
    void indiquer(bool connecte);
    void signalerCoupure();
    // Starts (or moves to the current connection) the watch of a server.
    void surveiller();
    void etatServeur(bool repond);

    Station& m_station;
    IndicateurReseau* m_indicateur;
    std::unique_ptr<SurveillanceServeur> m_surveillance;
    bool m_serveurMuet = false;
    bool m_coupureSignalee = false;
};
