/*
 * Empties one loading unit per call. The three public entry points differ only in the unit column
 * they target and the name their errors are logged under. vider clears the unit's loaded slots,
 * credits the emptied count to the article of the matching ConfigMachines row and records the
 * movement, all in one transaction.
 */
#include "maintenance/Vidage.h"

#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "maintenance/MouvementsMaintenance.h"

#include <QSqlQuery>

Vidage::Vidage(const Station& station, Base& base)
    : m_station(station)
    , m_base(base)
{
}

bool Vidage::ViderEtage(int etage, int machine)
{
    return vider(QStringLiteral("ViderEtage"), ModeleMachine::Unite::Etage, etage, machine);
}

bool Vidage::ViderColonne(int colonne, int machine)
{
    return vider(QStringLiteral("ViderColonne"), ModeleMachine::Unite::Colonne, colonne, machine);
}

bool Vidage::ViderCasier(int casier, int machine)
{
    return vider(QStringLiteral("ViderCasier"), ModeleMachine::Unite::Casier, casier, machine);
}

// One transaction: the count credited is the count of slots this statement
// emptied, so a slot dispensed meanwhile by another station is not credited.
bool Vidage::vider(const QString& contexte, ModeleMachine::Unite typeUnite, int unite, int machine)
{
    // Errors are logged under the entry point's own name, for example "ViderCasier".
    const auto echec = [&](const QSqlError& erreur) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
        return false;
    };
    MouvementsMaintenance mouvements(m_station, m_base, QLatin1String(MouvementsMaintenance::Vidage));
    QSqlError erreur;
    if (!mouvements.preparer(erreur))
        return echec(erreur);
    Transaction transaction(m_base);
    if (!transaction.active())
        return echec(m_base.connexion().lastError());
    QSqlQuery vide = m_base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = ? AND ")
            + ModeleMachine::colonneUnite(typeUnite) + QStringLiteral(" = ? AND Reference IS NOT NULL"),
        { machine, unite });
    if (!vide.isActive())
        return echec(vide.lastError());
    const int vides = vide.numRowsAffected();
    // When nothing was emptied, it returns false without logging and without reaching valider.
    if (vides <= 0)
        return false;
    // The planogram row of the unit number as given, whatever the cabinet's loading unit.
    QSqlQuery plan = m_base.executer(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = ? AND Etage = ?"),
        { machine, unite });
    if (!plan.isActive())
        return echec(plan.lastError());
    // No row, or a NULL article, gives reference 0: the slots stay emptied and the row records no
    // article, but no stock is credited.
    const qint64 reference = plan.next() && !plan.value(0).isNull() ? plan.value(0).toLongLong() : 0;
    // finish releases the result set before the next statement on the same connection.
    plan.finish();
    if (reference != 0) {
        // Credits exactly the emptied count; for example, three slots emptied add 3 to the
        // article's QteEnStock.
        QSqlQuery stock = m_base.executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock + ? WHERE Reference = ?"),
            { vides, reference });
        if (!stock.isActive())
            return echec(stock.lastError());
    }
    if (!mouvements.enregistrer({ machine, typeUnite, unite, reference, 0, vides }, erreur))
        return echec(erreur);
    if (!transaction.valider())
        return echec(m_base.connexion().lastError());
    return true;
}
