#pragma once

#include <QSqlError>
#include <QSqlResult>

// The result of a statement refused before it reached the server (the link
// is known to be cut): inactive, carrying the error that says why.
class ResultatRefuse : public QSqlResult
{
public:
    ResultatRefuse(const QSqlDriver* pilote, const QSqlError& erreur)
        : QSqlResult(pilote)
    {
        setLastError(erreur);
    }

protected:
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool reset(const QString&) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};
