/*
 * Records each dispensed article as a sale so that it survives a crash or a lost database, using a
 * local delivery journal (JournalLivraisons) and a LivraisonVente table keyed by delivery id. A
 * dispense calls armer (journal entry and id), reserver (slot emptied and an id row with null
 * NumVente, in one transaction), ouvertureOrdonnee, then livree and enregistrer; abandonner gives
 * the slot back instead, and marquerRemise marks an id handed to an extension station.
 * ecrireLivraison writes Ventes, DetailVente and the id row in one transaction on a fresh
 * connection, after an optional ERP row. The id row's NumVente (null, NumVenteRemise or a sale
 * number) tells a later replay what already happened. rejouer, held back by two timers, returns
 * abandoned slots and retries delivered sales, setting aside the ones refused too often.
 */
#include "distribution/EnregistrementVente.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/TableALaDemande.h"
#include "data/Transaction.h"
#include "integration/ConnexionErp.h"
#include "distribution/ExportIDoc.h"
#include "distribution/LigneEmplacement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace {

// Context under which every error of the sale path is logged.
const QString ContexteVente = QStringLiteral("EnregistrerVente");
const QString TableLivraisons = QStringLiteral("LivraisonVente");
// Plain SQL every engine of the station takes.
const QString CreationTableLivraisons =
    QStringLiteral("CREATE TABLE LivraisonVente (IdLivraison VARCHAR(40) NOT NULL PRIMARY KEY, NumVente INTEGER NULL)");

// Logs a database error with the engine's error number, taken by Base::numeroErreur.
void journaliser(const Station& station, const QString& contexte, const QSqlError& erreur)
{
    station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
}

} // namespace

EnregistrementVente::EnregistrementVente(Station& station)
    : m_station(station)
{
}

// Defaulted in this file, where JournalLivraisons is complete, as m_journal's std::unique_ptr
// needs for its deleter.
EnregistrementVente::~EnregistrementVente() = default;

// Must run before armer, which copies m_typeMouvement into each delivery; with no database, a
// failed query or no matching row, the value is left as it was.
void EnregistrementVente::InitTypeMouvement()
{
    Base* base = m_station.base();
    if (!base)
        return;
    QSqlQuery q = base->executer(
        QStringLiteral("SELECT NoTypeMouvement FROM TypeMouvement WHERE TypeMouvementLibel LIKE ?"), { QStringLiteral("AUTOMATE") });
    if (!q.isActive()) {
        journaliser(m_station, QStringLiteral("InitTypeMouvement"), q.lastError());
        return;
    }
    // Only the first matching row is kept; the LIKE pattern has no wildcard, so it matches
    // "AUTOMATE" exactly or by the engine's case rules.
    if (q.next())
        m_typeMouvement = q.value(0).toInt();
}

// Returns the journal even when it failed to open (ouvrirJournal always leaves m_journal set);
// callers check each call's own result and read erreur().
JournalLivraisons& EnregistrementVente::journal()
{
    QString erreur;
    ouvrirJournal(erreur);
    return *m_journal;
}

// A file that cannot be opened (unreadable, corrupt) is tried again at each
// use; the error log names it once per run of failures.
bool EnregistrementVente::ouvrirJournal(QString& erreur)
{
    // An open journal is reused; a closed or failed one is rebuilt from the file on every call.
    if (m_journal && m_journal->ouvert())
        return true;
    m_journal.reset();
    // A delivery armed by a process that died happened if the hatch
    // opened after the handshake was reset for it.
    const bool porteOuverte = FnVeradav::LireIniString(m_station.chemin(QStringLiteral("porte.ini")), QStringLiteral("Porte"),
                                  QStringLiteral("Ouverte"), QStringLiteral("NON"))
        == QLatin1String("OUI");
    // porteOuverte is true only when porte.ini holds Ouverte=OUI under Porte; a missing key reads
    // as NON.
    m_journal = std::make_unique<JournalLivraisons>(m_station.dossier(), porteOuverte);
    if (m_journal->ouvert()) {
        m_journalEnEchec = false;
        return true;
    }
    erreur = m_station.chemin(QLatin1String(JournalLivraisons::NomFichier)) + QStringLiteral(" ne peut être ouvert: ")
        + m_journal->erreur();
    // m_journalEnEchec makes only the first failure of a run reach the error log; a successful
    // open clears it.
    if (!m_journalEnEchec)
        m_station.journal().EcrireErreur(ContexteVente, erreur);
    m_journalEnEchec = true;
    return false;
}

