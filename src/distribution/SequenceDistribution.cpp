#include "distribution/SequenceDistribution.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "distribution/CommandesFormulaire.h"
#include "distribution/EnregistrementVente.h"
#include "distribution/ImagesProduit.h"
#include "distribution/LigneEmplacement.h"
#include "hardware/Automate.h"
#include "hardware/CarteUSB4761.h"

#include <QCoreApplication>

#include <utility>

namespace {

const QString FichierPorte = QStringLiteral("porte.ini");
const QString SectionPorte = QStringLiteral("Porte");
const QString CleOuverte = QStringLiteral("Ouverte");
constexpr int SansAutomate = -1;

} // namespace

SequenceDistribution::SequenceDistribution(Station& station, Automate* automate, CarteUSB4761* carte,
    CommandesFormulaire& formulaire, ImagesProduit& images, EnregistrementVente& vente)
    : m_station(station)
    , m_automate(automate)
    , m_carte(carte)
    , m_formulaire(formulaire)
    , m_images(images)
    , m_vente(vente)
    , m_extension(station)
    , m_alarme(station)
{
    // The extension station took the request out of the mailbox: it drives
    // it whatever happens, a stop included.
    m_extension.setPilotage([this](int machine, int emplacement, int type) {
        m_sortie.emplace(m_station.horloge());
        const int resultat = PiloterAutomate(machine, emplacement, type);
        m_sortie.reset();
        return resultat;
    });
}

void SequenceDistribution::distribuer(int indice, const LigneEmplacement& article, int type)
{
    EtatCycle& cycle = m_station.cycle;
    cycle.DerniereMachine = indice;
    cycle.DernierEmplacement = article.NoEmpl;
    cycle.DernierTypeMachine = type;
    m_derniere = Derniere { article, cycle.MachineCourante, !cycle.TraitementEnCours, false };
    m_derniere.livree = livrer(indice, article, type, m_derniere.vente);
    issue(m_derniere.livree);
    m_formulaire.armerExtinctionAfficheur();
    m_images.masquer();
}

// The delivery is in the journal before the article can move and marked
// there as soon as it is out, so that neither a lost database link nor a
// crash can separate an article that left from its sale. A drum cabinet
// arms it once its hatch handshake is reset (see armerAvantMouvement).
bool SequenceDistribution::livrer(int indice, const LigneEmplacement& article, int type, bool vendre)
{
    const bool tambourLocal = type != TypeCasiers && !confieeALExtension(indice);
    m_aArmer = vendre && tambourLocal;
    Issue resultat { 0, false };
    if (vendre && !tambourLocal) {
        m_livraisonEnCours = m_vente.armer(article, m_derniere.machine, false);
        resultat.resultat = m_livraisonEnCours.isEmpty() ? JournalIndisponible : reserver();
    }
    if (resultat.resultat == 0 && !tambourLocal)
        resultat.resultat = commencerSortie();
    if (resultat.resultat == 0)
        resultat = piloter(indice, article.NoEmpl, type);
    m_aArmer = false;
    const QString id = std::exchange(m_livraisonEnCours, QString());
    const bool reussie = resultat.reussie();
    if (!reussie) {
        journaliser(QStringLiteral("SelectionProduit"), texteEchec(resultat, article.NoEmpl, type));
        if (!id.isEmpty())
            m_vente.abandonner(id);
    } else if (!id.isEmpty()) {
        m_vente.livree(id);
        m_vente.enregistrer(id);
    }
    m_sortie.reset();
    return reussie;
}

// No withdrawal starts once a stop is asked for; one that started runs to
// its end with its usual time-outs (see Horloge::SortieEnCours).
int SequenceDistribution::commencerSortie()
{
    if (m_sortie)
        return 0;
    if (m_station.horloge().arretDemande())
        return ArretDemande;
    m_sortie.emplace(m_station.horloge());
    return 0;
}

