#include "hardware/ModuleExtention.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

void journaliser(const Station& station, const QString& contexte, const QSqlError& erreur)
{
    station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
}

} // namespace

ModuleExtention::ModuleExtention(Station& station)
    : m_station(station)
{
}

void ModuleExtention::PiloterAutomateEsclave()
{
    const EtatCycle& cycle = m_station.cycle;
    deposer(cycle.DerniereMachine, cycle.DernierEmplacement, cycle.DernierTypeMachine);
    m_station.horloge().AttendreSecondes(AttenteMaitreSecondes);
}

// The mailbox keeps one row: the first request creates it, the next ones
// overwrite it.
bool ModuleExtention::deposer(int machine, int emplacement, int type)
{
    const QString contexte = QStringLiteral("PiloterAutomateEsclave");
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(contexte, QStringLiteral("base de données fermée"));
        return false;
    }
    Transaction transaction(*base);
    QSqlQuery q = base->executer(QStringLiteral("SELECT COUNT(*) FROM ModuleExtention"));
    if (!q.next()) {
        journaliser(m_station, contexte, q.lastError());
        return false;
    }
    const bool vide = q.value(0).toInt() == 0;
    q.finish();
    q = base->executer(vide ? QStringLiteral("INSERT INTO ModuleExtention (Machine, Empl, Type) VALUES (?, ?, ?)")
                            : QStringLiteral("UPDATE ModuleExtention SET Machine = ?, Empl = ?, Type = ?"),
        { machine, emplacement, type });
    if (!q.isActive()) {
        journaliser(m_station, contexte, q.lastError());
        return false;
    }
    if (!transaction.valider()) {
        journaliser(m_station, contexte, base->connexion().lastError());
        return false;
    }
    return true;
}

void ModuleExtention::DistribuerProduitEsclave()
{
    const QString contexte = QStringLiteral("DistribuerProduitEsclave");
    Base* base = m_station.base();
    if (!base)
        return;
    const int numero = FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), 1,
        &m_station.journal());
    QSqlQuery q = base->executer(QStringLiteral("SELECT Machine, Empl, Type FROM ModuleExtention"));
    if (!q.isActive()) {
        journaliser(m_station, contexte, q.lastError());
        return;
    }
    if (!q.next() || q.value(0).isNull() || q.value(0).toInt() != numero)
        return;
    const int emplacement = q.value(1).toInt();
    const int type = q.value(2).toInt();
    q.finish();
    // Consumed only if the master has not overwritten it meanwhile; a newer
    // request is taken at the next poll.
    q = base->executer(QStringLiteral("UPDATE ModuleExtention SET Machine = NULL, Empl = NULL, Type = NULL "
                                      "WHERE Machine = ? AND Empl = ? AND Type = ?"),
        { numero, emplacement, type });
    if (!q.isActive()) {
        journaliser(m_station, contexte, q.lastError());
        return;
    }
    if (q.numRowsAffected() < 1 || !m_pilotage)
        return;
    m_pilotage(numero, emplacement, type);
}