// Returns the delivery id, or an empty string when the journal refused the entry (logged); callers
// stop on empty.
QString EnregistrementVente::armer(const LigneEmplacement& article, int noMachine, bool preuvePorte)
{
    const Parametres& p = m_station.parametres;
    JournalLivraisons::Livraison l;
    // preuvePorte false is what EnregistrerVente passes, for a sale recorded without a hatch
    // handshake.
    l.preuve = preuvePorte ? JournalLivraisons::PortePreuve : JournalLivraisons::AucunePreuve;
    l.noMachine = noMachine;
    l.noEmpl = article.NoEmpl;
    l.date = m_station.horloge().maintenant();
    l.typeMouvement = m_typeMouvement;
    // The ERP row is wanted only for TransfertSAP without CORVO or VALDORIAN; with TransfertSAP
    // and CORVO an IDoc export is flagged instead, and without TransfertSAP neither is set here.
    if (p.TransfertSAP && !p.CORVO && !p.VALDORIAN)
        l.transfertOK = JournalLivraisons::TransfertAFaire;
    l.idoc = p.TransfertSAP && p.CORVO;
    l.utilisateur = m_station.UtilisateurCourant;
    l.article = article;
    const QString id = journal().armer(l);
    if (id.isEmpty())
        m_station.journal().EcrireErreur(ContexteVente, JournalLivraisons::NomFichier + QStringLiteral(": ") + journal().erreur());
    return id;
}

// Prise means the slot no longer holds this article (another station emptied it, or it holds
// another reference); Impossible covers every database failure, and each return before valider
// leaves the transaction uncommitted.
EnregistrementVente::Reservation EnregistrementVente::reserver(const QString& id, const LigneEmplacement& article,
    int noMachine)
{
    const std::unique_ptr<Base> base = connexionVente();
    if (!base || !tableLivraisons(*base))
        return Reservation::Impossible;
    Transaction transaction(*base);
    if (!transaction.active()) {
        journaliser(m_station, ContexteVente, base->connexion().lastError());
        return Reservation::Impossible;
    }
    // Emptying the slot only where it still holds this reference lets exactly one station win it;
    // the affected row count tells which.
    QSqlQuery q = base->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL "
                                                "WHERE NoMachine = ? AND NoEmpl = ? AND Reference = ?"),
        { noMachine, article.NoEmpl, article.Reference });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return Reservation::Impossible;
    }
    if (q.numRowsAffected() != 1) {
        m_station.journal().EcrireErreur(ContexteVente,
            QStringLiteral("emplacement %1 de la machine %2 déjà pris par une autre station").arg(article.NoEmpl).arg(noMachine));
        return Reservation::Prise;
    }
    // The id row with a null NumVente marks the slot as taken by this delivery but not yet sold;
    // it commits together with the emptied slot.
    q = base->executer(QStringLiteral("INSERT INTO LivraisonVente (IdLivraison, NumVente) VALUES (?, NULL)"), { id });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return Reservation::Impossible;
    }
    if (!transaction.valider()) {
        journaliser(m_station, ContexteVente, base->connexion().lastError());
        return Reservation::Impossible;
    }
    // Only the last reserved delivery is remembered; abandonner and livree compare ids against it.
    m_reservee = JournalLivraisons::Livraison {};
    m_reservee.id = id;
    m_reservee.noMachine = noMachine;
    m_reservee.noEmpl = article.NoEmpl;
    m_reservee.article = article;
    return Reservation::Faite;
}

// Records in the journal that the hatch was ordered open for this delivery; a false return has
// been logged.
bool EnregistrementVente::ouvertureOrdonnee(const QString& id)
{
    if (journal().fixerPreuve(id, JournalLivraisons::OuverturePreuve))
        return true;
    m_station.journal().EcrireErreur(ContexteVente, JournalLivraisons::NomFichier + QStringLiteral(": ") + journal().erreur());
    return false;
}

