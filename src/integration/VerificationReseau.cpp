#include "integration/VerificationReseau.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/IndicateurReseau.h"

VerificationReseau::VerificationReseau(Station& station, IndicateurReseau* indicateur)
    : m_station(station)
    , m_indicateur(indicateur)
{
}

void VerificationReseau::VerifierConnexionReseau()
{
    if (sonder()) {
        indiquer(true);
        return;
    }
    m_station.journal().EcrireErreur(QStringLiteral("VerifierConnexionReseau"), QStringLiteral("Coupure reseau Ethernet"));
    indiquer(false);
    m_station.AffichezMessage(true, QStringLiteral("PROBLEME DE RESEAU"), QString());
    Base* base = m_station.base();
    if (base)
        base->fermer();
    m_station.horloge().AttendreSecondes(2);
    // A reopened connection counts only once the probe goes through again: a
    // server that accepts the log-in but cannot serve the table is still down.
    if (base && base->reconnecter() && sonder())
        indiquer(true);
}

bool VerificationReseau::rouvrirConnexion()
{
    Base* base = m_station.base();
    if (!base)
        return false;
    // A connection still marked open may be one the server ended while the
    // station was idle.
    if (base->estOuverte() && sonder())
        return true;
    if (base->reconnecter() && sonder()) {
        indiquer(true);
        return true;
    }
    base->fermer();
    return false;
}

bool VerificationReseau::estErreurReseau(const Base* base, const QSqlError& erreur)
{
    return base ? base->estErreurReseau(erreur) : erreur.type() == QSqlError::ConnectionError;
}

bool VerificationReseau::sonder() const
{
    const Base* base = m_station.base();
    if (!base || !base->estOuverte())
        return false;
    QSqlQuery requete = base->executer(QStringLiteral("SELECT * FROM InfoSociete"));
    const bool ok = requete.isActive();
    requete.finish();
    return ok;
}

void VerificationReseau::indiquer(bool connecte) const
{
    if (m_indicateur)
        m_indicateur->afficherEtatReseau(connecte);
}
