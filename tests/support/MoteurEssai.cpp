#include "MoteurEssai.h"

#include <QDebug>

namespace {

MoteurEssai* instance = nullptr;

} // namespace

MoteurEssai::MoteurEssai()
{
    instance = this;
}

MoteurEssai::~MoteurEssai()
{
    instance = nullptr;
}

QString MoteurEssai::demande()
{
    const QString moteur = qEnvironmentVariable("VOVIZUDE_MOTEUR").trimmed().toUpper();
    return moteur.isEmpty() ? QStringLiteral("SQLITE") : moteur;
}

MoteurEssai* MoteurEssai::courant()
{
    return instance;
}

bool MoteurEssai::demarrer(QString& erreur, bool& absent)
{
    absent = false;
    const QString moteur = demande();
    if (moteur == QLatin1String("SQLITE"))
        return true;
    if (moteur != QLatin1String("POSTGRESQL")) {
        erreur = QStringLiteral("unknown engine in VOVIZUDE_MOTEUR: ") + moteur;
        return false;
    }
    if (ServeurPostgres::dossierProgrammes().isEmpty()) {
        absent = true;
        erreur = QStringLiteral("PostgreSQL server programs not installed (package postgresql)");
        return false;
    }
    m_serveur = std::make_unique<ServeurPostgres>();
    return m_serveur->demarrer(erreur);
}

std::unique_ptr<Base> MoteurEssai::nouvelleBase(QString& erreur)
{
    const QString nom = QStringLiteral("essai%1").arg(++m_bases);
    // On failure the open below fails too: the caller gets a closed database, never none.
    if (!m_serveur->creerBase(nom, erreur))
        qWarning().noquote() << erreur;
    return Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_serveur->port(), nom,
                                    QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
        erreur);
}
