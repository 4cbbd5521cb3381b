/*
 * Checks for a table by listing every table through the dialect and comparing names without case.
 * preparer creates the table only when none is found, and after a failed creation it looks again.
 */
#include "data/TableALaDemande.h"

#include "data/Base.h"
#include "data/TypeObjet.h"

#include <QSqlQuery>

namespace TableALaDemande {

bool existe(Base& base, const QString& nom, bool& present, QSqlError& erreur)
{
    QSqlQuery liste = base.executer(base.dialecte().listeObjets(TypeObjet::Table));
    if (!liste.isActive()) {
        erreur = liste.lastError();
        return false;
    }
    present = false;
    while (!present && liste.next())
        present = liste.value(0).toString().compare(nom, Qt::CaseInsensitive) == 0;
    return true;
}

bool preparer(Base& base, const QString& nom, const QString& creation, QSqlError& erreur)
{
    bool present = false;
    if (!existe(base, nom, present, erreur))
        return false;
    if (present)
        return true;
    const QSqlQuery creee = base.executer(creation);
    if (creee.isActive())
        return true;
    erreur = creee.lastError();
    QSqlError recherche;
    // The creation's error stays in erreur; the error of the second lookup is dropped.
    return existe(base, nom, present, recherche) && present;
}

} // namespace TableALaDemande
