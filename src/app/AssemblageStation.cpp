/*
 * Builds a running station and wires its parts together. The constructor creates the shared
 * services, picks the touch-screen parts, builds the service loop, its commands and the
 * maintenance menu, then gives the start-up its elements; the LCD, the expansion card and the
 * badge reader are passed as callbacks, so they are made only when the start-up reaches them.
 * demarrer() runs that start-up and only then creates the vending cycle and plugs it into the loop
 * and the service keys. The destructor detaches the LCD output and leaves the station without a
 * base.
 */
#include "app/AssemblageStation.h"

#include "app/ActionsStation.h"
#include "app/CommandesStation.h"
#include "app/ExportIDocSap.h"
#include "app/FaceStation.h"
#include "app/TachesStation.h"
#include "core/Afficheur.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/BoucleService.h"
#include "cycle/Ecran.h"
#include "cycle/EnrolementBadge.h"
#include "cycle/FormatBadge.h"
#include "cycle/Identification.h"
#include "cycle/LecteurSerieBadge.h"
#include "data/Sauvegarde.h"
#include "distribution/Distribution.h"
#include "distribution/DepotImages.h"
#include "distribution/ImageArticleEcran.h"
#include "distribution/ImagesProduit.h"
#include "distribution/NavigateurProduits.h"
#include "distribution/NavigateurTactile.h"
#include "hardware/AutomateGrafcet.h"
#include "hardware/CarteUSB4761Adsapi.h"
#include "integration/AlerteStock.h"
#include "integration/Notifications.h"
#include "integration/QuotaTous.h"
#include "integration/PriseEnMain.h"
#include "integration/VerificationReseau.h"
#include "maintenance/EcranMaintenanceTactile.h"
#include "maintenance/MenuClavierMaintenance.h"
#include "peripherals/AfficheurLCD.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/PortParalleleInpout.h"
#include "peripherals/SortieLCD.h"

#include <QObject>

namespace {

// Stateless: every headless station can share it.
FaceStation& sansFace()
{
    static SansFace aucune;
    return aucune;
}

} // namespace

// Delegates with the shared SansFace, whose widget() is null, so choisirEcranTactile creates none
// of the touch-screen windows.
AssemblageStation::AssemblageStation(Station& station, ArretStation& arret, ActionsStation& actions, Ecran& ecran, const SubstitutsStation& substituts)
    : AssemblageStation(station, sansFace(), arret, actions, ecran, substituts)
{
}

