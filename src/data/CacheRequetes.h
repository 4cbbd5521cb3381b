#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

// One statement prepared on a connection, kept for the next call with the
// same text. `pretee` while a caller still reads its result.
struct RequeteEnCache
{
    QSqlQuery requete;
    bool pretee = false;
    quint64 dernierUsage = 0;
};

// The statements prepared on one connection, by their text: a statement
// run again is only executed, not prepared again (on a server, one round
// trip instead of prepare, execute and deallocate).
//
// A caller gets a query of its own that reads the cached statement's result
// (ResultatEmprunte); while it lives the statement is lent, and a call with
// the same text meanwhile (a nested look-up) runs on a statement of its own.
// A statement whose execution fails leaves the cache: the next call prepares
// it again; the failed one is freed by libererAbandonnees, to be called
// outside any transaction. Drop the cache (vider) before its connection closes.
class CacheRequetes
{
public:
    // More texts than this and the least recently used statement is dropped.
    static constexpr int Capacite = 64;

    explicit CacheRequetes(const QString& nomConnexion);
    ~CacheRequetes();
    CacheRequetes(const CacheRequetes&) = delete;
    CacheRequetes& operator=(const CacheRequetes&) = delete;

    // Prepares `sql` unless cached, binds `valeurs` to its markers in order
    // and runs it.
    QSqlQuery executer(const QString& sql, const QVariantList& valeurs);
    void vider();
    // Frees the statements dropped after a failure that nobody reads any more.
    void libererAbandonnees();
    // Statements kept (lent or not).
    int taille() const { return int(m_requetes.size()); }

private:
    void faireDeLaPlace();

    QString m_nomConnexion;
    QHash<QString, std::shared_ptr<RequeteEnCache>> m_requetes;
    std::vector<std::shared_ptr<RequeteEnCache>> m_abandonnees;
    quint64 m_usages = 0;
};
