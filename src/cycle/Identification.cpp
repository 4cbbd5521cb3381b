/*
 * Looks users up by badge or by staff number and copies the matching row into the station's
 * current user. BadgeIndentifie runs chercherBadge on a connection of its own; schemaAncien
 * decides whether that lookup goes through the view or through the database's own lookup. When
 * auto-enrolment is on, an unknown badge gets a new row and a second lookup. lireUtilisateur is
 * the shared last step: an exact case-insensitive key match, then the machine access check, then
 * the field copy. erreurBase logs database errors and, for network-like errors, first has
 * VerificationReseau check the link. The other methods are yes/no checks on GrUtilisateur and
 * BadgeMaintenance.
 */
#include "cycle/Identification.h"

#include "core/Station.h"
#include "cycle/FormatBadge.h"
#include "cycle/Langue.h"
#include "data/Base.h"
#include "data/MiseAJourSchema.h"
#include "integration/VerificationReseau.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Read by name in lireUtilisateur, so each view query using it must return every one of these
// columns.
const QString ColonnesVue = QStringLiteral(
    "Nom, Prenom, NoBadge, MatriculeSalarie, NomSite, NomService, NoSite, NoService, Quota, OrdreM, "
    "TailleChaussure, MachineAutorise, Langue");

// A column missing from the row gives an invalid value, which reads as empty text here and as 0 in
// nombre.
QString texte(const QSqlQuery& ligne, const char* colonne)
{
    return ligne.value(QLatin1String(colonne)).toString();
}

int nombre(const QSqlQuery& ligne, const char* colonne)
{
    return ligne.value(QLatin1String(colonne)).toInt();
}

} // namespace

Identification::Identification(Station& station, const FormatBadge& format, VerificationReseau* reseau)
    : m_station(station)
    , m_format(format)
    , m_reseau(reseau)
{
}

QString Identification::BadgeIndentifie(const QString& badge)
{
    QString reponse = chercherBadge(badge);
    // OK, PasAccesMachine and the empty error answer are returned unchanged, and so is NotFind
    // when auto-enrolment is off.
    if (reponse != QLatin1String(NotFind) || !m_station.parametres.AutoEnregistrement)
        return reponse;
    // Only badges of the format's length are enrolled: with a length of 8, "1234" is not.
    // Maintenance badges are never enrolled.
    if (badge.size() != m_format.LongueurBadge() || BadgeMaintenance(badge))
        return reponse;
    // Added once: a row the lookup still cannot see is not added again.
    if (enregistrerAutomatiquement(badge))
        reponse = chercherBadge(badge);
    return reponse;
}

QString Identification::chercherBadge(const QString& badge)
{
    // Cleared first, so any failure below leaves no user selected.
    m_station.UtilisateurCourant = Utilisateur {};
    Base* partagee = m_station.base();
    if (!partagee) {
        m_station.journal().EcrireErreur(QStringLiteral("BadgeIndentifie"), QStringLiteral("Base non ouverte"));
        return {};
    }
    // A connection of its own, as the lookup runs while other screens hold
    // record sets on the shared one.
    std::unique_ptr<Base> base = partagee->nouvelleConnexion();
    if (!base || !base->estOuverte()) {
        erreurBase(QStringLiteral("BadgeIndentifie"), base ? base->erreurOuverture() : QSqlError());
        return {};
    }
    QSqlQuery ligne = schemaAncien(*base)
        ? base->executer(QStringLiteral("SELECT ") + ColonnesVue + QStringLiteral(" FROM GrUtilisateur WHERE NoBadge = ?"), { badge })
        : base->BadgeIndentifie(badge);
    if (!ligne.isActive()) {
        erreurBase(QStringLiteral("BadgeIndentifie"), ligne.lastError());
        return {};
    }
    // The database answers: the withdrawal that follows needs the shared
    // connection, which a lost link left closed.
    if (m_reseau)
        m_reseau->rouvrirConnexion();
    // NotFind only when the query ran and found nothing; errors return empty instead.
    if (!ligne.next())
        return QString::fromLatin1(NotFind);
    const QString reponse = lireUtilisateur(ligne, badge, Cle::Badge);
    if (reponse == QLatin1String(Ok)) {
        const QString langue = texte(ligne, "Langue");
        // A null or empty language column leaves the station's language as it is.
        if (!ligne.value(QStringLiteral("Langue")).isNull() && !langue.isEmpty())
            Langue::ChargerLangue(m_station, langue);
    }
    return reponse;
}