// Members are built in declaration order, not list order: m_identification, m_alerteStock and
// m_sauvegarde dereference m_format, m_notifications and m_taches, which must stay declared before
// them.
AssemblageStation::AssemblageStation(Station& station, FaceStation& fenetre, ArretStation& arret, ActionsStation& actions, Ecran& ecran,
    const SubstitutsStation& substituts)
    : m_station(station)
    , m_fenetre(fenetre)
    , m_arret(arret)
    , m_actions(actions)
    , m_ecran(ecran)
    , m_automate(std::make_unique<AutomateGrafcet>(station))
    , m_pilote(substituts.automate ? substituts.automate(*m_automate) : m_automate.get())
    , m_lecteurSubstitut(substituts.lecteurBadge)
    , m_format(std::make_unique<FormatBadge>())
    , m_reseau(std::make_unique<VerificationReseau>(station, &fenetre))
    , m_priseEnMain(std::make_unique<PriseEnMain>(station))
    , m_identification(std::make_unique<Identification>(station, *m_format, m_reseau.get()))
    , m_enrolement(std::make_unique<EnrolementBadge>(station, &fenetre))
    , m_lecteur(std::make_unique<LecteurSerieBadge>(station, *m_format))
    , m_notifications(std::make_unique<Notifications>(station))
    , m_alerteStock(std::make_unique<AlerteStock>(station, *m_notifications))
    , m_taches(std::make_unique<TachesStation>(station, [this] { m_alerteStock->VerifierAlertStock(); }))
    , m_sauvegarde(std::make_unique<Sauvegarde>(station, *m_taches))
    , m_depotImages(std::make_unique<DepotImages>(station))
    , m_exportIDoc(std::make_unique<ExportIDocSap>(station, &arret.jeton()))
{
    // Must come before the maintenance menu below, which takes m_ecranMaintenance (null on a
    // keypad station), and after m_depotImages exists.
    choisirEcranTactile();
    BoucleService::Services services;
    services.format = m_format.get();
    services.identification = m_identification.get();
    services.enrolement = m_enrolement.get();
    services.reseau = m_reseau.get();
    services.ecran = &m_ecran;
    services.arret = &m_arret;
    services.automate = m_pilote;
    services.fenetre = &m_fenetre;
    services.verifierSauvegarde = [this] { m_sauvegarde->VerifierSauvegarde(); };
    m_boucle = std::make_unique<BoucleService>(station, services);
    m_commandes = std::make_unique<CommandesStation>(*m_boucle, m_fenetre);
    m_commandes->brancherBoutonsEcran(m_station, m_fenetre);
    m_menuMaintenance = std::make_unique<MenuClavierMaintenance>(station, *m_commandes, m_priseEnMain.get(), m_ecranMaintenance.get());
    // The menu needs m_commandes, which needs the loop, so the loop's slot for it is filled only
    // once all three exist.
    m_boucle->services().menuMaintenance = m_menuMaintenance.get();
    // The stop drives m_pilote, which is the substitute when one was given, not necessarily the
    // folder's automaton.
    m_arret.setAutomate(m_pilote);
    // Creates m_contexte, which demarrer() also uses for quandActivee, so it has to run before
    // demarrer().
    brancherFace();

    Demarrage::Elements elements;
    elements.fenetre = &m_fenetre;
    elements.ecran = &m_ecran;
    elements.boucle = m_boucle.get();
    elements.format = m_format.get();
    elements.reseau = m_reseau.get();
    elements.priseEnMain = m_priseEnMain.get();
    elements.automate = m_pilote;
    // These devices are opened only when the start-up calls these callbacks, not here.
    elements.initialiserLCD = [this] { initialiserLCD(); };
    elements.ouvrirCarteExtension = [this] { return ouvrirCarteExtension(); };
    elements.lecteurBadge = [this](TypeLecteur type) { return lecteurBadge(type); };
    m_demarrage = std::make_unique<Demarrage>(station, elements);
}

AssemblageStation::~AssemblageStation()
{
    if (m_sortieLCD) {
        // The last text (out of service) stays on the display.
        m_sortieLCD->terminerEnvoi();
        m_station.afficheur().retirerSortie(m_sortieLCD.get());
    }
    // Later checks of base(), such as the idle FixerQuotaTOUS action, then find no base.
    m_station.setBase(nullptr);
}

void AssemblageStation::brancherFace()
{
    // Every connection below uses this object as its context, so they are cut when it is destroyed
    // with the assembly, even if the window outlives it.
    m_contexte = std::make_unique<QObject>();
    Notifications* notifications = m_notifications.get();
    m_fenetre.quandTestEmail(m_contexte.get(), [notifications] { notifications->envoyerTest(); });
    FaceStation* fenetre = &m_fenetre;
    QObject::connect(notifications, &Notifications::progressionEnvoi, m_contexte.get(),
        [fenetre](int pourcentage) { fenetre->afficherProgressionEnvoi(pourcentage); });
    QObject::connect(notifications, &Notifications::progressionEncodage, m_contexte.get(),
        [fenetre](int pourcentage) { fenetre->afficherProgressionEncodage(pourcentage); });
}