QString SequenceDistribution::texteEchec(const Issue& issue, int emplacement, int type) const
{
    switch (issue.resultat) {
    case 0:
        return type == TypeCasiers ? QStringLiteral("casier %1 non ouvert").arg(emplacement)
                                   : QStringLiteral("article non sorti : la trappe ne s'est pas ouverte (porte.ini ne dit pas OUI)");
    case SansAutomate:
        return QStringLiteral("automate absent");
    case PorteNonRemise:
        return FichierPorte + QStringLiteral(" ne peut être remis à NON : rien n'a bougé");
    case JournalIndisponible:
        return QStringLiteral("journal des livraisons (%1) indisponible : rien n'a bougé").arg(QLatin1String(JournalLivraisons::NomFichier));
    case EmplacementPris:
        return QStringLiteral("emplacement %1 pris par une autre station : rien n'a bougé").arg(emplacement);
    case ArretDemande:
        return QStringLiteral("arrêt de la station demandé : retrait non commencé");
    case DemandeNonRemise:
        return QStringLiteral("demande non remise à la station d'extension (ModuleExtention)");
    case CasiersIndisponibles:
        return QStringLiteral("module USB-4761 des casiers non prêt : casier %1 non ouvert").arg(emplacement);
    default:
        return type == TypeCasiers ? QStringLiteral("casier %1 : déverrouillage refusé par le module USB-4761 (code %2)").arg(emplacement).arg(issue.resultat)
                                   : QStringLiteral("Erreur grafcet: %1").arg(issue.resultat);
    }
}

void SequenceDistribution::issue(bool livree)
{
    if (livree) {
        m_station.horloge().AttendreSecondes(0.5);
    } else {
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::ProblemeDistributionLigne1),
            m_station.catalogue.message(Catalogue::ProblemeDistributionLigne2));
        m_station.horloge().AttendreSecondes(4);
    }
    m_station.afficherAttente();
}

// Called by the drum drive between the handshake reset and the first
// movement that can deliver: after a crash, a hatch found open then means
// this delivery happened. 0, or why nothing may move.
int SequenceDistribution::armerAvantMouvement()
{
    if (!m_aArmer)
        return 0;
    m_aArmer = false;
    m_livraisonEnCours = m_vente.armer(m_derniere.article, m_derniere.machine, true);
    return m_livraisonEnCours.isEmpty() ? JournalIndisponible : reserver();
}

// The slot of the armed delivery, taken in the database: a slot another
// station took first is refused. A database that does not answer lets the
// delivery go on, the journal holding its sale.
int SequenceDistribution::reserver()
{
    const auto reservation = m_vente.reserver(m_livraisonEnCours, m_derniere.article, m_derniere.machine);
    return reservation == EnregistrementVente::Reservation::Prise ? EmplacementPris : 0;
}

// The request of a delivery handed to an extension station marks its
// reserved slot in the same commit: from there the delivery is owed.
ModuleExtention::AvecDepot SequenceDistribution::remiseALExtension() const
{
    if (m_livraisonEnCours.isEmpty())
        return {};
    const QString id = m_livraisonEnCours;
    return [this, id](Base& base) { return m_vente.marquerRemise(base, id); };
}

// Called by the drive the moment the article is known to be out.
void SequenceDistribution::constaterLivraison()
{
    if (!m_livraisonEnCours.isEmpty())
        m_vente.livree(m_livraisonEnCours);
}

SequenceDistribution::Issue SequenceDistribution::piloter(int indice, int emplacement, int type)
{
    if (type != TypeCasiers)
        return piloterTambour(indice, emplacement, type);
    if (m_station.parametres.ColonneExtention8casiers && m_station.ExtensionPrete && m_carte)
        return piloterCasier(emplacement);
    return Issue { CasiersIndisponibles, false };
}

// Locker s is output s - 1 of the board: unlocked while the user takes the
// article, locked again after OK or one minute. A locker that did not unlock
// delivered nothing: the failure path keeps its slot loaded. The unlock is
// the point of no return: the journal says so before it happens.
SequenceDistribution::Issue SequenceDistribution::piloterCasier(int emplacement)
{
    const Catalogue& messages = m_station.catalogue;
    if (!m_livraisonEnCours.isEmpty() && !m_vente.ouvertureOrdonnee(m_livraisonEnCours))
        return Issue { JournalIndisponible, false };
    const int ouverture = m_carte->WriteSortieUSB4761(emplacement - 1, 0);
    if (ouverture != 0)
        return Issue { ouverture, false };
    constaterLivraison();
    m_station.cycle.SaisieClavier.clear();
    m_formulaire.arreterLectureBadge();
    m_station.AffichezMessage(true, messages.message(Catalogue::OuvrirCasierNumero) + QString::number(emplacement), QString());
    m_station.horloge().AttendreSecondes(6);
    m_station.AffichezMessage(true, messages.message(Catalogue::AppuyezSurOkPuis), messages.message(Catalogue::RefermerLeCasier));
    attendreOk(60);
    m_station.cycle.SaisieClavier.clear();
    m_formulaire.demarrerLectureBadge();
    m_carte->WriteSortieUSB4761(emplacement - 1, 1);
    return Issue { 0, true };
}

