/*
 * Writes and reads the PresenceStation table. signaler allows one attempt per IntervalleS, makes
 * sure the table exists (checked until it succeeds once per object), and then writes one row per
 * cabinet. lire reads every row and never creates the table.
 */
#include "data/PresenceStation.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "data/TableALaDemande.h"

#include <QSqlQuery>

PresenceStation::PresenceStation(Horloge& horloge, const QString& poste)
    : m_horloge(horloge)
    , m_poste(poste)
{
}

PresenceStation::Issue PresenceStation::signaler(Base& base, int premiere, int nombre, bool enService, QSqlError& erreur)
{
    const QDateTime maintenant = m_horloge.maintenant();
    // A clock set back counts as a minute gone: the row follows the clock.
    if (m_dernierEssai.isValid() && maintenant >= m_dernierEssai && m_dernierEssai.secsTo(maintenant) < IntervalleS)
        return Issue::PasEncore;
    // The time is stored before the attempt, so a refused write also waits a full interval.
    m_dernierEssai = maintenant;
    if (!preparer(base, erreur))
        return Issue::Refusee;
    // The loop stops at the first cabinet refused, and the rows already written stay. A `nombre`
    // of zero or less writes nothing and returns Ecrite.
    for (int machine = premiere; machine < premiere + nombre; ++machine) {
        if (!ecrire(base, machine, enService, erreur))
            return Issue::Refusee;
    }
    return Issue::Ecrite;
}

bool PresenceStation::preparer(Base& base, QSqlError& erreur)
{
    if (!m_tablePrete)
        m_tablePrete = TableALaDemande::preparer(base, QLatin1String(Table), QLatin1String(Creation), erreur);
    return m_tablePrete;
}

// The row is updated, or inserted the first time; of two stations with the
// same number, the second insert fails on the key and updates instead.
bool PresenceStation::ecrire(Base& base, int machine, bool enService, QSqlError& erreur) const
{
    const QString date = m_horloge.maintenant().toString(QLatin1String(FormatDate));
    const QVariantList valeurs { date, enService ? 1 : 0, m_poste, machine };
    const QString miseAJour =
        QStringLiteral("UPDATE PresenceStation SET DernierSignal = ?, EnService = ?, Poste = ? WHERE NoMachine = ?");
    QSqlQuery q = base.executer(miseAJour, valeurs);
    // An inactive update means the engine refused it, so the code goes straight to the error. An
    // update that touched no row leads to the insert.
    if (q.isActive() && q.numRowsAffected() > 0)
        return true;
    if (q.isActive()) {
        q = base.executer(QStringLiteral("INSERT INTO PresenceStation (DernierSignal, EnService, Poste, NoMachine) "
                                         "VALUES (?, ?, ?, ?)"),
            valeurs);
        if (q.isActive())
            return true;
        q = base.executer(miseAJour, valeurs);
        if (q.isActive() && q.numRowsAffected() > 0)
            return true;
    }
    erreur = q.lastError();
    return false;
}

bool PresenceStation::lire(Base& base, QList<Signal>& signaux, QSqlError& erreur)
{
    signaux.clear();
    bool existe = false;
    if (!TableALaDemande::existe(base, QLatin1String(Table), existe, erreur))
        return false;
    // A missing table is not an error: it means no station has written yet, so the empty list is
    // returned.
    if (!existe)
        return true;
    QSqlQuery q = base.executer(
        QStringLiteral("SELECT NoMachine, DernierSignal, EnService, Poste FROM PresenceStation ORDER BY NoMachine"), {});
    if (!q.isActive()) {
        erreur = q.lastError();
        return false;
    }
    while (q.next())
        signaux.append({ q.value(0).toInt(), QDateTime::fromString(q.value(1).toString(), QLatin1String(FormatDate)),
            q.value(2).toInt() != 0, q.value(3).toString() });
    return true;
}
