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

    explicit EnregistrementVente(Station& station);
    ~EnregistrementVente();
    EnregistrementVente(const EnregistrementVente&) = delete;
    EnregistrementVente& operator=(const EnregistrementVente&) = delete;

    void setExportIDoc(ExportIDoc* export_) { m_exportIDoc = export_; }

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

    // The article of `id` has left the cabinet / nothing left after all
    // (the slot it took is given back, now or at a later replay).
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
    // A slot whose delivery is still in the journal: its article may be gone.
    bool emplacementRetenu(int noMachine, int noEmpl);

    // Arms, delivers and records in one go: for an article already out.
    bool EnregistrerVente(const LigneEmplacement& article, int noMachine, int noEmpl);

    // One row of the ERP's withdrawal table for `utilisateur`; 1 when written, 0 otherwise.
    int EnregistrerVenteSAP(const Utilisateur& utilisateur, const QString& refFournisseur, const QString& designation,
        double prixAchatUnit, int quantite, int noMachine) const;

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
        Enregistree,
    };

    bool ecrireLivraison(JournalLivraisons::Livraison& livraison);
    bool rendreEmplacement(const JournalLivraisons::Livraison& livraison);
    std::unique_ptr<Base> connexionVente();
    bool tableLivraisons(Base& base);
    bool chercherTableLivraisons(Base& base, bool& existe) const;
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
    QDateTime m_prochainRejeu;
};
