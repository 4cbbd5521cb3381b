/*
 * Writes one audit row per back-office change into AuditGestion, dated by the shared clock.
 */
#include "gestion/JournalAudit.h"

#include "core/Horloge.h"
#include "data/Base.h"

JournalAudit::JournalAudit(Base& base, const Horloge& horloge)
    : m_base(base)
    , m_horloge(horloge)
{
}

bool JournalAudit::noter(const QString& compte, const QString& action, const QString& objet, const QString& avant,
    const QString& apres)
{
    const QSqlQuery q = m_base.executer(
        QStringLiteral("INSERT INTO AuditGestion (Quand, Compte, Action, Objet, Avant, Apres) VALUES (?, ?, ?, ?, ?, ?)"),
        { m_base.date(m_horloge.maintenant()), compte, action, objet, avant, apres });
    if (q.isActive())
        return true;
    // The error text stays until the next failure; a successful write does not clear it.
    m_erreur = q.lastError().text();
    return false;
}
