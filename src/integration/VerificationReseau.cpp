#include "integration/VerificationReseau.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/SurveillanceServeur.h"
#include "integration/IndicateurReseau.h"

VerificationReseau::VerificationReseau(Station& station, IndicateurReseau* indicateur)
    : m_station(station)
    , m_indicateur(indicateur)
{
}

VerificationReseau::~VerificationReseau() = default;

void VerificationReseau::VerifierConnexionReseau()
{
    surveiller();
    // The watch found the server silent: no probe, no log-in to wait for;
    // the watch reopens the connection once the server answers.
    if (serveurMuet()) {
        signalerCoupure();
        return;
    }
    if (sonder()) {
        indiquer(true);
        return;
    }
    signalerCoupure();
    Base* base = m_station.base();
    if (base)
        base->fermer();
    m_station.horloge().AttendreSecondes(2);
    // A reopened connection counts only once the probe goes through again: a
    // server that accepts the log-in but cannot serve the table is still down.
    if (base && !serveurMuet() && base->reconnecter() && sonder())
        indiquer(true);
}

bool VerificationReseau::rouvrirConnexion()
{
    surveiller();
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

bool VerificationReseau::serveurMuet() const
{
    const Base* base = m_station.base();
    return m_surveillance && (m_serveurMuet || (base && base->lien()->estCoupe()));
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

void VerificationReseau::signalerCoupure()
{
    if (!m_coupureSignalee)
        m_station.journal().EcrireErreur(QStringLiteral("VerifierConnexionReseau"), QStringLiteral("Coupure reseau Ethernet"));
    m_coupureSignalee = true;
    indiquer(false);
    m_station.AffichezMessage(true, QStringLiteral("PROBLEME DE RESEAU"), QString());
}

void VerificationReseau::indiquer(bool connecte)
{
    if (connecte)
        m_coupureSignalee = false;
    if (m_indicateur)
        m_indicateur->afficherEtatReseau(connecte);
}

void VerificationReseau::surveiller()
{
    const Base* base = m_station.base();
    // The embedded engine has no server to watch.
    if (!base || base->dialecte().nom() == QLatin1String("SQLITE")) {
        m_surveillance.reset();
        return;
    }
    if (m_surveillance && m_surveillance->surveille(*base))
        return;
    const int intervalleS = FnVeradav::LireIniInteger(FnVeradav::CheminExistant(m_station.cheminIni()),
        QStringLiteral("Base de donn\u00e9e"), QStringLiteral("SurveillanceServeur"), SurveillanceParDefautS, &m_station.journal());
    m_serveurMuet = false;
    m_surveillance.reset();
    if (intervalleS <= 0)
        return;
    m_surveillance = std::make_unique<SurveillanceServeur>(*base, intervalleS * 1000, Base::delais(m_station).connexionS * 1000);
    QObject::connect(m_surveillance.get(), &SurveillanceServeur::etat, m_surveillance.get(),
        [this](bool repond) { etatServeur(repond); });
}

void VerificationReseau::etatServeur(bool repond)
{
    const bool etaitMuet = m_serveurMuet;
    m_serveurMuet = !repond;
    if (!repond) {
        if (!etaitMuet)
            signalerCoupure();
        return;
    }
    const Base* base = m_station.base();
    const bool aRouvrir = etaitMuet || (base && (!base->estOuverte() || base->lien()->estCoupe()));
    // Never under an activity that may be reading the shared connection:
    // the next answer of the watch comes in a few seconds.
    if (aRouvrir && !m_station.activites.enCours() && !rouvrirConnexion())
        m_serveurMuet = etaitMuet;
}