SequenceDistribution::Issue SequenceDistribution::piloterTambour(int indice, int emplacement, int type)
{
    Issue issue;
    if (confieeALExtension(indice)) {
        issue = m_extension.PiloterAutomateEsclave(remiseALExtension()) ? Issue { 0, true } : Issue { DemandeNonRemise, false };
    } else {
        issue.resultat = PiloterAutomate(indice, emplacement, type);
        issue.ouverte = porteOuverte();
    }
    if (issue.reussie())
        constaterLivraison();
    m_alarme.VerifierAlarmeRotationTambour();
    if (m_station.parametres.SPS) {
        attendreFermetureTrappe(indice, emplacement, type, m_station.parametres.TempoFermetureTrappe,
            QStringLiteral("Appuyez sur OK pour "), QStringLiteral("fermer la trappe"));
    }
    return issue;
}

int SequenceDistribution::PiloterAutomate(int machine, int emplacement, int type)
{
    if (m_station.parametres.SPS)
        return PiloterAutomate_SPS(machine, emplacement, type);
    const QString contexte = QStringLiteral("PiloterAutomate");
    if (!m_automate) {
        journaliser(contexte, QStringLiteral("automate absent"));
        return SansAutomate;
    }
    int resultat = machine == 1 ? m_automate->InitMoteur() : m_automate->InitMoteurSlave(machine, type);
    if (!remettrePorte())
        return PorteNonRemise;
    m_automate->raz_tpv(1);
    if (resultat != 0) {
        journaliser(contexte, QStringLiteral("Erreur grafcet init moteur: %1").arg(resultat));
        return resultat;
    }
    if (const int refus = armerAvantMouvement(); refus != 0)
        return refus;
    if (const int arret = commencerSortie(); arret != 0)
        return arret;
    resultat = m_automate->MiseEnPlaceTambour(machine, emplacement, type);
    if (resultat != 0) {
        journaliser(contexte, QStringLiteral("Erreur grafcet posit tambour: %1").arg(resultat));
    } else {
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::OuvertureTrappe), QString());
        resultat = m_automate->SortieArticle(machine, emplacement, type);
        if (resultat != 0)
            journaliser(contexte, QStringLiteral("Erreur grafcet ouv porte: %1").arg(resultat));
    }
    compterDistribution();
    return resultat;
}

int SequenceDistribution::PiloterAutomate_SPS(int machine, int emplacement, int type)
{
    if (!m_automate) {
        journaliser(QStringLiteral("PiloterAutomate_SPS"), QStringLiteral("automate absent"));
        return SansAutomate;
    }
    int resultat = m_automate->InitMotor();
    if (!remettrePorte())
        return PorteNonRemise;
    m_automate->raz_tpv(1);
    if (resultat != 0) {
        journaliser(QStringLiteral("PiloterAutomate"), QStringLiteral("Erreur grafcet: %1").arg(resultat));
        return resultat;
    }
    if (const int refus = armerAvantMouvement(); refus != 0)
        return refus;
    if (const int arret = commencerSortie(); arret != 0)
        return arret;
    const QString contexte = QStringLiteral("PiloterAutomate_SPS");
    resultat = m_automate->DrumPosition(machine, emplacement, type);
    if (resultat != 0) {
        journaliser(contexte, QStringLiteral("Erreur grafcet: %1").arg(resultat));
    } else {
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::OuvertureTrappe), QString());
        resultat = m_automate->OpenDoor(machine, emplacement, type);
        if (resultat != 0)
            journaliser(contexte, QStringLiteral("Erreur grafcet: %1").arg(resultat));
        else
            m_station.AffichezMessage(true, QStringLiteral("Appuyez sur OK pour "), QStringLiteral("fermer la trappe"));
    }
    compterDistribution();
    return resultat;
}

