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
{
}

bool Rechargement::echec(const QSqlError& erreur) const
{
    m_station.journal().EnregistrerErreur(QLatin1String(Contexte), Base::numeroErreur(erreur), erreur.text());
    return false;
}

bool Rechargement::RemplirMachine()
{
    const ModeleMachine modele(m_station);
    const QList<int> armoires = modele.armoires();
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
    QList<int> unites = planogramme.keys();
    std::sort(unites.begin(), unites.end());
    const QString colonne = ModeleMachine::colonneUnite(armoire.unite);
    for (int unite : unites) {
        if (!remplirUnite(numero, colonne, unite, planogramme.value(unite)))
            return false;
    }
    return true;
}

// One unit in one transaction: only slots still empty are loaded, so two
// stations refilling at once never load a slot twice, and the stock moves
// by exactly the slots this statement loaded. An article missing from the
// stock table is loaded all the same; its decrement finds no row.
bool Rechargement::remplirUnite(int numero, const QString& colonneUnite, int unite, qint64 reference)
{
    Transaction transaction(m_base);
    if (!transaction.active())
        return echec(m_base.connexion().lastError());
    const QDate aujourdhui = m_station.horloge().maintenant().date();
    QSqlQuery charge = m_base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ?, DateChargement = ? "
                                                      "WHERE NoMachine = ? AND ")
            + colonneUnite + QStringLiteral(" = ? AND Reference IS NULL"),
        { reference, m_base.date(QDateTime(aujourdhui, QTime(0, 0))), numero, unite });
    if (!charge.isActive())
        return echec(charge.lastError());
    const int charges = charge.numRowsAffected();
    if (charges > 0) {
        QSqlQuery stock = m_base.executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock - ? WHERE Reference = ?"),
            { charges, reference });
        if (!stock.isActive())
            return echec(stock.lastError());
    }
    if (!transaction.valider())
        return echec(m_base.connexion().lastError());
    return true;
}
