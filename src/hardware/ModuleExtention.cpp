/*
 * Runs both sides of the one-row request mailbox that the master and extension stations share in
 * the database. On the master, PiloterAutomateEsclave retries deposer every 500 ms. It stops when
 * the request is committed, when the mailbox stays busy past AttenteBoiteSecondes, on a database
 * error or when a stop is requested; after a commit it waits AttenteMaitreSecondes. On the
 * extension, DistribuerProduitEsclave reads the row, clears it with a conditional update and only
 * then calls the pilotage callback. m_interrogationEnEchec and m_prochaineReouverture carry the
 * extension's failure state across polls.
 */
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

// Logs a database error together with the numeric code Base::numeroErreur derives from it.
void journaliser(const Station& station, const QString& contexte, const QSqlError& erreur)
{
    station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
}

} // namespace

ModuleExtention::ModuleExtention(Station& station)
    : m_station(station)
{
}

bool ModuleExtention::PiloterAutomateEsclave(const AvecDepot& avecDepot)
{
    const EtatCycle& cycle = m_station.cycle;
    Horloge& horloge = m_station.horloge();
    // The deadline is fixed once, before the first attempt, so every retry after Occupee shares
    // the same 20-second budget.
    const QDateTime echeance = horloge.maintenant().addSecs(AttenteBoiteSecondes);
    for (;;) {
        // Checked before each attempt, so a stop requested while the mailbox is busy ends the wait
        // within one 500 ms tick.
        if (horloge.arretDemande()) {
            m_station.journal().EcrireErreur(QStringLiteral("PiloterAutomateEsclave"),
                QStringLiteral("arrêt de la station demandé : demande non déposée dans ModuleExtention"));
            return false;
        }
        // Always the last dispense recorded in the station cycle; each retry posts the same
        // values.
        const Depot depot = deposer(cycle.DerniereMachine, cycle.DernierEmplacement, cycle.DernierTypeMachine, avecDepot);
        if (depot == Depot::Fait) {
            // Nothing reports the extension's result back: the master waits the fixed 7 seconds
            // and counts the dispense as done.
            horloge.AttendreSecondes(AttenteMaitreSecondes);
            return true;
        }
        // Database errors are not retried; only a busy mailbox is.
        if (depot == Depot::Echec)
            return false;
        if (horloge.maintenant() >= echeance) {
            m_station.journal().EcrireErreur(QStringLiteral("PiloterAutomateEsclave"),
                QStringLiteral("ModuleExtention occupée : la demande précédente n'a pas été prise"));
            return false;
        }
        horloge.attendreMs(500);
    }
}

// The mailbox is one row: the first request creates it; a request is
// written into it only once the extension has consumed the previous one,
// since a request overwritten before its poll is a sale without delivery.
ModuleExtention::Depot ModuleExtention::deposer(int machine, int emplacement, int type, const AvecDepot& avecDepot)
{
    const QString contexte = QStringLiteral("PiloterAutomateEsclave");
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(contexte, QStringLiteral("base de données fermée"));
        return Depot::Echec;
    }
    // Each return before valider leaves this attempt uncommitted, so the mailbox and the caller's
    // writes stay unchanged.
    Transaction transaction(*base);
    if (!transaction.active()) {
        journaliser(m_station, contexte, base->connexion().lastError());
        return Depot::Echec;
    }
    QSqlQuery q = base->executer(QStringLiteral("SELECT Machine FROM ModuleExtention"));
    if (!q.isActive()) {
        journaliser(m_station, contexte, q.lastError());
        return Depot::Echec;
    }
    // libre ends as the state of the last row read. With no row it stays true and the row is
    // created below; with one row it is true only when Machine is NULL.
    int lignes = 0;
    bool libre = true;
    while (q.next()) {
        ++lignes;
        libre = q.value(0).isNull();
    }
    q.finish();
    // More than one row breaks the one-row rule and counts as an error, not as a busy mailbox.
    if (lignes > 1) {
        m_station.journal().EcrireErreur(contexte, QStringLiteral("ModuleExtention a %1 lignes, une seule est attendue").arg(lignes));
        return Depot::Echec;
    }
    if (!libre)
        return Depot::Occupee;
    // The UPDATE repeats the free test in its WHERE clause, so a row filled since the SELECT is
    // not overwritten.
    q = base->executer(lignes == 0 ? QStringLiteral("INSERT INTO ModuleExtention (Machine, Empl, Type) VALUES (?, ?, ?)")
                                   : QStringLiteral("UPDATE ModuleExtention SET Machine = ?, Empl = ?, Type = ? WHERE Machine IS NULL"),
        { machine, emplacement, type });
    if (!q.isActive()) {
        journaliser(m_station, contexte, q.lastError());
        return Depot::Echec;
    }
    // No row changed means the row stopped being free after the SELECT; this is treated like a
    // busy mailbox and retried.
    if (q.numRowsAffected() != 1)
        return Depot::Occupee;
    // The caller's writes share this transaction, so they and the request are committed together
    // or not at all.
    if (avecDepot && !avecDepot(*base))
        return Depot::Echec;
    if (!transaction.valider()) {
        journaliser(m_station, contexte, base->connexion().lastError());
        return Depot::Echec;
    }
    return Depot::Fait;
}

