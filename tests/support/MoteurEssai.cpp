/*
 * Holds the database engine a test program runs on. The constructor registers the instance in a
 * file-level pointer that courant() returns, and the destructor clears it, so static helpers
 * called from fixtures can reach it. demarrer must have started a PostgreSQL server before
 * nouvelleBase, ouvrirBase or serveur are called, since they dereference it. Without a server,
 * basePourStation falls back to the station's own database. The trigger helpers write the same
 * failing trigger in each dialect.
 */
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
    // Surrounding spaces and case are ignored: " postgresql " gives "POSTGRESQL", and an unset
    // variable gives "SQLITE".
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
    // Without the server programs the engine counts as absent, which lets DEMARRER_MOTEUR_ESSAI
    // skip the program instead of failing it.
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
    // The count is incremented first, so the databases are named essai1, essai2, and so on.
    const QString nom = QStringLiteral("essai%1").arg(++m_bases);
    // On failure the open below fails too: the caller gets a closed database, never none.
    if (!m_serveur->creerBase(nom, erreur))
        qWarning().noquote() << erreur;
    return ouvrirBase(nom, erreur);
}

std::unique_ptr<Base> MoteurEssai::ouvrirBase(const QString& nom, QString& erreur) const
{
    return Base::ouvrirPostgres(serveur(nom), erreur);
}

ServeurBase MoteurEssai::serveur(const QString& nom) const
{
    // Host, port, database name, user, password: the server runs locally with the test account.
    return { QStringLiteral("127.0.0.1"), m_serveur->port(), nom, QLatin1String(ServeurPostgres::Utilisateur),
        QLatin1String(ServeurPostgres::MotDePasse) };
}

std::unique_ptr<Base> MoteurEssai::basePourStation(const Station& station, const QString& contexte)
{
    MoteurEssai* moteur = courant();
    // With no registered instance, or on SQLite, the station opens its own database as usual.
    if (!moteur || !moteur->surServeur())
        return Base::ouvrir(station, contexte);
    QString erreur;
    std::unique_ptr<Base> base = moteur->nouvelleBase(erreur);
    // A database comes back even on failure, so only the error text shows that something went
    // wrong.
    if (!erreur.isEmpty())
        qWarning().noquote() << erreur;
    return base;
}

bool MoteurEssai::surMoteurDemande(const Base* base)
{
    // A database that fell back to another engine, such as SQLite while PostgreSQL was asked for,
    // gives false.
    return base && base->estOuverte() && base->dialecte().nom() == demande();
}

QStringList MoteurEssai::declencheurEnEchec(const Base& base, const QString& nom, const QString& evenement,
    const QString& table, const QString& condition, const QString& message)
{
    if (base.dialecte().nom() == QLatin1String("SQLITE")) {
        // The WHEN clause is added only for a condition: "NEW.x < 0" gives " WHEN NEW.x < 0", and
        // no condition makes every event fail.
        const QString quand = condition.isEmpty() ? QString() : QStringLiteral(" WHEN ") + condition;
        return { QStringLiteral("CREATE TRIGGER %1 %2 ON %3%4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                     .arg(nom, evenement, table, quand, message) };
    }
    // PostgreSQL runs trigger logic in a plpgsql function named after the trigger. It returns NEW,
    // so rows pass whenever the condition does not hold.
    const QString echec = QStringLiteral("RAISE EXCEPTION '%1';").arg(message);
    const QString corps = condition.isEmpty() ? echec : QStringLiteral("IF %1 THEN %2 END IF;").arg(condition, echec);
    return { QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 RETURN NEW; END $$")
                 .arg(nom, corps),
        QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()").arg(nom, evenement, table) };
}

QString MoteurEssai::suppressionDeclencheur(const Base& base, const QString& nom, const QString& table)
{
    if (base.dialecte().nom() == QLatin1String("SQLITE"))
        return QStringLiteral("DROP TRIGGER ") + nom;
    // In PostgreSQL a trigger belongs to its table, so dropping it has to name the table.
    return QStringLiteral("DROP TRIGGER %1 ON %2").arg(nom, table);
}
