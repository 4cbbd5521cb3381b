/*
 * While lent, this result sends every QSqlResult call to the cached statement; after rendre it
 * sends them to m_propre. After each call, suivre copies activity, position and error into this
 * result, so a QSqlQuery reading through it sees the state of the statement underneath. The
 * `pretee` flag marks the cached statement as taken from construction until rendre or destruction.
 */
#include "data/ResultatEmprunte.h"

#include "data/CacheRequetes.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

ResultatEmprunte::ResultatEmprunte(std::shared_ptr<RequeteEnCache> emprunt, const QString& nomConnexion)
    : QSqlResult(emprunt->requete.driver())
    , m_emprunt(std::move(emprunt))
    , m_nomConnexion(nomConnexion)
{
    m_emprunt->pretee = true;
    setQuery(m_emprunt->requete.lastQuery());
    setForwardOnly(m_emprunt->requete.isForwardOnly());
    setSelect(m_emprunt->requete.isSelect());
    suivre(true);
}

ResultatEmprunte::~ResultatEmprunte()
{
    // m_emprunt is null after rendre; m_propre is then released by its own destructor.
    if (m_emprunt) {
        m_emprunt->requete.finish();
        m_emprunt->pretee = false;
    }
}

QVariant ResultatEmprunte::handle() const
{
    const QSqlResult* resultat = requete().result();
    return resultat ? resultat->handle() : QVariant();
}

QSqlQuery& ResultatEmprunte::requete()
{
    return m_emprunt ? m_emprunt->requete : m_propre;
}

const QSqlQuery& ResultatEmprunte::requete() const
{
    return m_emprunt ? m_emprunt->requete : m_propre;
}

bool ResultatEmprunte::suivre(bool ok)
{
    const QSqlQuery& q = requete();
    setActive(q.isActive());
    setSelect(q.isSelect());
    setAt(q.at());
    setLastError(q.lastError());
    return ok;
}

void ResultatEmprunte::rendre()
{
    if (!m_emprunt)
        return;
    m_emprunt->requete.finish();
    m_emprunt->pretee = false;
    m_emprunt.reset();
    // The new statement uses the same named connection, fetched without opening it, and keeps this
    // result's forward-only setting.
    m_propre = QSqlQuery(QSqlDatabase::database(m_nomConnexion, false));
    m_propre.setForwardOnly(isForwardOnly());
}

QVariant ResultatEmprunte::data(int i)
{
    return requete().value(i);
}

bool ResultatEmprunte::isNull(int i)
{
    return requete().isNull(i);
}

// A new text first gives the cached statement back, then runs on m_propre.
bool ResultatEmprunte::reset(const QString& sql)
{
    rendre();
    return suivre(m_propre.exec(sql));
}

bool ResultatEmprunte::fetch(int i)
{
    return suivre(requete().seek(i));
}

bool ResultatEmprunte::fetchNext()
{
    return suivre(requete().next());
}

bool ResultatEmprunte::fetchPrevious()
{
    return suivre(requete().previous());
}

bool ResultatEmprunte::fetchFirst()
{
    return suivre(requete().first());
}

bool ResultatEmprunte::fetchLast()
{
    return suivre(requete().last());
}

int ResultatEmprunte::size()
{
    return requete().size();
}

int ResultatEmprunte::numRowsAffected()
{
    return requete().numRowsAffected();
}

QSqlRecord ResultatEmprunte::record() const
{
    return requete().record();
}

QVariant ResultatEmprunte::lastInsertId() const
{
    return requete().lastInsertId();
}

bool ResultatEmprunte::prepare(const QString& sql)
{
    rendre();
    return suivre(m_propre.prepare(sql));
}

bool ResultatEmprunte::savePrepare(const QString& sql)
{
    return prepare(sql);
}

// Runs again what is prepared, the cached statement while still lent (its
// values stay bound unless new ones are given).
bool ResultatEmprunte::exec()
{
    QSqlQuery& q = requete();
    // Values bound on this result are copied by position onto the statement that runs, with their
    // binding direction.
    const QVariantList valeurs = boundValues();
    for (int i = 0; i < valeurs.size(); ++i)
        q.bindValue(i, valeurs.at(i), bindValueType(i));
    return suivre(q.exec());
}

void ResultatEmprunte::detachFromResultSet()
{
    // Finishing the statement releases its result set and leaves it prepared for another exec.
    requete().finish();
}

bool ResultatEmprunte::nextResult()
{
    return suivre(requete().nextResult());
}
