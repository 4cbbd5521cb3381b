#pragma once

#include <QString>

class Base;
class Horloge;

// Every change made in the back office, written with who, when, what, and
// the object before and after (as readable "champ=valeur" lines).
class JournalAudit
{
public:
    JournalAudit(Base& base, const Horloge& horloge);

    // False with the error kept (erreur()) when the line cannot be written;
    // a caller inside a transaction then rolls its change back.
    bool noter(const QString& compte, const QString& action, const QString& objet, const QString& avant,
        const QString& apres);
    const QString& erreur() const { return m_erreur; }

private:
    Base& m_base;
    const Horloge& m_horloge;
    QString m_erreur;
};
