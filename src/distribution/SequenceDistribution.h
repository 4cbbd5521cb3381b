#pragma once

#include "core/Horloge.h"
#include "hardware/AlarmeTambour.h"
#include "distribution/LigneEmplacement.h"
#include "hardware/ModuleExtention.h"

#include <QString>

#include <optional>

class Automate;
class CarteUSB4761;
class CommandesFormulaire;
class EnregistrementVente;
class ImagesProduit;
class Station;

// Drives the machine holding the chosen slot, waits for the hatch (or the
// locker) to be closed where the machine needs it, decides whether the
// article really left the cabinet, then empties the slot and records the
// sale, or reports the failure and keeps the slot loaded.
class SequenceDistribution
{
public:
    static constexpr int TypeCasiers = 9;

    SequenceDistribution(Station& station, Automate* automate, CarteUSB4761* carte, CommandesFormulaire& formulaire,
        ImagesProduit& images, EnregistrementVente& vente);

    // Machine index in the cabinet group (1-based), the slot and its machine
    // type; the machine number is the cycle's current machine.
    void distribuer(int indice, const LigneEmplacement& article, int type);

    // Drum cabinets: motors, drum, hatch. 0 when the hatch was opened.
    int PiloterAutomate(int machine, int emplacement, int type);
    // Controller cabinets.
    int PiloterAutomate_SPS(int machine, int emplacement, int type);

    // The last dispense once more (the same badge came back and pressed OK):
    // after a delivery nothing is emptied or recorded; after a failed one,
    // a drive that succeeds now is that delivery.
    void reouvrir();

    int compteurDistributions() const { return m_compteur; }
    ModuleExtention& moduleExtention() { return m_extension; }

private:
    // Result of the drive; the hatch counts as open unless told otherwise.
    struct Issue
    {
        int resultat = 0;
        bool ouverte = false;

        bool reussie() const { return resultat == 0 && ouverte; }
    };

    // The last dispense, kept for the reopen prompt.
    struct Derniere
    {
        LigneEmplacement article;
        int machine = 0; // machine number, for the sale
        bool vente = false; // a sale is owed for it (not a service dispense)
        bool livree = false;
    };

    // Drives (i, s, t); with `vendre`, the delivery goes through the journal
    // and its sale is recorded. True when the article left.
    bool livrer(int indice, const LigneEmplacement& article, int type, bool vendre);
    bool remettrePorte() const;
    int armerAvantMouvement();
    int commencerSortie();
    ModuleExtention::AvecDepot remiseALExtension() const;
    QString texteEchec(const Issue& issue, int emplacement, int type) const;
    int reserver();
    void constaterLivraison();
    void issue(bool livree);
    Issue piloter(int indice, int emplacement, int type);
    Issue piloterTambour(int indice, int emplacement, int type);
    // Another station drives this machine (see ModuleExtention).
    bool confieeALExtension(int indice) const;
    Issue piloterCasier(int emplacement);
    bool porteOuverte() const;
    bool ecrirePorteFermee() const;
    void attendreFermetureTrappe(int indice, int emplacement, int type, int delaiSecondes, const QString& ligne1,
        const QString& ligne2);
    void attendreOk(int delaiSecondes);
    void compterDistribution();
    void journaliser(const QString& contexte, const QString& texte) const;

    Station& m_station;
    Automate* m_automate;
    CarteUSB4761* m_carte;
    CommandesFormulaire& m_formulaire;
    ImagesProduit& m_images;
    EnregistrementVente& m_vente;
    ModuleExtention m_extension;
    AlarmeTambour m_alarme;
    quint16 m_compteur = 0;
    Derniere m_derniere;
    QString m_livraisonEnCours; // journal id of the delivery being driven
    // From the first movement that can deliver to the end of the delivery.
    std::optional<Horloge::SortieEnCours> m_sortie;
    bool m_aArmer = false; // the drum drive arms the delivery (armerAvantMouvement)
    // The drum is not positioned when its handshake cannot be reset, nor
    // when the delivery cannot be written to the journal, nor when its slot
    // is taken.
    static constexpr int PorteNonRemise = -2;
    static constexpr int JournalIndisponible = -3;
    // Another station took the slot first: it is not driven.
    static constexpr int EmplacementPris = -4;
    // The station is stopping: no withdrawal starts.
    static constexpr int ArretDemande = -5;
    // The extension station's mailbox did not take the request.
    static constexpr int DemandeNonRemise = -6;
    // The locker column's I/O module is not ready.
    static constexpr int CasiersIndisponibles = -7;
};