// A touch-screen cabinet shows the article's picture and opens the
// maintenance window for a maintenance badge; with the list setting it also
// picks the article in the product list. Those cover the window: a station
// without one has none of them.
void AssemblageStation::choisirEcranTactile()
{
    const Parametres& p = m_station.parametres;
    QWidget* fenetre = m_fenetre.widget();
    if (p.EcranTactile && fenetre) {
        m_images = std::make_unique<ImageArticleEcran>(*m_depotImages, *m_fenetre.imageArticle(), [this] { return m_fenetre.facteur(); });
        m_ecranMaintenance = std::make_unique<EcranMaintenanceTactile>(m_station, fenetre);
    } else {
        m_images = std::make_unique<SansImage>();
    }
    if (p.EcranTactile && p.ListeProduitDefilante && fenetre)
        m_navigateur = std::make_unique<NavigateurTactile>(m_station, *m_depotImages, fenetre);
    else
        m_navigateur = std::make_unique<SansNavigateur>();
}

// A substitute wins whatever the type; serial-read kinds share m_lecteur with its badge format;
// any other kind gets a new reader from the factory, and assigning m_lecteurDedie destroys the
// previous one.
SourceTrames* AssemblageStation::lecteurBadge(TypeLecteur type)
{
    if (m_lecteurSubstitut)
        return m_lecteurSubstitut;
    if (FabriqueLecteurBadge::comportement(type).lectureSerie)
        return m_lecteur.get();
    m_lecteurDedie = FabriqueLecteurBadge::creer(m_station, type);
    return m_lecteurDedie.get();
}

Demarrage::Issue AssemblageStation::demarrer()
{
    // Keeps the station busy for the whole start-up, so actions deferred with quandInactive (a
    // service dispense, FixerQuotaTOUS) wait until it ends.
    const Activites::Garde activite(m_station.activites);
    m_sauvegarde->InitSauvegardeSurCleUSB();
    m_boucle->services().reprendreBase = [this] { m_demarrage->reprendreBase(); };
    Demarrage::Issue issue = m_demarrage->Main();
    m_arret.setSource(m_demarrage->source());
    // Created after Main() because m_carte exists only if the start-up called
    // ouvrirCarteExtension; otherwise a null card is passed. It is built even when the issue is
    // already a failure, since verifierJournal needs its sale log.
    m_distribution = std::make_unique<Distribution>(m_station, m_pilote, m_carte.get(), *m_commandes, *m_navigateur, *m_images);
    issue = m_demarrage->verifierJournal(issue, [this](QString& erreur) { return m_distribution->vente().ouvrirJournal(erreur); });
    // Sale recording posts each line only on a CORVO site with TransfertSAP.
    m_distribution->vente().setExportIDoc(m_exportIDoc.get());
    // Until these run, the loop, the extension polling and the service key have no cycle;
    // ActionsStation::distributionService returns early on a null cycle.
    m_boucle->services().cycleVente = m_distribution.get();
    m_boucle->services().interrogerExtension = [this] { m_distribution->DistribuerProduitEsclave(); };
    m_actions.setCycleVente(m_distribution.get());
    // Each later activation of the main form fixes the unlimited profile
    // again, once the station is idle (the first one did it at start-up).
    m_fenetre.quandActivee(m_contexte.get(), [this] {
        m_station.activites.quandInactive(QStringLiteral("FixerQuotaTOUS"), [this] {
            // The base can be gone by the time the deferred action runs, hence the check.
            if (m_station.base())
                QuotaTous(m_station).FixerQuotaTOUS();
        });
    });
    return issue;
}

void AssemblageStation::initialiserLCD()
{
    // The order matters: port, then the LCD on that port, then the output; it is registered last
    // so that display texts reach the LCD only once it is initialised.
    m_port = std::make_unique<PortParalleleInpout>(m_station);
    m_lcd = std::make_unique<AfficheurLCD>(*m_port, m_station.horloge());
    m_sortieLCD = std::make_unique<SortieLCD>(*m_lcd);
    m_sortieLCD->initialiser();
    m_station.afficheur().ajouterSortie(m_sortieLCD.get());
}

bool AssemblageStation::ouvrirCarteExtension()
{
    m_carte = std::make_unique<CarteUSB4761Adsapi>(m_station);
    // The rest position is set only if the card opened (&& stops at the first non-zero); m_carte
    // stays set either way and goes to Distribution as is.
    return m_carte->InitUSB_4761() == 0 && m_carte->mettreAuRepos() == 0;
}
