/*
 * Adds rows to the SQLite error log, each through a connection opened for that one entry and then
 * removed. Writing entries never creates the file: it is opened read-write through a URI, while
 * creer opens it by plain path so that SQLite may create it. A failure to open, prepare or run
 * returns without any report.
 */
#include "core/JournalErreurs.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

namespace {

// A locked log must not stall the station: give up an entry quickly.
constexpr int AttenteVerrouMs = 250;

const QString CreationTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS Erreurs (DateErreur DATETIME, Contexte TEXT, Erreur TEXT)");

QString nomConnexionUnique()
{
    // Atomic, so connection names stay distinct even when entries are made on several threads at
    // once.
    static QAtomicInteger<quint64> compteur;
    return QStringLiteral("journal-erreurs-%1").arg(compteur.fetchAndAddRelaxed(1));
}

// One connection for the life of one entry; removed with it.
class Connexion
{
public:
    // `creer`: allow the file to be created (only for creer()).
    Connexion(const QString& fichier, bool creer)
        : m_nom(nomConnexionUnique())
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nom);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(AttenteVerrouMs);
        if (!creer) {
            // An URI in read-write mode never creates a missing file.
            options += QStringLiteral(";QSQLITE_OPEN_URI");
            // The local path is turned into a percent-encoded file URI so that SQLite parses the
            // URI and honours mode=rw.
            base.setDatabaseName(QUrl::fromLocalFile(fichier).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        } else {
            base.setDatabaseName(fichier);
        }
        base.setConnectOptions(options);
        m_ouverte = base.open();
    }

    ~Connexion()
    {
        {
            QSqlDatabase base = QSqlDatabase::database(m_nom, false);
            base.close();
        }
        QSqlDatabase::removeDatabase(m_nom);
    }

    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool ouverte() const { return m_ouverte; }
    QSqlDatabase base() const { return QSqlDatabase::database(m_nom, false); }

private:
    QString m_nom;
    bool m_ouverte = false;
};

} // namespace

JournalErreurs::JournalErreurs(const QString& dossier, const Horloge* horloge)
    : m_dossier(dossier)
    , m_horloge(horloge)
{
}

QString JournalErreurs::chemin() const
{
    return FnVeradav::CheminFichier(m_dossier, QString::fromLatin1(NomFichier));
}

void JournalErreurs::EcrireErreur(const QString& contexte, const QString& texte) const
{
    const QString fichier = chemin();
    // When no log file exists under any case of its name, logging is off and no connection is
    // opened.
    if (fichier.isEmpty())
        return;
    const QDateTime instant = m_horloge ? m_horloge->maintenant() : QDateTime::currentDateTime();
    Connexion connexion(fichier, false);
    if (!connexion.ouverte())
        return;
    QSqlQuery requete(connexion.base());
    if (!requete.prepare(QStringLiteral("INSERT INTO Erreurs (DateErreur, Contexte, Erreur) VALUES (?, ?, ?)")))
        return;
    // Stored as text in year-month-day order, so the dates sort as plain strings.
    requete.addBindValue(instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    requete.addBindValue(contexte);
    requete.addBindValue(texte);
    requete.exec();
}

void JournalErreurs::EnregistrerErreur(const QString& contexte, qint64 numero, const QString& description) const
{
    // Example: number 13 with "Type incompatible (QRect)" stores "N°: 13 Type incompatible
    // (QRect)".
    EcrireErreur(contexte, QStringLiteral("N°: ") + QString::number(numero) + QLatin1Char(' ') + description);
}

bool JournalErreurs::creer() const
{
    const QString existant = chemin();
    // An existing file is kept whatever the case of its name; otherwise MAINTEN.MDB is created.
    // CREATE TABLE IF NOT EXISTS leaves an existing table and its rows untouched.
    const QString fichier = existant.isEmpty() ? FnVeradav::CheminAvecBackslash(m_dossier) + QString::fromLatin1(NomFichier) : existant;
    Connexion connexion(fichier, true);
    if (!connexion.ouverte())
        return false;
    QSqlQuery requete(connexion.base());
    return requete.exec(CreationTable);
}
