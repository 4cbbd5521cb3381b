/*
 * Counts failed log-ins in memory, per account and per address, with each key holding its failure
 * times oldest first. attente prunes expired failures and turns the rest into a delay, echec
 * appends a failure, and reussite clears only the account's failures.
 */
#include "gestion/Limiteur.h"

#include "core/Horloge.h"

namespace {

// Accounts are matched as the database matches names: without case.
QString cle(const QString& compte)
{
    return compte.trimmed().toLower();
}

} // namespace

Limiteur::Limiteur(const Horloge& horloge)
    : m_horloge(horloge)
{
}

qint64 Limiteur::attente(const QString& compte, const QString& adresse)
{
    const QDateTime maintenant = m_horloge.maintenant();
    // The longer of the two delays wins, so either limit alone blocks an attempt.
    const qint64 pourCompte = attente(m_parCompte, cle(compte), EchecsParCompte, maintenant);
    const qint64 pourAdresse = attente(m_parAdresse, adresse, EchecsParAdresse, maintenant);
    return std::max(pourCompte, pourAdresse);
}

void Limiteur::echec(const QString& compte, const QString& adresse)
{
    const QDateTime maintenant = m_horloge.maintenant();
    m_parCompte[cle(compte)].append(maintenant);
    m_parAdresse[adresse].append(maintenant);
}

void Limiteur::reussite(const QString& compte)
{
    m_parCompte.remove(cle(compte));
}

// Failures older than the window are forgotten, and a key without any goes.
qint64 Limiteur::attente(QHash<QString, QList<QDateTime>>& table, const QString& cle, int seuil,
    const QDateTime& maintenant) const
{
    auto it = table.find(cle);
    if (it == table.end())
        return 0;
    QList<QDateTime>& echecs = *it;
    while (!echecs.isEmpty() && echecs.first().secsTo(maintenant) >= FenetreS)
        echecs.removeFirst();
    // Example: five failures at 0, 60, 120, 180 and 240 s, checked at 300 s. The fifth failure
    // from the end is at 0, so the wait is 900 − 300 = 600 s.
    if (echecs.isEmpty())
        table.erase(it);
    else if (echecs.size() >= seuil)
        return std::max<qint64>(1, FenetreS - echecs.at(echecs.size() - seuil).secsTo(maintenant));
    return 0;
}
