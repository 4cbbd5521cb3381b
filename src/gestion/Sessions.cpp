/*
 * Keeps sessions in a hash keyed by a random id, each with its own random CSRF token. Expiry, by
 * idle time or by total age, is checked lazily: on lookup, and in a purge run each time an
 * anonymous session opens.
 */
#include "gestion/Sessions.h"

#include "core/Horloge.h"
#include "gestion/MotDePasse.h"

Sessions::Sessions(const Horloge& horloge, qint64 inactiviteS)
    : m_horloge(horloge)
    , m_inactiviteS(inactiviteS)
{
}

Sessions::Session* Sessions::trouver(const QByteArray& jeton)
{
    auto it = m_sessions.find(jeton);
    if (it == m_sessions.end())
        return nullptr;
    const QDateTime maintenant = m_horloge.maintenant();
    // An expired session is erased when looked up, so its old cookie leads to a new anonymous
    // session.
    if (expiree(*it, maintenant)) {
        m_sessions.erase(it);
        return nullptr;
    }
    // Each successful lookup restarts the idle window, but not the total age counted from debut.
    it->derniere = maintenant;
    return &*it;
}

Sessions::Session& Sessions::ouvrirAnonyme()
{
    // Logged-in sessions leave only by expiry, by replacement at log-in or by log-out; the
    // anonymous count is bounded here.
    purger();
    return ouvrir(QString(), Role::Lecteur);
}

Sessions::Session& Sessions::connecter(QByteArray ancien, const QString& compte, Role role)
{
    // ancien is taken by value because the caller may pass the removed session's own id, which
    // dies with the removal.
    m_sessions.remove(ancien);
    return ouvrir(compte, role);
}

void Sessions::fermer(const QByteArray& jeton)
{
    m_sessions.remove(jeton);
}

Sessions::Session& Sessions::ouvrir(const QString& compte, Role role)
{
    Session session;
    session.jeton = MotDePasse::jetonAleatoire();
    session.csrf = MotDePasse::jetonAleatoire();
    session.compte = compte;
    session.role = role;
    session.debut = m_horloge.maintenant();
    session.derniere = session.debut;
    // The returned reference points into the hash, so it may not be kept across a later insert or
    // removal.
    return *m_sessions.insert(session.jeton, session);
}

bool Sessions::expiree(const Session& session, const QDateTime& maintenant) const
{
    // With 30 idle minutes, a session last used 31 minutes ago has expired. So has one used a
    // minute ago but opened 12 h 1 min ago.
    return session.derniere.secsTo(maintenant) > m_inactiviteS || session.debut.secsTo(maintenant) > DureeMaxS;
}

// Expired sessions go; when anonymous ones are still too many, the oldest
// of them go, so a flood of visits cannot fill the memory.
void Sessions::purger()
{
    const QDateTime maintenant = m_horloge.maintenant();
    int anonymes = 0;
    QByteArray plusAncienne;
    QDateTime debutPlusAncienne;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (expiree(*it, maintenant)) {
            it = m_sessions.erase(it);
            continue;
        }
        if (!it->connecte()) {
            ++anonymes;
            if (plusAncienne.isEmpty() || it->derniere < debutPlusAncienne) {
                plusAncienne = it->jeton;
                debutPlusAncienne = it->derniere;
            }
        }
        ++it;
    }
    // One session per purge is removed, the one least recently used, so at the bound each new
    // anonymous visit evicts one older anonymous session.
    if (anonymes >= AnonymesMax)
        m_sessions.remove(plusAncienne);
}
