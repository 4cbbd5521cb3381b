/*
 * Refills cabinets one unit at a time. RemplirMachine makes sure the movement table exists, then
 * walks the station's cabinets. remplirArmoire reads each cabinet's row and planogram and prepares
 * the load and stock statements once. remplirUnite then runs them for one unit in its own
 * transaction, together with the movement row. The first failure is logged under Contexte and
 * stops all later work, while units already committed stay loaded.
 */
#include "maintenance/Rechargement.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "maintenance/ModeleMachine.h"

#include <QSqlQuery>

#include <algorithm>

Rechargement::Rechargement(const Station& station, Base& base)
    : m_station(station)
    , m_base(base)
    , m_mouvements(station, base, QLatin1String(MouvementsMaintenance::Remplissage))
{
}

// Logs the error with its database number and returns false, so each caller can end with return
// echec(e).
bool Rechargement::echec(const QSqlError& erreur) const
{
    m_station.journal().EnregistrerErreur(QLatin1String(Contexte), Base::numeroErreur(erreur), erreur.text());
    return false;
}

bool Rechargement::RemplirMachine()
{
    QSqlError e;
    if (!m_mouvements.preparer(e))
        return echec(e);
    const ModeleMachine modele(m_station);
    const QList<int> armoires = modele.armoires();
    // all_of stops at the first cabinet that returns false, so the cabinets after it are not
    // refilled.
    return std::all_of(armoires.begin(), armoires.end(), [this](int numero) { return remplirArmoire(numero); });
}

bool Rechargement::remplirArmoire(int numero)
{
    QSqlError e;
    ModeleMachine::Armoire armoire;
    if (!ModeleMachine::lireArmoire(m_base, numero, armoire, e))
        return echec(e);
    QHash<int, qint64> planogramme;
    if (!ModeleMachine::lirePlanogramme(m_base, numero, planogramme, e))
        return echec(e);
    // Only planogram units are refilled, in ascending unit number; for example, units 3, 1, 2 are
    // loaded as 1, 2, 3.
    QList<int> unites = planogramme.keys();
    std::sort(unites.begin(), unites.end());

    // Prepared once per cabinet: a locker cabinet has one unit per slot.
    QSqlQuery charge(m_base.connexion());
    QSqlQuery stock(m_base.connexion());
    if (!charge.prepare(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ?, DateChargement = ? WHERE NoMachine = ? AND ")
            + ModeleMachine::colonneUnite(armoire.unite) + QStringLiteral(" = ? AND Reference IS NULL")))
        return echec(charge.lastError());
    if (!stock.prepare(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock - ? WHERE Reference = ?")))
        return echec(stock.lastError());
    // The load date is today at midnight, passed through m_base.date.
    const QVariant aujourdhui = m_base.date(QDateTime(m_station.horloge().maintenant().date(), QTime(0, 0)));
    for (int unite : unites) {
        MouvementsMaintenance::Mouvement mouvement { numero, armoire.unite, unite, planogramme.value(unite), 0, 0 };
        if (!remplirUnite(charge, stock, mouvement, aujourdhui))
            return false;
    }
    return true;
}

// One unit in one transaction: only slots still empty are loaded, so two
// stations refilling at once never load a slot twice, and the stock moves
// by exactly the slots this statement loaded. An article missing from the
// stock table is loaded all the same; its decrement finds no row.
bool Rechargement::remplirUnite(QSqlQuery& charge, QSqlQuery& stock, MouvementsMaintenance::Mouvement& mouvement,
    const QVariant& date)
{
    Transaction transaction(m_base);
    if (!transaction.active())
        return echec(m_base.connexion().lastError());
    // Values are bound by position, in the order of the placeholders: article, date, cabinet, unit
    // number.
    const QVariantList valeurs { mouvement.reference, date, mouvement.machine, mouvement.unite };
    for (int i = 0; i < valeurs.size(); ++i)
        charge.bindValue(i, valeurs.at(i));
    if (!charge.exec())
        return echec(charge.lastError());
    // numRowsAffected gives -1 when the driver cannot tell; that counts as nothing loaded, so no
    // stock moves.
    mouvement.charges = qMax(0, charge.numRowsAffected());
    if (mouvement.charges > 0) {
        stock.bindValue(0, mouvement.charges);
        stock.bindValue(1, mouvement.reference);
        if (!stock.exec())
            return echec(stock.lastError());
    }
    QSqlError e;
    if (!m_mouvements.enregistrer(mouvement, e))
        return echec(e);
    // The load, the stock decrement and the movement row become visible together only here.
    if (!transaction.valider())
        return echec(m_base.connexion().lastError());
    return true;
}
