#pragma once

#include <QString>

// The error log MAINTEN.MDB in the station folder (an SQLite file with table
// Erreurs). Logging is off while the file is absent; an entry that cannot be
// written is lost silently: logging never fails its caller.
class JournalErreurs
{
public:
    static constexpr const char* NomFichier = "MAINTEN.MDB";

    explicit JournalErreurs(const QString& dossier);

    void EcrireErreur(const QString& contexte, const QString& texte) const;
    // "N°: " + number + " " + description
    void EnregistrerErreur(const QString& contexte, qint64 numero, const QString& description) const;

    // Creates an empty log (table Erreurs) unless one exists; false on failure.
    bool creer() const;
    QString chemin() const;

private:
    QString m_dossier;
};
