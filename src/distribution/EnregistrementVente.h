#pragma once

#include "distribution/JournalLivraisons.h"

#include <QDateTime>
#include <QString>

#include <memory>

class Base;
class ExportIDoc;
class Station;
struct LigneEmplacement;

// Records delivered articles. Before anything moves, the delivery is
// written to the station's journal (JournalLivraisons) and its slot is
// taken in the database (emptied by an UPDATE guarded on its content, with
// the delivery's id in LivraisonVente): of two stations that chose the same
// slot, the one that finds it taken delivers nothing. Once the article has
// left, the sale (Ventes) with its line (DetailVente) is written and the
// delivery's id completed in one transaction on a connection of its own,
// so a crash leaves either nothing or the whole of it; a slot taken for a
// delivery that did not happen is given back. A sale the database does not take stays in the
// journal, its slot is not offered again, and the service loop replays it
// once the database answers, exactly once. When the customer's ERP takes
// withdrawals, its row is written first and the line remembers whether
// that worked (TransfertOK).
class EnregistrementVente
{
public:
    // Between two replays that found the database unreachable.
    static constexpr int IntervalleRejeuSecondes = 10;
    // Refused replays of one sale, the database answering, before it is set
    // aside so that it holds up no other; sales set aside are tried again
    // at each start and every IntervalleEcartSecondes.
    static constexpr int EssaisAvantEcart = 5;
    static constexpr int IntervalleEcartSecondes = 3600;
    // NumVente of a delivery handed to an extension station whose sale is
    // not written yet: from the mailbox commit on it is owed, never given back.
    static constexpr int NumVenteRemise = -1;

    explicit EnregistrementVente(Station& station);
    ~EnregistrementVente();
    EnregistrementVente(const EnregistrementVente&) = delete;
    EnregistrementVente& operator=(const EnregistrementVente&) = delete;

    void setExportIDoc(ExportIDoc* export_) { m_exportIDoc = export_; }

    // Opens the delivery journal if it is not open yet; false (logged once
    // per run of failures, with `erreur` naming the cause) when it cannot be.
    bool ouvrirJournal(QString& erreur);

    // The station's movement type: the TypeMouvement row named AUTOMATE.
    void InitTypeMouvement();
    int typeMouvement() const { return m_typeMouvement; }

    // Before the drive: the delivery of `article` from machine `noMachine`
    // for the current user, written to the journal. `preuvePorte`: after a
    // crash, porte.ini tells whether it happened. Empty (and logged) when
    // the journal cannot be written: nothing may move then.
    QString armer(const LigneEmplacement& article, int noMachine, bool preuvePorte);
    enum class Reservation
    {
        Faite, // the slot is this delivery's
        Prise, // another station took it first: nothing may move
        Impossible, // the database did not answer: the journal covers the delivery
    };
    // Takes the slot of armed `id` (`article` in machine `noMachine`).
    Reservation reserver(const QString& id, const LigneEmplacement& article, int noMachine);

    // The station is about to unlock the locker of `id`: from here on the
    // delivery is owed even if the process dies before livree().
    bool ouvertureOrdonnee(const QString& id);
    // Inside the transaction that posts the request of `id` to an extension
    // station: marks its reserved slot handed over, so that neither a
    // failure after the commit nor a restart can give it back.
    bool marquerRemise(Base& base, const QString& id);

    // The article of `id` has left the cabinet / nothing left after all
    // (the slot it took is given back, now or at a later replay; a
    // delivery handed to an extension station is owed instead).
    void livree(const QString& id);
    void abandonner(const QString& id);
    // Writes the sale of delivered `id`; false when it stays in the journal
    // for a later replay.
    bool enregistrer(const QString& id);
    // The service loop: the slots owed back, then the sales the journal
    // still holds, oldest first; after a failure, not again before
    // IntervalleRejeuSecondes.
    void rejouer();
    bool ventesDues() { return !journal().vide(); }
    // Sales set aside after EssaisAvantEcart refusals.
    int ventesEcartees() { return journal().ecartees().size(); }
    // A slot whose delivery is still in the journal: its article may be gone.
    bool emplacementRetenu(int noMachine, int noEmpl);

    // Arms, delivers and records in one go: for an article already out.
    bool EnregistrerVente(const LigneEmplacement& article, int noMachine, int noEmpl);

    // One row of the ERP's withdrawal table for `utilisateur`, dated `date`;
    // 1 when written, 0 otherwise. `dejaTentee`: an attempt a crash cut
    // short may have written it: a row with the same date, staff number,
    // article and store is that row.
    int EnregistrerVenteSAP(const Utilisateur& utilisateur, const QString& refFournisseur, const QString& designation,
        double prixAchatUnit, int quantite, int noMachine, const QDateTime& date, bool dejaTentee = false) const;

    // The staff number as the ERP keys it: eight digits, leading zeros.
    static QString matriculeErp(const QString& matricule);
    // The ERP store a machine takes from.
    static QString magasin(int noMachine);

private:
    JournalLivraisons& journal();
    // What the database holds of a delivery's id.
    enum class Trace
    {
        Aucune,
        Reservee, // its slot taken, no sale yet
        Remise, // reserved and handed to an extension station: owed
        Enregistree,
    };
    enum class Ecriture
    {
        Faite,
        Injoignable, // no connection: nothing else can be written either
        Refusee,
    };
    enum class Retour
    {
        Rendu,
        Due, // handed to an extension station: its sale is owed
        Echec,
    };

    Ecriture ecrireLivraison(JournalLivraisons::Livraison& livraison);
    void refusee(const JournalLivraisons::Livraison& livraison);
    void ecrireLigneErp(JournalLivraisons::Livraison& livraison, int qte);
    Retour rendreEmplacement(const JournalLivraisons::Livraison& livraison);
    std::unique_ptr<Base> connexionVente();
    bool tableLivraisons(Base& base);
    bool lireTrace(Base& base, const QString& id, Trace& trace) const;
    int quantite(Base& base, qint64 reference) const;
    bool ecrireVente(Base& base, const JournalLivraisons::Livraison& livraison, Trace trace, int qte,
        qint64& numVente) const;
    void viderEmplacement(Base& base, const JournalLivraisons::Livraison& livraison) const;
    void differerRejeu();

    Station& m_station;
    ExportIDoc* m_exportIDoc = nullptr;
    int m_typeMouvement = 0;
    std::unique_ptr<JournalLivraisons> m_journal;
    // The delivery whose slot this station took, until it is delivered or given back.
    JournalLivraisons::Livraison m_reservee;
    bool m_tableVerifiee = false;
    bool m_journalEnEchec = false;
    QDateTime m_prochainRejeu;
    QDateTime m_prochainEssaiEcartees;
};
