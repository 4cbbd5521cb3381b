#pragma once

#include <QString>

class Horloge;

// The error log MAINTEN.MDB in the station folder (an SQLite file with table
// Erreurs). Logging is off while the file is absent; an entry that cannot be
// written (locked, corrupt, no table) is lost silently: logging never fails
// its caller. Each entry opens and closes its own connection.
class JournalErreurs
{
public:
    static constexpr const char* NomFichier = "MAINTEN.MDB";

    // Entries are dated by `horloge` when given, else by the system clock.
    explicit JournalErreurs(const QString& dossier, const Horloge* horloge = nullptr);

    void EcrireErreur(const QString& contexte, const QString& texte) const;
    // "N°: " + number + " " + description
    void EnregistrerErreur(const QString& contexte, qint64 numero, const QString& description) const;

    // Creates an empty log (table Erreurs) unless one exists; false on failure.
    bool creer() const;
    // The log file, whatever the case of its name; empty while there is none.
    QString chemin() const;
    bool actif() const { return !chemin().isEmpty(); }

private:
    QString m_dossier;
    const Horloge* m_horloge;
};