// Turns a reserved id row (NumVente null) into NumVenteRemise, so rendreEmplacement later treats
// the sale as owed rather than giving the slot back.
bool EnregistrementVente::marquerRemise(Base& base, const QString& id)
{
    const QSqlQuery q = base.executer(
        QStringLiteral("UPDATE LivraisonVente SET NumVente = ? WHERE IdLivraison = ? AND NumVente IS NULL"), { NumVenteRemise, id });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    // Zero rows means the id was never reserved, or was already sold or handed over.
    if (q.numRowsAffected() == 1)
        return true;
    m_station.journal().EcrireErreur(ContexteVente,
        QStringLiteral("livraison %1 sans emplacement réservé : demande non remise à la station d'extension").arg(id));
    return false;
}

// Called before enregistrer; once the id is marked delivered, a later abandonner of it only
// removes the journal entry.
void EnregistrementVente::livree(const QString& id)
{
    if (m_reservee.id == id)
        m_reservee = JournalLivraisons::Livraison {};
    if (!journal().marquerLivree(id))
        m_station.journal().EcrireErreur(ContexteVente, JournalLivraisons::NomFichier + QStringLiteral(": ") + journal().erreur());
}

// An id that is not the current reservation holds no slot here, so only its journal entry goes.
void EnregistrementVente::abandonner(const QString& id)
{
    if (m_reservee.id != id) {
        journal().retirer(id);
        return;
    }
    // m_reservee is cleared before the database is asked, so a second abandonner of the same id
    // takes the journal-only path.
    const JournalLivraisons::Livraison l = std::exchange(m_reservee, JournalLivraisons::Livraison {});
    switch (rendreEmplacement(l)) {
    case Retour::Rendu:
        journal().retirer(id);
        break;
    // The slot was handed to an extension station, so the sale is owed: the delivery becomes
    // delivered and is written at once.
    case Retour::Due:
        livree(id);
        enregistrer(id);
        break;
    // The database did not answer; the entry stays as abandoned and rejouer tries to return the
    // slot later.
    case Retour::Echec:
        journal().marquerAbandonnee(id);
        break;
    }
}

// Looks up the id among delivered entries; false when it is not there or its sale was not written.
bool EnregistrementVente::enregistrer(const QString& id)
{
    for (JournalLivraisons::Livraison& l : journal().livrees()) {
        if (l.id == id)
            return ecrireLivraison(l) == Ecriture::Faite;
    }
    return false;
}

// A sale the database refuses holds up no other: after EssaisAvantEcart
// refusals it is set aside, named in the error log.
void EnregistrementVente::rejouer()
{
    // Two time gates: m_prochainRejeu after a failure, and m_prochainEssaiEcartees, which puts
    // set-aside sales back every IntervalleEcartSecondes.
    if (journal().vide())
        return;
    const QDateTime maintenant = m_station.horloge().maintenant();
    if (m_prochainRejeu.isValid() && maintenant < m_prochainRejeu)
        return;
    if (!m_prochainEssaiEcartees.isValid() || maintenant >= m_prochainEssaiEcartees) {
        // On the first replay of a run the timer is merely started; set-aside sales come back only
        // once it has elapsed.
        if (m_prochainEssaiEcartees.isValid())
            journal().remettreEcartees();
        m_prochainEssaiEcartees = maintenant.addSecs(IntervalleEcartSecondes);
    }
    // Abandoned deliveries go first, so that their slots are restocked or their owed sales join
    // the delivered list below.
    for (const JournalLivraisons::Livraison& l : journal().abandonnees()) {
        const Retour retour = rendreEmplacement(l);
        // One unreachable return stops the whole pass and delays the next one.
        if (retour == Retour::Echec) {
            differerRejeu();
            return;
        }
        // Due (handed to an extension station) moves the entry to the delivered list, written in
        // the loop below.
        if (retour == Retour::Rendu)
            journal().retirer(l.id);
        else
            journal().marquerLivree(l.id);
    }
    bool refus = false;
    // Each delivered sale is tried independently: a refused one is counted and the loop goes on to
    // the next.
    for (JournalLivraisons::Livraison& l : journal().livrees()) {
        const Ecriture ecriture = ecrireLivraison(l);
        // An unreachable database ends the pass; ecrireLivraison has already delayed the next one.
        if (ecriture == Ecriture::Injoignable)
            return;
        if (ecriture == Ecriture::Refusee) {
            refusee(l);
            refus = true;
        }
    }
    if (refus)
        differerRejeu();
}

