#pragma once

#include "gestion/Role.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

class Horloge;

// The sessions of the back office, kept in memory: a restart logs everyone
// out. A visitor gets an anonymous session (for the log-in form's CSRF
// token); logging in replaces it with a new one, so a session id known
// before the log-in is worth nothing after it.
class Sessions
{
public:
    struct Session
    {
        QByteArray jeton;
        QByteArray csrf;
        QString compte; // empty: not logged in
        Role role = Role::Lecteur;
        QDateTime debut;
        QDateTime derniere;
        bool connecte() const { return !compte.isEmpty(); }
    };

    static constexpr qint64 InactiviteParDefautS = 30 * 60;
    static constexpr qint64 DureeMaxS = 12 * 60 * 60;
    // Anonymous sessions kept at most; the oldest go first.
    static constexpr int AnonymesMax = 2000;

    Sessions(const Horloge& horloge, qint64 inactiviteS = InactiviteParDefautS);

    // The live session of that id, its last use set to now; null when
    // unknown or expired (idle too long or older than DureeMaxS).
    Session* trouver(const QByteArray& jeton);
    Session& ouvrirAnonyme();
    // Ends `ancien` and opens a logged-in session in its place.
    Session& connecter(QByteArray ancien, const QString& compte, Role role);
    void fermer(const QByteArray& jeton);
    qint64 inactiviteS() const { return m_inactiviteS; }

private:
    Session& ouvrir(const QString& compte, Role role);
    bool expiree(const Session& session, const QDateTime& maintenant) const;
    void purger();

    const Horloge& m_horloge;
    qint64 m_inactiviteS;
    QHash<QByteArray, Session> m_sessions;
};
