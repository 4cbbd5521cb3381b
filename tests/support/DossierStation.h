#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

// A throw-away station folder for a test: removed with the object.
class DossierStation
{
public:
    // With `automatIni` not empty, writes it as automat.ini the way the
    // station's files are stored: windows-1252, CR LF line ends.
    explicit DossierStation(const QString& automatIni = {});

    bool estValide() const { return m_dossier.isValid(); }
    // The folder, with a trailing '/'.
    QString dossier() const;
    QString chemin(const QString& nom) const;

    // Writes bytes as they are (creates sub-folders as needed).
    bool ecrire(const QString& nom, const QByteArray& octets) const;
    // Writes text in windows-1252 with CR LF line ends.
    bool ecrireTexte(const QString& nom, const QString& texte) const;
    QByteArray lire(const QString& nom) const;
    bool existe(const QString& nom) const;
    // Names of the files in the folder (not in sub-folders), sorted.
    QStringList fichiers() const;

    // The error log of the folder: creates an empty MAINTEN.MDB.
    bool creerJournal() const;
    // Its rows in order: DateErreur, Contexte, Erreur.
    QList<QStringList> erreursJournal() const;

private:
    QTemporaryDir m_dossier;
};
