/*
 * Opens the ERP database described in automat.ini as a Qt SQL connection under a name that belongs
 * to one instance, and closes and removes it on destruction. For QSQLITE the connection itself is
 * in memory and the configured file is attached under the name misc.
 */
#include "integration/ConnexionErp.h"

#include "core/FnVeradav.h"
#include "core/Station.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Shared by all instances: fetchAndAddRelaxed hands out 0, 1, 2 and so on, so no two instances
// share a connection name.
QAtomicInteger<int> compteur;

} // namespace

ConnexionErp::ConnexionErp(const Station& station)
    : m_station(station)
    , m_nom(QStringLiteral("erp-%1").arg(compteur.fetchAndAddRelaxed(1)))
{
}

ConnexionErp::~ConnexionErp()
{
    {
        // Kept in its own scope so this copy is gone before removeDatabase, which expects no copy
        // of the connection still in use.
        QSqlDatabase db = QSqlDatabase::database(m_nom, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_nom))
        QSqlDatabase::removeDatabase(m_nom);
}

QSqlDatabase ConnexionErp::connexion() const
{
    // With false the connection is never opened here; before ouvrir has added it, the handle is
    // invalid.
    return QSqlDatabase::database(m_nom, false);
}

bool ConnexionErp::ouvrir()
{
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(Section);
    const QString pilote = FnVeradav::LireIniString(ini, section, QStringLiteral("PiloteERP"), {});
    const QString base = FnVeradav::LireIniString(ini, section, QStringLiteral("ConnexionERP"), {});
    if (pilote.isEmpty() || base.isEmpty()) {
        m_erreur = QStringLiteral("ERP non configuré (automat.ini, section Oracle: PiloteERP, ConnexionERP)");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(pilote)) {
        m_erreur = QStringLiteral("pilote %1 absent").arg(pilote);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(pilote, m_nom);
    const bool sqlite = pilote.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0;
    db.setDatabaseName(sqlite ? QStringLiteral(":memory:") : base);
    db.setUserName(FnVeradav::LireIniString(ini, section, QStringLiteral("UtilisateurERP"), {}));
    db.setPassword(FnVeradav::LireIniString(ini, section, QStringLiteral("MotDePasseERP"), {}));
    if (!db.open()) {
        m_erreur = db.lastError().text();
        return false;
    }
    if (!sqlite)
        return true;
    QSqlQuery attache(db);
    attache.prepare(QStringLiteral("ATTACH DATABASE ? AS misc"));
    attache.addBindValue(FnVeradav::CheminExistant(base));
    if (!attache.exec()) {
        m_erreur = attache.lastError().text();
        return false;
    }
    return true;
}
