#include "hardware/AlarmeTambour.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

AlarmeTambour::AlarmeTambour(Station& station)
    : m_station(station)
{
}

namespace {

const QString Contexte = QStringLiteral("VerifierAlarmeRotationTambour");

} // namespace

// The row is stored before the marker is removed: an alarm that cannot be
// stored now is recorded by a later check instead of being lost. A marker
// that cannot be removed is told apart from a new one by its date and size.
void AlarmeTambour::VerifierAlarmeRotationTambour()
{
    const QString contexte = Contexte;
    const QString marqueur = FnVeradav::CheminFichier(m_station.dossier(), QLatin1String(Marqueur));
    if (marqueur.isEmpty())
        return;
    if (!m_dejaEnregistre.isEmpty() && identite(marqueur) == m_dejaEnregistre) {
        if (QFile::remove(marqueur))
            m_dejaEnregistre.clear();
        return;
    }
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(contexte, QStringLiteral("base de données fermée"));
        return;
    }
    const Utilisateur& u = m_station.UtilisateurCourant;
    const QSqlQuery q = base->executer(
        QStringLiteral("INSERT INTO AlarmeTambour (Ladate, Utilisateur, Nom, Prenom, NoMachine) VALUES (?, ?, ?, ?, ?)"),
        { base->date(m_station.horloge().maintenant()), u.NoBadge, u.Nom, u.Prenom, m_station.cycle.MachineCourante });
    if (!q.isActive()) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(q.lastError()), q.lastError().text());
        return;
    }
    m_dejaEnregistre = identite(marqueur);
    supprimer(marqueur);
}

QString AlarmeTambour::identite(const QString& marqueur)
{
    const QFileInfo info(marqueur);
    return QStringLiteral("%1|%2").arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size());
}

void AlarmeTambour::supprimer(const QString& marqueur)
{
    QFile fichier(marqueur);
    if (fichier.remove()) {
        m_dejaEnregistre.clear();
        return;
    }
    m_station.journal().EcrireErreur(Contexte, marqueur + QStringLiteral(": ") + fichier.errorString());
}
