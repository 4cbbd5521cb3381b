#include "hardware/AlarmeTambour.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

AlarmeTambour::AlarmeTambour(Station& station)
    : m_station(station)
{
}

// The row is stored before the marker is removed: an alarm that cannot be
// stored now is recorded by a later check instead of being lost.
void AlarmeTambour::VerifierAlarmeRotationTambour()
{
    const QString contexte = QStringLiteral("VerifierAlarmeRotationTambour");
    const QString marqueur = FnVeradav::CheminFichier(m_station.dossier(), QLatin1String(Marqueur));
    if (marqueur.isEmpty())
        return;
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
    QFile fichier(marqueur);
    if (!fichier.remove())
        m_station.journal().EcrireErreur(contexte, marqueur + QStringLiteral(": ") + fichier.errorString());
}
