/*
 * Checks for and creates the back office's two tables. It lists the engine's tables through its
 * dialect and compares names in lower case, so a table made in any case counts as present.
 */
#include "gestion/TablesGestion.h"

#include "data/Base.h"

#include <QSet>

namespace TablesGestion {

namespace {

bool listerTables(Base& base, QSet<QString>& tables, QString& erreur)
{
    // The dialect's listing holds the table names in its first column.
    QSqlQuery liste = base.executer(base.dialecte().listeObjets(TypeObjet::Table));
    if (!liste.isActive()) {
        erreur = liste.lastError().text();
        return false;
    }
    while (liste.next())
        tables.insert(liste.value(0).toString().toLower());
    return true;
}

} // namespace

bool existe(Base& base, const QString& nom, bool& present, QString& erreur)
{
    QSet<QString> tables;
    if (!listerTables(base, tables, erreur))
        return false;
    present = tables.contains(nom.toLower());
    return true;
}

bool preparer(Base& base, QString& erreur)
{
    QSet<QString> tables;
    if (!listerTables(base, tables, erreur))
        return false;
    for (const QString& nom : { QStringLiteral("CompteGestion"), QStringLiteral("AuditGestion") }) {
        if (tables.contains(nom.toLower()))
            continue;
        // The CREATE text comes from the dialect, by table name.
        const QSqlQuery creation = base.executer(base.dialecte().texteTable(nom));
        if (creation.isActive())
            continue;
        // Another process may have made it meanwhile.
        QSet<QString> encore;
        // Whether the second listing fails or simply lacks the table, erreur ends up as the
        // creation's error, prefixed by the table's name.
        if (!listerTables(base, encore, erreur) || !encore.contains(nom.toLower())) {
            erreur = nom + QStringLiteral(": ") + creation.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace TablesGestion