// Databases older than the lookup procedure are read through the view. A
// schema version only goes up: once seen current, it is not read again.
bool Identification::schemaAncien(const Base& base)
{
    if (m_schemaCourant)
        return false;
    QSqlQuery info = base.executer(QStringLiteral("SELECT VD FROM InfoSociete"));
    if (!info.next())
        return false;
    m_schemaCourant = MiseAJourSchema::versionDe(info.value(0).toString()) >= MiseAJourSchema::VersionCible;
    return !m_schemaCourant;
}

QString Identification::lireUtilisateur(const QSqlQuery& ligne, const QString& valeur, Cle cle)
{
    const char* colonne = cle == Cle::Badge ? "NoBadge" : "MatriculeSalarie";
    if (texte(ligne, colonne).toUpper() != valeur.toUpper())
        return {};
    // Access is checked before anything is copied, so PasAccesMachine leaves the current user
    // empty.
    if (!accesMachine(texte(ligne, "MachineAutorise")))
        return QString::fromLatin1(PasAccesMachine);
    Utilisateur& utilisateur = m_station.UtilisateurCourant;
    utilisateur.Nom = texte(ligne, "Nom");
    utilisateur.Prenom = texte(ligne, "Prenom");
    utilisateur.NoBadge = texte(ligne, "NoBadge");
    // With the staff-number key, the staff number is not copied; MatriculeIndentifie keeps the one
    // the current user held before.
    if (cle == Cle::Badge)
        utilisateur.MatriculeSalarie = texte(ligne, "MatriculeSalarie");
    utilisateur.NomSite = texte(ligne, "NomSite");
    utilisateur.NomService = texte(ligne, "NomService");
    utilisateur.NoSite = nombre(ligne, "NoSite");
    utilisateur.NoService = nombre(ligne, "NoService");
    utilisateur.Quota = nombre(ligne, "Quota");
    utilisateur.OrdreM = nombre(ligne, "OrdreM");
    utilisateur.TailleChaussure = texte(ligne, "TailleChaussure");
    utilisateur.Langue = texte(ligne, "Langue");
    return QString::fromLatin1(Ok);
}

bool Identification::enregistrerAutomatiquement(const QString& badge)
{
    const Base* base = m_station.base();
    // Not checked for null: this is only reached after chercherBadge returned NotFind, which needs
    // an open shared database. The new row holds the badge as both badge and staff number, with
    // quota TOUS.
    const QSqlQuery ajout = base->executer(
        QStringLiteral("INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Quota) VALUES (?, ?, ?)"),
        { badge, badge, m_station.parametres.TOUS });
    if (!ajout.isActive()) {
        erreurBase(QStringLiteral("BadgeIndentifie"), ajout.lastError());
        return false;
    }
    return true;
}