void EnregistrementVente::refusee(const JournalLivraisons::Livraison& l)
{
    const int essais = journal().compterEssai(l.id);
    // Below EssaisAvantEcart refusals the sale is simply retried at the next pass.
    if (essais < EssaisAvantEcart)
        return;
    // Setting it aside keeps it out of later passes until remettreEcartees brings it back.
    journal().marquerEcartee(l.id);
    m_station.journal().EcrireErreur(ContexteVente,
        QStringLiteral("vente écartée après %1 essais (livraison %2, badge %3, article %4, machine %5, emplacement %6, du %7) : "
                       "elle sera tentée de nouveau dans une heure et au prochain démarrage")
            .arg(essais)
            .arg(l.id, l.utilisateur.NoBadge)
            .arg(l.article.Reference)
            .arg(l.noMachine)
            .arg(l.noEmpl)
            .arg(l.date.toString(Qt::ISODate)));
}

// Delegates to the journal, which holds the slots of deliveries still pending.
bool EnregistrementVente::emplacementRetenu(int noMachine, int noEmpl)
{
    return journal().emplacementRetenu(noMachine, noEmpl);
}

// The direct path: the entry is armed, marked delivered and written without reserver, so
// ecrireVente empties the slot and creates the id row itself.
bool EnregistrementVente::EnregistrerVente(const LigneEmplacement& article, int noMachine, int noEmpl)
{
    LigneEmplacement ligne = article;
    // The given slot number replaces the one carried by the article copy.
    ligne.NoEmpl = noEmpl;
    const QString id = armer(ligne, noMachine, false);
    if (id.isEmpty())
        return false;
    livree(id);
    return enregistrer(id);
}

// Pushes the next replay IntervalleRejeuSecondes ahead of now.
void EnregistrementVente::differerRejeu()
{
    m_prochainRejeu = m_station.horloge().maintenant().addSecs(IntervalleRejeuSecondes);
}

// A separate connection per sale, made from the main one; returns null, after logging, when there
// is no main base or the new one did not open.
std::unique_ptr<Base> EnregistrementVente::connexionVente()
{
    Base* principale = m_station.base();
    if (!principale) {
        m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("base de données fermée"));
        return nullptr;
    }
    std::unique_ptr<Base> base = principale->nouvelleConnexion();
    if (!base->estOuverte()) {
        journaliser(m_station, ContexteVente, base->erreurOuverture());
        return nullptr;
    }
    return base;
}

// The sale of one delivered article on a connection of its own (the main
// one may be the one that broke). The delivery leaves the journal only once
// its sale is in the database; if the database already holds its sale, an
// earlier attempt committed and died before it could say so.
EnregistrementVente::Ecriture EnregistrementVente::ecrireLivraison(JournalLivraisons::Livraison& l)
{
    // Only a missing connection counts as Injoignable; a failed table check or trace read counts
    // as Refusee and adds to the refusal count.
    const std::unique_ptr<Base> base = connexionVente();
    if (!base) {
        differerRejeu();
        return Ecriture::Injoignable;
    }
    Trace trace = Trace::Aucune;
    if (tableLivraisons(*base) && lireTrace(*base, l.id, trace)) {
        // An id row with a real sale number means an earlier attempt committed, so the journal
        // entry is simply removed.
        if (trace == Trace::Enregistree) {
            journal().retirer(l.id);
            return Ecriture::Faite;
        }
        // A quantity of 0 means the stock query failed; nothing is written and the sale is refused
        // this time.
        const int qte = quantite(*base, l.article.Reference);
        if (qte > 0) {
            // The ERP row goes before the database transaction and is not undone if that
            // transaction then fails; ecrireLigneErp's in-progress mark keeps a retry from writing
            // it twice.
            ecrireLigneErp(l, qte);
            qint64 numVente = 0;
            if (ecrireVente(*base, l, trace, qte, numVente)) {
                // The IDoc export runs only after the sale committed, with the new sale number as
                // its document number.
                if (l.idoc && m_exportIDoc) {
                    m_exportIDoc->ExportToSapXML(QString::number(numVente), l.article.Designation, l.article.RefFournisseur,
                        l.utilisateur.NomService, qte);
                }
                journal().retirer(l.id);
                return Ecriture::Faite;
            }
            // Whoever reads the slots must see this one empty now; the sale follows.
            if (trace == Trace::Aucune)
                viderEmplacement(*base, l);
        }
    }
    // Every failure after a connection was made ends here as Refusee.
    differerRejeu();
    return Ecriture::Refusee;
}

