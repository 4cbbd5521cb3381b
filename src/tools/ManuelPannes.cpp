/*
 * Loads the fault manual into memory: ouvrir opens the SQLite file read-only on a connection of
 * its own, copies each row of table panne into m_etapes, then closes and removes that connection;
 * trouver searches the copy, never the file.
 */
#include "tools/ManuelPannes.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

QString nomConnexion()
{
    // Distinct names per call (manuel-pannes-0, then manuel-pannes-1) keep each open off any
    // connection Qt still holds.
    static QAtomicInteger<quint64> compteur;
    return QStringLiteral("manuel-pannes-%1").arg(compteur.fetchAndAddRelaxed(1));
}

} // namespace

bool ManuelPannes::ouvrir(const QString& fichier)
{
    // Emptied first, so a failed open leaves no rows from an earlier file.
    m_etapes.clear();
    m_erreur.clear();
    const QString nom = nomConnexion();
    {
        // This block ends base and requete before removeDatabase, which expects the connection
        // unused.
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        // Read-only through an URI: a missing file is never created.
        base.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        base.setDatabaseName(QUrl::fromLocalFile(fichier).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro"));
        QSqlQuery requete(base);
        if (!base.open())
            m_erreur = base.lastError().text();
        else if (!requete.exec(QStringLiteral("SELECT ETAPE, Commentaires, Statut, RELAIS, CAPTEURS FROM panne ORDER BY ETAPE")))
            m_erreur = requete.lastError().text();
        while (m_erreur.isEmpty() && requete.next()) {
            m_etapes.append({ requete.value(0).toInt(), requete.value(1), requete.value(2), requete.value(3),
                requete.value(4) });
        }
        requete.finish();
        base.close();
    }
    QSqlDatabase::removeDatabase(nom);
    return m_erreur.isEmpty();
}

const ManuelPannes::Etape* ManuelPannes::trouver(int etape) const
{
    for (const Etape& ligne : m_etapes) {
        if (ligne.etape == etape)
            return &ligne;
    }
    return nullptr;
}
