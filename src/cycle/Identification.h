#pragma once

#include <QString>

class Base;
class FormatBadge;
class QSqlError;
class QSqlQuery;
class Station;
class VerificationReseau;

// Turns a badge number or a typed staff number into the current user and
// decides whether the user may take articles from this machine.
class Identification
{
public:
    static constexpr const char* Ok = "OK";
    static constexpr const char* PasAccesMachine = "PasAccesMachine";
    static constexpr const char* NotFind = "NotFind";

    Identification(Station& station, const FormatBadge& format, VerificationReseau* reseau = nullptr);

    // "OK", "PasAccesMachine", "NotFind", or empty (a database error, or a
    // row that does not match the badge exactly). Fills UtilisateurCourant
    // and loads the user's language on "OK". Unknown badges of the expected
    // length are enrolled on the fly when AutoEnregistrement is on.
    QString BadgeIndentifie(const QString& badge);
    bool MatriculeIndentifie(const QString& matricule);
    bool VerifMatriculeSalarie(const QString& matricule);
    // Another staff number with access to this machine begins with `debut`
    // (the typed digits may still grow into it). True on a database error.
    bool AutreMatriculeCommencePar(const QString& debut);
    bool BadgeMaintenance(const QString& badge);

private:
    enum class Cle
    {
        Badge,
        Matricule,
    };

    QString chercherBadge(const QString& badge);
    bool schemaAncien(const Base& base);
    QString lireUtilisateur(const QSqlQuery& ligne, const QString& valeur, Cle cle);
    bool accesMachine(const QString& autorisees) const;
    bool enregistrerAutomatiquement(const QString& badge);
    void erreurBase(const QString& contexte, const QSqlError& erreur);

    Station& m_station;
    const FormatBadge& m_format;
    VerificationReseau* m_reseau;
    bool m_schemaCourant = false;
};