// The ERP row, once: the journal says "being written" before it is, so a
// replay after a crash looks for it before writing it again.
void EnregistrementVente::ecrireLigneErp(JournalLivraisons::Livraison& l, int qte)
{
    // Only deliveries armed for an ERP row, or caught mid-write by a crash, write one.
    if (l.transfertOK != JournalLivraisons::TransfertAFaire && l.transfertOK != JournalLivraisons::TransfertEnCours)
        return;
    const bool dejaTentee = l.transfertOK == JournalLivraisons::TransfertEnCours;
    // If the in-progress mark cannot be journaled, nothing is written, so an ERP row never exists
    // without that mark.
    if (!dejaTentee && !journal().fixerTransfert(l.id, JournalLivraisons::TransfertEnCours))
        return;
    // The result, 1 written or found and 0 failed, becomes the transfer state kept in the journal
    // and later written to DetailVente.TransfertOK.
    l.transfertOK = EnregistrerVenteSAP(l.utilisateur, l.article.RefFournisseur, l.article.Designation, l.article.PrixAchatUnit,
        qte, l.noMachine, l.date, dejaTentee);
    journal().fixerTransfert(l.id, l.transfertOK);
}

// The slot a delivery took, loaded again unless it was refilled meanwhile,
// and its id forgotten; Echec when the database did not answer. A slot
// handed to an extension station is never given back: its sale is owed.
EnregistrementVente::Retour EnregistrementVente::rendreEmplacement(const JournalLivraisons::Livraison& l)
{
    // A missing connection, table or trace all count as Echec, so the delivery stays abandoned.
    const std::unique_ptr<Base> base = connexionVente();
    Trace trace = Trace::Aucune;
    if (!base || !tableLivraisons(*base) || !lireTrace(*base, l.id, trace))
        return Retour::Echec;
    // NumVenteRemise means an extension station has the slot; giving it back would sell the
    // article twice.
    if (trace == Trace::Remise) {
        m_station.journal().EcrireErreur(ContexteVente,
            QStringLiteral("livraison %1 remise à la station d'extension : vente due").arg(l.id));
        return Retour::Due;
    }
    Transaction transaction(*base);
    if (!transaction.active()) {
        journaliser(m_station, ContexteVente, base->connexion().lastError());
        return Retour::Echec;
    }
    // The slot is restocked only if it is still empty and this id still holds an unsold
    // reservation; with no id row, or a sold one, nothing changes and Rendu is still returned.
    QSqlQuery q = base->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? "
                                                "WHERE NoMachine = ? AND NoEmpl = ? AND Reference IS NULL AND EXISTS "
                                                "(SELECT 1 FROM LivraisonVente WHERE IdLivraison = ? AND NumVente IS NULL)"),
        { l.article.Reference, l.noMachine, l.noEmpl, l.id });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return Retour::Echec;
    }
    // Removing the reservation in the same transaction keeps a replay from restocking the slot
    // twice.
    q = base->executer(QStringLiteral("DELETE FROM LivraisonVente WHERE IdLivraison = ? AND NumVente IS NULL"), { l.id });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return Retour::Echec;
    }
    if (!transaction.valider()) {
        journaliser(m_station, ContexteVente, base->connexion().lastError());
        return Retour::Echec;
    }
    return Retour::Rendu;
}

// The table of delivery ids, created on first use on a database that lacks
// it; another station sharing the database may create it at the same moment.
bool EnregistrementVente::tableLivraisons(Base& base)
{
    // Checked once per object; a failure is retried at the next call.
    if (m_tableVerifiee)
        return true;
    QSqlError erreur;
    if (!TableALaDemande::preparer(base, TableLivraisons, CreationTableLivraisons, erreur)) {
        journaliser(m_station, ContexteVente, erreur);
        return false;
    }
    m_tableVerifiee = true;
    return true;
}

