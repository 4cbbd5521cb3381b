/*
 * Publishes the number of the unlimited quota profile. FixerQuotaTOUS looks for the
 * lowest-numbered ProfileQuota row whose name starts with ILLIMIT, and adds one under the next
 * free number when none exists. Only then does it write the number to Station::ProfilIllimite.
 * Each failure, a closed database included, is logged under the same context and returns before
 * that write.
 */
#include "integration/QuotaTous.h"

#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString Contexte = QStringLiteral("FixerQuotaTOUS");

} // namespace

QuotaTous::QuotaTous(Station& station)
    : m_station(station)
{
}

void QuotaTous::FixerQuotaTOUS()
{
    if (!m_station.base()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("base de données fermée"));
        return;
    }
    // 0 means not found: chercher leaves it untouched when no row matches, which sends the flow on
    // to ajouter.
    int noQuota = 0;
    if (!chercher(noQuota))
        return;
    if (noQuota == 0 && !ajouter(noQuota))
        return;
    m_station.ProfilIllimite = noQuota;
}

// The first unlimited profile in number order; noQuota stays 0 when there is none.
bool QuotaTous::chercher(int& noQuota) const
{
    QSqlQuery q = m_station.base()->executer(
        QStringLiteral("SELECT NoQuota FROM ProfileQuota WHERE Profile LIKE ? ORDER BY NoQuota"), { QStringLiteral("ILLIMIT%") });
    if (!q.isActive()) {
        m_station.journal().EnregistrerErreur(Contexte, Base::numeroErreur(q.lastError()), q.lastError().text());
        return false;
    }
    if (q.next())
        noQuota = q.value(0).toInt();
    return true;
}

// NoQuota is not an identity column: the new profile takes the next number,
// read and written under one transaction.
bool QuotaTous::ajouter(int& noQuota) const
{
    Base& base = *m_station.base();
    auto echec = [this](const QSqlError& erreur) {
        m_station.journal().EnregistrerErreur(Contexte, Base::numeroErreur(erreur), erreur.text());
        return false;
    };
    Transaction transaction(base);
    if (!transaction.active())
        return echec(base.connexion().lastError());
    // COALESCE makes an empty table give 1; with numbers 1, 2 and 5 present, the new profile gets
    // 6.
    QSqlQuery q = base.executer(QStringLiteral("SELECT COALESCE(MAX(NoQuota), 0) + 1 FROM ProfileQuota"));
    if (!q.next())
        return echec(q.lastError());
    const int numero = q.value(0).toInt();
    q = base.executer(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (?, ?)"),
        { numero, QString::fromUtf8(NomProfil) });
    if (!q.isActive())
        return echec(q.lastError());
    if (!transaction.valider())
        return echec(base.connexion().lastError());
    // Written only after the commit, so a failed add leaves the caller's 0 and ProfilIllimite
    // unchanged.
    noQuota = numero;
    return true;
}
