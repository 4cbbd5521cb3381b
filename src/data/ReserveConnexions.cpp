/*
 * Keeps at most Capacite open connections on a stack. prendre gives the last one returned, rendre
 * stacks a connection or closes it, and fermer closes them all and marks the reserve closed.
 */
#include "data/ReserveConnexions.h"

#include <QSqlDatabase>

ReserveConnexions::~ReserveConnexions()
{
    fermer();
}

ReserveConnexions::Connexion ReserveConnexions::prendre()
{
    if (m_attente.empty())
        return {};
    Connexion connexion = std::move(m_attente.back());
    m_attente.pop_back();
    return connexion;
}

void ReserveConnexions::rendre(Connexion connexion)
{
    // After fermer, or when Capacite connections already wait, the connection given back is
    // closed.
    if (m_fermee || m_attente.size() >= std::size_t(Capacite)) {
        fermer(connexion);
        return;
    }
    m_attente.push_back(std::move(connexion));
}

void ReserveConnexions::fermer()
{
    m_fermee = true;
    for (Connexion& connexion : m_attente)
        fermer(connexion);
    m_attente.clear();
}

void ReserveConnexions::fermer(Connexion& connexion)
{
    if (connexion.nom.isEmpty())
        return;
    if (connexion.requetes)
        connexion.requetes->vider();
    {
        QSqlDatabase db = QSqlDatabase::database(connexion.nom, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connexion.nom);
    connexion.nom.clear();
}