// No row is Aucune, a null NumVente is Reservee, NumVenteRemise is Remise, and any other number is
// Enregistree; false only when the query failed.
bool EnregistrementVente::lireTrace(Base& base, const QString& id, Trace& trace) const
{
    QSqlQuery q = base.executer(QStringLiteral("SELECT NumVente FROM LivraisonVente WHERE IdLivraison = ?"), { id });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    if (!q.next())
        trace = Trace::Aucune;
    else if (q.value(0).isNull())
        trace = Trace::Reservee;
    else
        trace = q.value(0).toLongLong() == NumVenteRemise ? Trace::Remise : Trace::Enregistree;
    return true;
}

// Pieces per pack when stock is debited by packs; 1 otherwise, and when the
// article row or its pack size is missing; 0 when the database did not answer.
int EnregistrementVente::quantite(Base& base, qint64 reference) const
{
    // Example: with DebitQteParPaquet on and QteParPaket 10 the quantity is 10; a null or 0 pack
    // size reads as 0 and falls back to 1.
    if (!m_station.parametres.DebitQteParPaquet)
        return 1;
    QSqlQuery q = base.executer(QStringLiteral("SELECT QteParPaket FROM ArticleEnStock WHERE Reference = ?"), { reference });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return 0;
    }
    if (!q.next()) {
        m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("article %1 absent de ArticleEnStock").arg(reference));
        return 1;
    }
    const int parPaquet = q.value(0).toInt();
    return parPaquet > 0 ? parPaquet : 1;
}

// All writes share one transaction, so a failure at any step returns false before valider and
// leaves the slot, Ventes, DetailVente and the id row uncommitted.
bool EnregistrementVente::ecrireVente(Base& base, const JournalLivraisons::Livraison& l, Trace trace, int qte,
    qint64& numVente) const
{
    const Utilisateur& u = l.utilisateur;
    const LigneEmplacement& a = l.article;
    Transaction transaction(base);
    if (!transaction.active()) {
        journaliser(m_station, ContexteVente, base.connexion().lastError());
        return false;
    }
    // A slot this delivery took beforehand is its own already.
    QSqlQuery q;
    // With no id row the slot was never reserved, so it is emptied here; its affected row count is
    // not checked.
    if (trace == Trace::Aucune) {
        q = base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL "
                                         "WHERE NoMachine = ? AND NoEmpl = ? AND Reference = ?"),
            { l.noMachine, l.noEmpl, a.Reference });
        if (!q.isActive()) {
            journaliser(m_station, ContexteVente, q.lastError());
            return false;
        }
    }
    QSqlError erreur;
    // The new NumVente comes back from the insert; an invalid value without a database error is
    // logged as an unreadable number.
    const QVariant identifiant = base.insererAvecIdentifiant(QStringLiteral("Ventes"),
        { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
            QStringLiteral("TypeMouvement"), QStringLiteral("Total") },
        { base.date(l.date), u.NoBadge, u.Nom, u.Prenom, l.typeMouvement, a.PrixAchatUnit },
        QStringLiteral("NumVente"), erreur);
    if (!identifiant.isValid()) {
        if (erreur.isValid())
            journaliser(m_station, ContexteVente, erreur);
        else
            m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("numéro de vente illisible"));
        return false;
    }
    numVente = identifiant.toLongLong();

    QString colonnes = QStringLiteral("NumVente, Reference, Designation, Quantite, PrixAchatUnit, NomFamille, NoFamille, "
                                      "NomSite, NoSite, NomService, NoService, Profile, CodeFournisseur, Societe, Taille, "
                                      "RefFournisseur, NoMachine");
    QString marques = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
    QVariantList valeurs { numVente, a.Reference, a.Designation, qte, a.PrixAchatUnit, a.NomFamille, a.Famille,
        u.NomSite, u.NoSite, u.NomService, u.NoService, u.Quota, a.CodeFournisseur, a.Societe, a.Taille,
        a.RefFournisseur, l.noMachine };
    // TransfertOK is written only when the delivery carries a transfer state of 0 or more.
    if (l.transfertOK >= 0) {
        colonnes += QStringLiteral(", TransfertOK");
        marques += QStringLiteral(", ?");
        valeurs.append(l.transfertOK);
    }
    q = base.executer(QStringLiteral("INSERT INTO DetailVente (%1) VALUES (%2)").arg(colonnes, marques), valeurs);
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    // A reserved or handed-over id row is turned into the sale number; requiring exactly one row
    // keeps an id from being sold twice.
    q = trace == Trace::Aucune
        ? base.executer(QStringLiteral("INSERT INTO LivraisonVente (IdLivraison, NumVente) VALUES (?, ?)"), { l.id, numVente })
        : base.executer(QStringLiteral("UPDATE LivraisonVente SET NumVente = ? WHERE IdLivraison = ? "
                                       "AND (NumVente IS NULL OR NumVente = ?)"),
            { numVente, l.id, NumVenteRemise });
    if (!q.isActive() || q.numRowsAffected() != 1) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    if (!transaction.valider()) {
        journaliser(m_station, ContexteVente, base.connexion().lastError());
        return false;
    }
    return true;
}

