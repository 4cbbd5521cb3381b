#include "data/CacheRequetes.h"

#include "data/ResultatEmprunte.h"

#include <QSqlDatabase>
#include <QtGlobal>

namespace {

void lier(QSqlQuery& requete, const QVariantList& valeurs)
{
    for (int i = 0; i < valeurs.size(); ++i)
        requete.bindValue(i, valeurs.at(i));
}

QtMessageHandler g_messagesSuivants = nullptr;

// PostgreSQL's driver frees each prepared statement on the server; when the
// session is gone (server restarted, link lost) it complains once per
// statement, though the server freed them with the session.
void sansPlainteDeLiberation(QtMsgType type, const QMessageLogContext& contexte, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    g_messagesSuivants(type, contexte, message);
}

} // namespace

CacheRequetes::CacheRequetes(const QString& nomConnexion)
    : m_nomConnexion(nomConnexion)
{
}

CacheRequetes::~CacheRequetes()
{
    vider();
}

void CacheRequetes::vider()
{
    g_messagesSuivants = qInstallMessageHandler(sansPlainteDeLiberation);
    m_requetes.clear();
    m_abandonnees.clear();
    qInstallMessageHandler(g_messagesSuivants);
}

void CacheRequetes::libererAbandonnees()
{
    std::erase_if(m_abandonnees, [](const std::shared_ptr<RequeteEnCache>& entree) { return !entree->pretee; });
}

QSqlQuery CacheRequetes::executer(const QString& sql, const QVariantList& valeurs)
{
    std::shared_ptr<RequeteEnCache> entree = m_requetes.value(sql);
    if (entree && entree->pretee) {
        // A caller still reads this statement's result: this call gets one of its own.
        QSqlQuery propre(QSqlDatabase::database(m_nomConnexion, false));
        if (propre.prepare(sql)) {
            lier(propre, valeurs);
            propre.exec();
        }
        return propre;
    }
    if (!entree) {
        QSqlQuery requete(QSqlDatabase::database(m_nomConnexion, false));
        if (!requete.prepare(sql))
            return requete;
        faireDeLaPlace();
        entree = std::make_shared<RequeteEnCache>();
        entree->requete = std::move(requete);
        m_requetes.insert(sql, entree);
    }
    entree->dernierUsage = ++m_usages;
    lier(entree->requete, valeurs);
    if (!entree->requete.exec()) {
        // Prepared again next time: the failure may lie in the prepared
        // statement itself (a table changed under it, a connection reset).
        // Freed later: inside a failed transaction the server refuses even
        // the release of a statement.
        m_requetes.remove(sql);
        m_abandonnees.push_back(entree);
    }
    return QSqlQuery(new ResultatEmprunte(entree, m_nomConnexion));
}

void CacheRequetes::faireDeLaPlace()
{
    if (m_requetes.size() < Capacite)
        return;
    auto ancienne = m_requetes.end();
    for (auto it = m_requetes.begin(); it != m_requetes.end(); ++it) {
        if (it.value()->pretee)
            continue;
        if (ancienne == m_requetes.end() || it.value()->dernierUsage < ancienne.value()->dernierUsage)
            ancienne = it;
    }
    // All lent: the oldest goes anyway, it lives on with its reader.
    if (ancienne == m_requetes.end())
        ancienne = m_requetes.begin();
    m_requetes.erase(ancienne);
}
