/*
 * Creates the movement table on demand and writes one row per movement on the Base given at
 * construction. The operation name is fixed per instance, so refill, emptying and validation each
 * build their own. Rows go through the caller's connection, so they commit or vanish with the
 * caller's transaction.
 */
#include "maintenance/MouvementsMaintenance.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/TableALaDemande.h"

#include <QSqlQuery>

namespace {

// Gives the TypeUnite column its word. Colonne, and any value outside the enum, falls out of the
// switch to "COLONNE".
QString motUnite(ModeleMachine::Unite unite)
{
    switch (unite) {
    case ModeleMachine::Unite::Etage:
        return QStringLiteral("ETAGE");
    case ModeleMachine::Unite::Casier:
        return QStringLiteral("CASIER");
    case ModeleMachine::Unite::Colonne:
        break;
    }
    return QStringLiteral("COLONNE");
}

} // namespace

MouvementsMaintenance::MouvementsMaintenance(const Station& station, Base& base, const QString& operation)
    : m_station(station)
    , m_base(base)
    , m_operation(operation)
{
}

bool MouvementsMaintenance::preparer(QSqlError& erreur)
{
    return TableALaDemande::preparer(m_base, QLatin1String(Table), QLatin1String(Creation), erreur);
}

bool MouvementsMaintenance::enregistrer(const Mouvement& mouvement, QSqlError& erreur)
{
    // A unit whose guarded update moved no slot leaves no row.
    if (mouvement.charges == 0 && mouvement.vides == 0)
        return true;
    const QString date = m_station.horloge().maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // While maintenance runs, the current user is the maintenance badge.
    const QString& badge = m_station.UtilisateurCourant.NoBadge;
    const QSqlQuery ligne = m_base.executer(
        QStringLiteral("INSERT INTO MouvementMaintenance (LaDate, Badge, Operation, NoMachine, TypeUnite, Unite, Reference, "
                       "Charges, Vides) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { date, badge.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(badge), m_operation, mouvement.machine,
            motUnite(mouvement.typeUnite), mouvement.unite,
            mouvement.reference != 0 ? QVariant(mouvement.reference) : QVariant(QMetaType::fromType<qint64>()), mouvement.charges,
            mouvement.vides });
    if (!ligne.isActive()) {
        erreur = ligne.lastError();
        return false;
    }
    return true;
}