void EnregistrementVente::viderEmplacement(Base& base, const JournalLivraisons::Livraison& l) const
{
    QSqlQuery q = base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL "
                                               "WHERE NoMachine = ? AND NoEmpl = ? AND Reference = ?"),
        { l.noMachine, l.noEmpl, l.article.Reference });
    if (!q.isActive())
        journaliser(m_station, ContexteVente, q.lastError());
}

// Returns 1 when the ERP row was written or, on a retry, already found; 0 after logging any
// failure.
int EnregistrementVente::EnregistrerVenteSAP(const Utilisateur& u, const QString& refFournisseur,
    const QString& designation, double prixAchatUnit, int quantite, int noMachine, const QDateTime& date,
    bool dejaTentee) const
{
    const QString contexte = QStringLiteral("EnregistrerVenteSAP");
    ConnexionErp erp(m_station);
    if (!erp.ouvrir()) {
        m_station.journal().EcrireErreur(contexte, erp.erreur());
        return 0;
    }
    // Whole seconds: what an ERP's date column keeps, so the key finds its row.
    const QDateTime dateSortie = date.addMSecs(-date.time().msec());
    // The key is the whole-second date, padded matricule, supplier reference and store; the retry
    // lookup uses the same four values the insert writes.
    const QVariantList cle { dateSortie, matriculeErp(u.MatriculeSalarie), refFournisseur, magasin(noMachine) };
    if (dejaTentee) {
        QSqlQuery existe(erp.connexion());
        existe.prepare(QStringLiteral("SELECT 1 FROM misc.EPI_SortieStock WHERE DATESORTIE = ? AND NoMatriculeSalarie = ? "
                                      "AND ReferenceArticle = ? AND MAGASIN = ?"));
        for (const QVariant& v : cle)
            existe.addBindValue(v);
        if (!existe.exec()) {
            journaliser(m_station, contexte, existe.lastError());
            return 0;
        }
        // A row with this key means the earlier attempt reached the ERP before the crash, so it is
        // not inserted again.
        if (existe.next())
            return 1;
    }
    QSqlQuery q(erp.connexion());
    const bool prepare = q.prepare(QStringLiteral("INSERT INTO misc.EPI_SortieStock (DATESORTIE, NoMatriculeSalarie, NomSalarie, PrenomSalarie, "
                                                  "ReferenceArticle, DesignationArticle, PrixAchat, Quantite, CentreCout, MAGASIN) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!prepare) {
        journaliser(m_station, contexte, q.lastError());
        return 0;
    }
    // cle.at(1) and cle.at(3) reuse the padded matricule and the store from the key.
    for (const QVariant& v : QVariantList { dateSortie, cle.at(1), u.Nom, u.Prenom, refFournisseur, designation, prixAchatUnit,
             quantite, u.NomSite, cle.at(3) })
        q.addBindValue(v);
    if (!q.exec()) {
        journaliser(m_station, contexte, q.lastError());
        return 0;
    }
    return 1;
}

// A numeric matricule is zero-padded to at least 8 digits, for example " 1234 " becomes
// "00001234"; a non-numeric one, including a negative sign, is returned untrimmed; longer numbers
// keep all their digits.
QString EnregistrementVente::matriculeErp(const QString& matricule)
{
    const QString chiffres = matricule.trimmed();
    bool nombre = false;
    const qulonglong valeur = chiffres.toULongLong(&nombre);
    if (!nombre)
        return matricule;
    return QStringLiteral("%1").arg(valeur, 8, 10, QLatin1Char('0'));
}

// Machines 1 and 2 map to store CST; every other machine number, including 0, maps to CS.
QString EnregistrementVente::magasin(int noMachine)
{
    return (noMachine == 1 || noMachine == 2) ? QStringLiteral("CST") : QStringLiteral("CS");
}
