#pragma once

#include <QString>

class Base;
class ExportIDoc;
class Station;
struct LigneEmplacement;

// Records a delivered article: the slot is emptied and the sale (Ventes)
// with its line (DetailVente) is written in one transaction, so a crash
// leaves either nothing or the whole of it. When the customer's ERP takes
// withdrawals, the row of its stock-withdrawal table is written first and
// the line remembers whether that worked (TransfertOK).
class EnregistrementVente
{
public:
    explicit EnregistrementVente(Station& station);

    void setExportIDoc(ExportIDoc* export_) { m_exportIDoc = export_; }

    // The station's movement type: the TypeMouvement row named AUTOMATE.
    void InitTypeMouvement();
    int typeMouvement() const { return m_typeMouvement; }

    // Empties slot `noEmpl` of machine `noMachine` and records its sale.
    // False when the sale could not be recorded; the slot is emptied all
    // the same (the article has left the cabinet).
    bool EnregistrerVente(const LigneEmplacement& article, int noMachine, int noEmpl);

    // One row of the ERP's withdrawal table; 1 when written, 0 otherwise.
    int EnregistrerVenteSAP(const QString& refFournisseur, const QString& designation, double prixAchatUnit,
        int quantite, int noMachine) const;

    // The staff number as the ERP keys it: eight digits, leading zeros.
    static QString matriculeErp(const QString& matricule);
    // The ERP store a machine takes from.
    static QString magasin(int noMachine);

private:
    int quantite(Base& base, qint64 reference) const;
    bool ecrireVente(Base& base, const LigneEmplacement& article, int noMachine, int noEmpl, int qte,
        int transfertOK, qint64& numVente) const;
    void viderEmplacement(Base& base, int noMachine, int noEmpl) const;

    Station& m_station;
    ExportIDoc* m_exportIDoc = nullptr;
    int m_typeMouvement = 0;
};
