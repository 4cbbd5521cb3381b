#include "cycle/InstanceUnique.h"

#include "integration/FenetresBureau.h"

#include <QDir>

InstanceUnique::InstanceUnique(const QString& dossierStation)
    : m_verrou(QDir(dossierStation).filePath(QLatin1String(NomVerrou)))
{
    // Held for days: only a dead owner makes the lock stale, never its age.
    m_verrou.setStaleLockTime(0);
}

bool InstanceUnique::acquerir()
{
    if (!m_verrou.tryLock(0))
        return false;
    if (FenetresBureau::titreContient(QLatin1String(TitreFenetre))) {
        m_verrou.unlock();
        return false;
    }
    return true;
}

void InstanceUnique::liberer()
{
    m_verrou.unlock();
}