void ModuleExtention::DistribuerProduitEsclave()
{
    const QString contexte = QStringLiteral("DistribuerProduitEsclave");
    Base* base = m_station.base();
    // A station that stops takes no new request.
    if (m_station.horloge().arretDemande() || !base || !connexionPrete(*base))
        return;
    // The station's own machine number, read with 1 as the default. A request for another number
    // is left in place.
    const int numero = FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), 1,
        &m_station.journal());
    QSqlQuery q = base->executer(QStringLiteral("SELECT Machine, Empl, Type FROM ModuleExtention"));
    if (!q.isActive())
        return echecInterrogation(*base, contexte, q.lastError());
    // A successful read ends a run of failures, so the next failure is logged again.
    m_interrogationEnEchec = false;
    // An empty table, a free row or a request for another machine leaves nothing to do.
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
    if (!q.isActive())
        return echecInterrogation(*base, contexte, q.lastError());
    // No row changed means the master replaced the request between the two queries; the new
    // request is read at the next poll. Without a callback the request is consumed but not
    // dispensed.
    if (q.numRowsAffected() < 1 || !m_pilotage)
        return;
    // Called only after the row is cleared, so a dispense interrupted here is not repeated from
    // the mailbox.
    m_pilotage(numero, emplacement, type);
}

// A connection the link took away is opened again at once, then at most
// every DelaiReouvertureSecondes while the server stays away (an
// unreachable server holds each attempt for its log-in time-out).
bool ModuleExtention::connexionPrete(Base& base)
{
    if (base.estOuverte())
        return true;
    const QDateTime maintenant = m_station.horloge().maintenant();
    // An invalid time, the initial state or the one echecInterrogation sets, allows an immediate
    // attempt.
    if (m_prochaineReouverture.isValid() && maintenant < m_prochaineReouverture)
        return false;
    // The next slot is set before trying. An attempt at time t that fails therefore allows no new
    // attempt before t + 30 s.
    m_prochaineReouverture = maintenant.addSecs(DelaiReouvertureSecondes);
    if (base.reconnecter())
        return true;
    // Shares the failure flag with echecInterrogation, so one line covers a run of failed
    // reopenings and queries.
    if (!m_interrogationEnEchec)
        journaliser(m_station, QStringLiteral("DistribuerProduitEsclave"), base.erreurOuverture());
    m_interrogationEnEchec = true;
    return false;
}

// Polled every second: one line for a run of failures, not one per poll.
void ModuleExtention::echecInterrogation(Base& base, const QString& contexte, const QSqlError& erreur)
{
    if (!m_interrogationEnEchec)
        journaliser(m_station, contexte, erreur);
    m_interrogationEnEchec = true;
    // Only network errors close the connection. Clearing the time lets connexionPrete reopen it at
    // the very next poll, without waiting 30 seconds.
    if (base.estErreurReseau(erreur)) {
        base.fermer();
        m_prochaineReouverture = {};
    }
}
