#pragma once

#include "data/TypeObjet.h"

#include <QString>

class Base;
class Station;

// Brings the schema to the program's version "011" on the server station,
// one step at a time, each step saved in InfoSociete.VD as it succeeds so
// that an interrupted upgrade resumes at the first missing step.
//
// Each schema operation works on a connection of its own, counts one step,
// shows its progress and logs its failures under its own name.
class MiseAJourSchema
{
public:
    static constexpr int VersionCible = 11;

    MiseAJourSchema(Station& station, Base& base);

    // The schema version of a VD text: its first three characters as a
    // number, 0 when they are not one.
    static int versionDe(const QString& vd);

    void VerifVersionBase();
    // Runs the step from `version` to `version` + 1; the new version as three
    // digits, or empty when the step failed or does not exist.
    QString MajBase(int version);

    bool VerifierTable(const QString& table, const QString& texteCreation);
    void EffacerTable(const QString& table);
    bool VerifierView(const QString& vue, const QString& corps);
    void EffacerView(const QString& vue);
    bool VerifierStoredProcedure(const QString& procedure, const QString& texte);
    void EffacerStoredProcedure(const QString& procedure);
    // True when the column already existed; a column added is nullable.
    bool VerifierChampBase(const QString& table, const QString& colonne, const QString& type, int longueur);

    bool erreur() const { return m_erreur; }

private:
    enum class Issue
    {
        Existe,
        Cree,
        Echec,
    };

    Issue verifierObjet(const QString& contexte, TypeObjet type, const QString& nom, const QString& texte);
    void effacerObjet(const QString& contexte, TypeObjet type, const QString& nom);
    void progression();
    void echec(const QString& contexte, qint64 numero, const QString& description);
    QString etape(int version);

    Station& m_station;
    Base& m_base;
    bool m_erreur = false;
};
