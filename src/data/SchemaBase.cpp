/*
 * Builds a fresh database by running each statement of the dialect's schema inside one
 * Transaction. The first failing statement stops the loop, its error carries the first 80
 * characters of that statement, and the Transaction's destructor rolls back everything before it.
 */
#include "data/SchemaBase.h"

#include "data/Base.h"
#include "data/Transaction.h"

bool SchemaBase::creer(Base& base, QString& erreur)
{
    Transaction transaction(base);
    if (!transaction.active()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    for (const QString& instruction : base.dialecte().schemaBase()) {
        const QSqlQuery requete = base.executer(instruction);
        if (!requete.isActive()) {
            erreur = requete.lastError().text() + QStringLiteral(" : ") + instruction.left(80);
            return false;
        }
    }
    if (!transaction.valider()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    return true;
}
