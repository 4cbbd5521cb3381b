/*
 * Validates one column of the maintenance screen inside a single transaction. It reads the
 * planogram and the column's slots, then applies a guarded update to each marked slot whose state
 * differs from its mark. It sums per unit what actually changed, writes one movement row per unit,
 * then applies the net stock change per article. Any failure is logged under Contexte and returns
 * before the transaction is validated.
 */
#include "maintenance/ValidationColonne.h"

#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "maintenance/MouvementsMaintenance.h"

#include <QMap>

#include <QSqlQuery>

ValidationColonne::ValidationColonne(const Station& station, Base& base)
    : m_station(station)
    , m_base(base)
{
}

bool ValidationColonne::echec(const QSqlError& erreur) const
{
    m_station.journal().EnregistrerErreur(QLatin1String(Contexte), Base::numeroErreur(erreur), erreur.text());
    return false;
}

bool ValidationColonne::valider(const ModeleMachine::Armoire& armoire, int colonne, const QHash<int, bool>& marques,
    QList<int>& sansArticle)
{
    // Cleared first, so a caller reusing the list sees only the floors of this call.
    sansArticle.clear();
    const int machine = armoire.numero;
    // preparer runs before the transaction opens, as MouvementsMaintenance requires.
    MouvementsMaintenance journal(m_station, m_base, QLatin1String(MouvementsMaintenance::Validation));
    QSqlError erreur;
    if (!journal.preparer(erreur))
        return echec(erreur);
    Transaction transaction(m_base);
    if (!transaction.active())
        return echec(m_base.connexion().lastError());
    QHash<int, qint64> planogramme;
    if (!ModeleMachine::lirePlanogramme(m_base, machine, planogramme, erreur))
        return echec(erreur);
    QList<Emplacement> emplacements;
    if (!lireColonne(machine, colonne, emplacements))
        return false;

    // Slots loaded and emptied per unit, in unit order for the record.
    QMap<int, MouvementsMaintenance::Mouvement> mouvements;
    for (const Emplacement& e : emplacements) {
        // A floor without a mark, or whose mark already matches the slot, is left untouched and
        // recorded nowhere.
        if (!marques.contains(e.etage))
            continue;
        const bool voulu = marques.value(e.etage);
        if (voulu == e.charge)
            continue;
        // The unit is what the planogram is keyed on: the locker number, the floor, or the column
        // itself. For example, on a floor-loaded cabinet the slot at floor 3 takes the article of
        // unit 3.
        const int unite = armoire.unite == ModeleMachine::Unite::Casier ? e.noEmpl
            : armoire.unite == ModeleMachine::Unite::Etage              ? e.etage
                                                                        : colonne;
        const qint64 article = planogramme.value(unite);
        bool change = false;
        if (voulu) {
            // A unit without planogram article is never loaded: said to the operator.
            if (article == 0) {
                sansArticle.append(e.etage);
                continue;
            }
            if (!changer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = ? AND NoEmpl = ? "
                                        "AND Reference IS NULL"),
                    { article, machine, e.noEmpl }, change))
                return false;
        } else if (!changer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = ? AND NoEmpl = ? "
                                           "AND Reference IS NOT NULL"),
                       { machine, e.noEmpl }, change)) {
            return false;
        }
        // When another station moved the slot first, the guarded update hits no row and the slot
        // is not counted.
        if (!change)
            continue;
        MouvementsMaintenance::Mouvement& mouvement = mouvements[unite];
        // Accumulates per unit. For example, on a column-loaded cabinet, emptying two slots and
        // loading one gives the column's unit charges 1 and vides 2.
        mouvement = { machine, armoire.unite, unite, article, mouvement.charges + (voulu ? 1 : 0), mouvement.vides + (voulu ? 0 : 1) };
    }
    // Net units per article: + back to the warehouse, - taken from it.
    QHash<qint64, int> stocks;
    for (const MouvementsMaintenance::Mouvement& mouvement : std::as_const(mouvements)) {
        if (mouvement.reference != 0)
            stocks[mouvement.reference] += mouvement.vides - mouvement.charges;
        if (!journal.enregistrer(mouvement, erreur))
            return echec(erreur);
    }
    for (auto it = stocks.cbegin(); it != stocks.cend(); ++it) {
        // A zero net, such as one slot emptied and one loaded with the same article, issues no
        // update.
        if (it.value() == 0)
            continue;
        QSqlQuery stock = m_base.executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock + ? WHERE Reference = ?"),
            { it.value(), it.key() });
        if (!stock.isActive())
            return echec(stock.lastError());
    }
    if (!transaction.valider())
        return echec(m_base.connexion().lastError());
    return true;
}

bool ValidationColonne::lireColonne(int machine, int colonne, QList<Emplacement>& emplacements)
{
    QSqlQuery lignes = m_base.executer(QStringLiteral("SELECT NoEmpl, Etage, Reference FROM EmplacementsMachine1 "
                                                      "WHERE NoMachine = ? AND Colonne = ? ORDER BY NoEmpl"),
        { machine, colonne });
    if (!lignes.isActive())
        return echec(lignes.lastError());
    while (lignes.next())
        emplacements.append({ lignes.value(0).toInt(), lignes.value(1).toInt(), !lignes.value(2).isNull() });
    return true;
}

bool ValidationColonne::changer(const QString& sql, const QVariantList& valeurs, bool& change)
{
    QSqlQuery requete = m_base.executer(sql, valeurs);
    if (!requete.isActive())
        return echec(requete.lastError());
    // A -1 from numRowsAffected also counts as unchanged.
    change = requete.numRowsAffected() > 0;
    return true;
}
