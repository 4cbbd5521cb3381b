#pragma once

#include <QSqlQuery>
#include <QSqlResult>
#include <QString>

#include <memory>

struct RequeteEnCache;

// The result a caller reads from a statement of the cache: every read goes
// to the cached statement, which stays lent until this result is destroyed;
// it is then finished (locks and cursors released) and free for the next
// call. A caller that prepares or runs another text on it gets a statement
// of its own, and the cached one is given back at once.
class ResultatEmprunte : public QSqlResult
{
public:
    ResultatEmprunte(std::shared_ptr<RequeteEnCache> emprunt, const QString& nomConnexion);
    ~ResultatEmprunte() override;
    ResultatEmprunte(const ResultatEmprunte&) = delete;
    ResultatEmprunte& operator=(const ResultatEmprunte&) = delete;

    QVariant handle() const override;

protected:
    QVariant data(int i) override;
    bool isNull(int i) override;
    bool reset(const QString& sql) override;
    bool fetch(int i) override;
    bool fetchNext() override;
    bool fetchPrevious() override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant lastInsertId() const override;
    bool prepare(const QString& sql) override;
    bool savePrepare(const QString& sql) override;
    bool exec() override;
    void detachFromResultSet() override;
    bool nextResult() override;

private:
    QSqlQuery& requete();
    const QSqlQuery& requete() const;
    // Takes the state of the statement read (position, activity, error).
    bool suivre(bool ok);
    // Gives the cached statement back and reads a statement of its own from now on.
    void rendre();

    std::shared_ptr<RequeteEnCache> m_emprunt;
    QString m_nomConnexion;
    QSqlQuery m_propre;
};