void SequenceDistribution::reouvrir()
{
    EtatCycle& cycle = m_station.cycle;
    const int indice = cycle.DerniereMachine;
    const int emplacement = cycle.DernierEmplacement;
    const int type = cycle.DernierTypeMachine;
    if (!m_derniere.livree && m_derniere.article.NoEmpl == emplacement && m_derniere.machine == cycle.MachineCourante) {
        m_derniere.livree = livrer(indice, m_derniere.article, type, m_derniere.vente);
        issue(m_derniere.livree);
        return;
    }
    // A locker is unlocked again; the drum must not be asked for a slot
    // number that belongs to the locker column.
    if (type == TypeCasiers) {
        if (commencerSortie() == 0)
            piloter(indice, emplacement, type);
        m_sortie.reset();
        return;
    }
    if (confieeALExtension(indice))
        m_extension.PiloterAutomateEsclave();
    else
        PiloterAutomate(indice, emplacement, type);
    if (m_station.parametres.SPS)
        attendreFermetureTrappe(indice, emplacement, type, 90, QStringLiteral("Appu sur OK "), QStringLiteral("pour fermer la trappe"));
    m_sortie.reset();
}

// The hatch of a controller cabinet closes on command: after OK, or when
// the closing time runs out. An OK typed before the prompt does not count.
void SequenceDistribution::attendreFermetureTrappe(int indice, int emplacement, int type, int delaiSecondes,
    const QString& ligne1, const QString& ligne2)
{
    EtatCycle& cycle = m_station.cycle;
    cycle.SaisieClavier.clear();
    m_formulaire.arreterLectureBadge();
    m_station.AffichezMessage(true, ligne1, ligne2);
    attendreOk(delaiSecondes);
    cycle.SaisieClavier.clear();
    const int resultat = m_automate ? m_automate->CloseDoor(indice, emplacement, type) : SansAutomate;
    m_formulaire.demarrerLectureBadge();
    if (resultat != 0)
        journaliser(QStringLiteral("CloseDoor"), QStringLiteral("Erreur grafcet: %1").arg(resultat));
}

void SequenceDistribution::attendreOk(int delaiSecondes)
{
    EtatCycle& cycle = m_station.cycle;
    const QDateTime echeance = m_station.horloge().maintenant().addSecs(delaiSecondes);
    QCoreApplication::processEvents();
    if (cycle.SaisieClavier.contains(QLatin1String("OK")))
        cycle.SaisieClavier.clear();
    Horloge& horloge = m_station.horloge();
    horloge.attendreQue([&] { return cycle.SaisieClavier.contains(QLatin1String("OK")); },
        qMax<qint64>(0, horloge.maintenant().msecsTo(echeance)));
}

// The master of an extension module hands over the machines whose index
// differs from the current machine number: with Numero Machine 1 every
// machine index is its own number and nothing is handed over.
bool SequenceDistribution::confieeALExtension(int indice) const
{
    return m_station.parametres.ModuleExtentionMaitre == 1 && indice != m_station.cycle.MachineCourante;
}

bool SequenceDistribution::porteOuverte() const
{
    return FnVeradav::LireIniString(m_station.chemin(FichierPorte), SectionPorte, CleOuverte, QStringLiteral("OUI"))
        == QLatin1String("OUI");
}

bool SequenceDistribution::ecrirePorteFermee() const
{
    return FnVeradav::EcrireIniString(m_station.chemin(FichierPorte), SectionPorte, CleOuverte, QStringLiteral("NON"),
        &m_station.journal());
}

// A handshake still saying OUI from the previous dispense would make this
// one look delivered whatever the hatch does: nothing moves without a reset.
bool SequenceDistribution::remettrePorte() const
{
    if (ecrirePorteFermee())
        return true;
    journaliser(QStringLiteral("PiloterAutomate"), FichierPorte + QStringLiteral(": Ouverte ne peut être remis à NON"));
    return false;
}

void SequenceDistribution::compterDistribution()
{
    ++m_compteur;
    m_formulaire.afficherStatut(QStringLiteral("Distribution effectuée - %1").arg(m_compteur));
}

void SequenceDistribution::journaliser(const QString& contexte, const QString& texte) const
{
    m_station.journal().EcrireErreur(contexte, texte);
}
