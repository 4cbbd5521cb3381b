/*
 * Carries out the throw-away station folder. Files are addressed by name through chemin and
 * written either as raw bytes or as windows-1252 text with CR LF line ends. The error log is
 * created through JournalErreurs and read back over a separate, named SQLite connection, which is
 * removed again after each read.
 */
#include "DossierStation.h"

#include "core/JournalErreurs.h"
#include "core/Windows1252.h"
#include "peripherals/ProvenanceBibliotheques.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

DossierStation::DossierStation(const QString& automatIni)
{
    // The folder is the test's own: device libraries put in it are loaded
    // without the check that an installed station makes (root's alone).
    ProvenanceBibliotheques::accepterDossiersModifiables(true);
    if (!automatIni.isEmpty())
        ecrireTexte(QStringLiteral("automat.ini"), automatIni);
}

QString DossierStation::dossier() const
{
    return m_dossier.path() + QLatin1Char('/');
}

QString DossierStation::chemin(const QString& nom) const
{
    return m_dossier.filePath(nom);
}

bool DossierStation::ecrire(const QString& nom, const QByteArray& octets) const
{
    const QString cible = chemin(nom);
    // Creates any sub-folders in the name before the file is opened.
    QDir().mkpath(QFileInfo(cible).path());
    QFile fichier(cible);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size();
}

bool DossierStation::ecrireTexte(const QString& nom, const QString& texte) const
{
    QString crlf = texte;
    // Existing CR LF pairs are first reduced to LF so they do not become CR CR LF: "a\r\nb\nc"
    // becomes "a\nb\nc", then "a\r\nb\r\nc".
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ecrire(nom, Windows1252::encoder(crlf));
}

QByteArray DossierStation::lire(const QString& nom) const
{
    QFile fichier(chemin(nom));
    // A missing file and an empty file both give an empty array.
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

bool DossierStation::existe(const QString& nom) const
{
    return QFileInfo::exists(chemin(nom));
}

QStringList DossierStation::fichiers() const
{
    // Hidden is included so that files whose names start with a dot are listed too.
    return QDir(m_dossier.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool DossierStation::creerJournal() const
{
    return JournalErreurs(dossier()).creer();
}

QList<QStringList> DossierStation::erreursJournal() const
{
    QList<QStringList> lignes;
    if (!existe(QString::fromLatin1(JournalErreurs::NomFichier)))
        return lignes; // opening would create it
    const QString nom = QStringLiteral("lecture-journal-test");
    {
        // The handle lives inside this block so it is destroyed before removeDatabase, which Qt
        // expects for a connection to be released without it still being in use.
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        base.setDatabaseName(chemin(QString::fromLatin1(JournalErreurs::NomFichier)));
        if (base.open()) {
            QSqlQuery requete(base);
            // Ordering by rowid returns the rows in the order they were inserted.
            requete.exec(QStringLiteral("SELECT DateErreur, Contexte, Erreur FROM Erreurs ORDER BY rowid"));
            while (requete.next())
                lignes.append({ requete.value(0).toString(), requete.value(1).toString(), requete.value(2).toString() });
        }
    }
    QSqlDatabase::removeDatabase(nom);
    return lignes;
}
