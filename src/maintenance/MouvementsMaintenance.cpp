#include "maintenance/MouvementsMaintenance.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QSqlQuery>

namespace {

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
    bool existe = false;
    if (!chercherTable(existe, erreur))
        return false;
    if (existe)
        return true;
    const QSqlQuery creation = m_base.executer(QLatin1String(Creation));
    if (creation.isActive())
        return true;
    // Created by another station in the meantime: found now.
    erreur = creation.lastError();
    QSqlError recherche;
    return chercherTable(existe, recherche) && existe;
}

bool MouvementsMaintenance::chercherTable(bool& existe, QSqlError& erreur) const
{
    QSqlQuery liste = m_base.executer(m_base.dialecte().listeObjets(TypeObjet::Table));
    if (!liste.isActive()) {
        erreur = liste.lastError();
        return false;
    }
    existe = false;
    while (!existe && liste.next())
        existe = liste.value(0).toString().compare(QLatin1String(Table), Qt::CaseInsensitive) == 0;
    return true;
}

bool MouvementsMaintenance::enregistrer(const Mouvement& mouvement, QSqlError& erreur)
{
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
