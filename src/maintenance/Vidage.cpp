#include "maintenance/Vidage.h"

#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"

#include <QSqlQuery>

Vidage::Vidage(const Station& station, Base& base)
    : m_station(station)
    , m_base(base)
{
}

bool Vidage::ViderEtage(int etage, int machine)
{
    return vider(QStringLiteral("ViderEtage"), QStringLiteral("Etage"), etage, machine);
}

bool Vidage::ViderColonne(int colonne, int machine)
{
    return vider(QStringLiteral("ViderColonne"), QStringLiteral("Colonne"), colonne, machine);
}

bool Vidage::ViderCasier(int casier, int machine)
{
    return vider(QStringLiteral("ViderCasier"), QStringLiteral("NoEmpl"), casier, machine);
}

// One transaction: the count credited is the count of slots this statement
// emptied, so a slot dispensed meanwhile by another station is not credited.
bool Vidage::vider(const QString& contexte, const QString& colonneUnite, int unite, int machine)
{
    const auto echec = [&](const QSqlError& erreur) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
        return false;
    };
    Transaction transaction(m_base);
    if (!transaction.active())
        return echec(m_base.connexion().lastError());
    QSqlQuery vide = m_base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = ? AND ")
            + colonneUnite + QStringLiteral(" = ? AND Reference IS NOT NULL"),
        { machine, unite });
    if (!vide.isActive())
        return echec(vide.lastError());
    const int vides = vide.numRowsAffected();
    if (vides <= 0)
        return false;
    // The planogram row of the unit number as given, whatever the cabinet's loading unit.
    QSqlQuery plan = m_base.executer(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = ? AND Etage = ?"),
        { machine, unite });
    if (!plan.isActive())
        return echec(plan.lastError());
    if (plan.next() && !plan.value(0).isNull()) {
        const qint64 reference = plan.value(0).toLongLong();
        plan.finish();
        QSqlQuery stock = m_base.executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock + ? WHERE Reference = ?"),
            { vides, reference });
        if (!stock.isActive())
            return echec(stock.lastError());
    }
    plan.finish();
    if (!transaction.valider())
        return echec(m_base.connexion().lastError());
    return true;
}