bool Identification::MatriculeIndentifie(const QString& matricule)
{
    const QString matriculeSalarie = m_station.UtilisateurCourant.MatriculeSalarie;
    m_station.UtilisateurCourant = Utilisateur {};
    m_station.UtilisateurCourant.MatriculeSalarie = matriculeSalarie;
    const Base* base = m_station.base();
    if (!base)
        return false;
    QSqlQuery ligne = base->executer(
        QStringLiteral("SELECT ") + ColonnesVue + QStringLiteral(" FROM GrUtilisateur WHERE MatriculeSalarie = ?"), { matricule });
    if (!ligne.isActive()) {
        m_station.journal().EnregistrerErreur(QStringLiteral("MatriculeIndentifie"), Base::numeroErreur(ligne.lastError()), ligne.lastError().text());
        return false;
    }
    // True only when a row exists, its staff number matches apart from case, and this machine is
    // allowed.
    return ligne.next() && lireUtilisateur(ligne, matricule, Cle::Matricule) == QLatin1String(Ok);
}

bool Identification::VerifMatriculeSalarie(const QString& matricule)
{
    const Base* base = m_station.base();
    if (!base)
        return false;
    QSqlQuery ligne = base->executer(QStringLiteral("SELECT MatriculeSalarie FROM GrUtilisateur WHERE MatriculeSalarie = ?"), { matricule });
    if (!ligne.isActive()) {
        m_station.journal().EnregistrerErreur(QStringLiteral("VerifMatriculeSalarie"), Base::numeroErreur(ligne.lastError()), ligne.lastError().text());
        return false;
    }
    // Only checks that the staff number exists; machine access is not checked.
    return ligne.next() && ligne.value(0).toString().toUpper() == matricule.toUpper();
}

// Containment, not list membership: "12" grants machines 1 and 2.
bool Identification::accesMachine(const QString& autorisees) const
{
    // An empty list grants no machine.
    return !autorisees.isEmpty() && autorisees.contains(QString::number(m_station.parametres.NumeroMachine));
}

bool Identification::AutreMatriculeCommencePar(const QString& debut)
{
    const Base* base = m_station.base();
    // Without a database the answer is true, so the employee is asked to confirm.
    if (!base)
        return true;
    // Digits come from the keypad; anything LIKE would read as a wildcard
    // makes the employee confirm instead.
    static const QRegularExpression joker(QStringLiteral("[%_\\[]"));
    if (debut.contains(joker))
        return true;
    // The exact typed number is excluded; "123" finds rows such as "1234" or "12345".
    QSqlQuery lignes = base->executer(QStringLiteral("SELECT MatriculeSalarie, MachineAutorise FROM GrUtilisateur "
                                                     "WHERE MatriculeSalarie LIKE ? AND MatriculeSalarie <> ?"),
        { debut + QLatin1Char('%'), debut });
    if (!lignes.isActive()) {
        m_station.journal().EnregistrerErreur(QStringLiteral("MatriculeIndentifie"), Base::numeroErreur(lignes.lastError()),
            lignes.lastError().text());
        return true;
    }
    while (lignes.next()) {
        // The prefix is checked again here, ignoring case, and only rows that allow this machine
        // count.
        if (texte(lignes, "MatriculeSalarie").startsWith(debut, Qt::CaseInsensitive) && accesMachine(texte(lignes, "MachineAutorise")))
            return true;
    }
    return false;
}

bool Identification::BadgeMaintenance(const QString& badge)
{
    const Base* base = m_station.base();
    // False without a database, for an empty badge, or on a query error.
    if (!base || badge.isEmpty())
        return false;
    QSqlQuery ligne = base->executer(QStringLiteral("SELECT NoBadge FROM BadgeMaintenance WHERE NoBadge = ?"), { badge });
    if (!ligne.isActive()) {
        m_station.journal().EnregistrerErreur(QStringLiteral("BadgeMaintenance"), Base::numeroErreur(ligne.lastError()), ligne.lastError().text());
        return false;
    }
    return ligne.next() && ligne.value(0).toString().toUpper() == badge.toUpper();
}

void Identification::erreurBase(const QString& contexte, const QSqlError& erreur)
{
    // The link check runs before the error is logged.
    if (m_reseau && VerificationReseau::estErreurReseau(m_station.base(), erreur))
        m_reseau->VerifierConnexionReseau();
    m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
}
