#pragma once

#include "cycle/CycleVente.h"
#include "distribution/EnregistrementVente.h"
#include "distribution/SequenceDistribution.h"
#include "distribution/VerificationQuota.h"

#include <QList>

class Automate;
class CarteUSB4761;
class CommandesFormulaire;
class GroupeMachines;
class ImagesProduit;
class NavigateurProduits;
class Station;
struct LigneEmplacement;

// A withdrawal once the user is known: the article code (keypad or product
// list), the machine and the oldest loaded slot that hold it, the size and
// quota checks, the announcement, then the dispense sequence. Also the
// follow-up when the same badge comes back: reopen the hatch, or another
// article.
class Distribution : public CycleVente
{
public:
    // `automate` and `carte` may be null: the station has none, and a
    // dispense through it fails.
    Distribution(Station& station, Automate* automate, CarteUSB4761* carte, CommandesFormulaire& formulaire,
        NavigateurProduits& navigateur, ImagesProduit& images);

    void SelectionProduit(bool distributionService) override;
    void SuiteDistribution() override;
    // The owed sales replayed; the sales set aside shown on the form.
    void rejouerVentes() override;
    // Extension station: the service loop polls the mailbox about once a second.
    void DistribuerProduitEsclave() { m_sequence.moduleExtention().DistribuerProduitEsclave(); }

    EnregistrementVente& vente() { return m_vente; }
    SequenceDistribution& sequence() { return m_sequence; }
    const VerificationQuota& quota() const { return m_quota; }

private:
    struct Trouvaille
    {
        int indice = 0; // machine index in the group, 0 when not found
        int type = 0;
        QList<LigneEmplacement> lignes;
        int positionTambour = 0;
    };

    void selectionner();
    // The article code: > 0 chosen, 0 nothing valid, < 0 the user left.
    double saisirCode();
    double codeAuClavier();
    bool chargerCodesOfferts(const GroupeMachines& groupe, QList<qint64>& codes);
    bool rechercher(double code, Trouvaille& trouvaille);
    bool articleRefuse(const LigneEmplacement& article);
    bool confirmer(const LigneEmplacement& article);
    void refuser(const QString& ligne1, const QString& ligne2);
    void terminer();
    int numeroMachine() const;
    void erreur(const QString& texte);

    Station& m_station;
    Automate* m_automate;
    CommandesFormulaire& m_formulaire;
    NavigateurProduits& m_navigateur;
    ImagesProduit& m_images;
    VerificationQuota m_quota;
    EnregistrementVente m_vente;
    SequenceDistribution m_sequence;
    int m_ventesEcartees = 0;
};
