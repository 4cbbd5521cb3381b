/*
 * Runs the product selection of a withdrawal. A code comes from the scrolling list or the keypad,
 * is looked up machine by machine across the station's group, and is checked for glove size and
 * quota. It is confirmed on a touch screen when needed, then handed to the dispensing sequence.
 * Keys arrive in the cycle's SaisieClavier and are awaited through the station clock. Errors are
 * logged and resume badge polling, refusals show for 2 seconds, and SuiteDistribution offers
 * another article or reopening the hatch after a delivery.
 */
#include "distribution/Distribution.h"

#include "core/FnVeradav.h"
#include "core/GardeValeur.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "core/TexteAffichage.h"
#include "data/Base.h"
#include "distribution/CommandesFormulaire.h"
#include "distribution/GroupeMachines.h"
#include "distribution/ImagesProduit.h"
#include "distribution/LigneEmplacement.h"
#include "distribution/NavigateurProduits.h"
#include "hardware/Automate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Shared by the keypad prompt, the touch confirmation and the follow-up offer.
constexpr qint64 DelaiSaisieMs = 30000;
// A negative code that selectionner takes as an abandon.
constexpr double Abandon = -1;

bool contient(const QString& saisie, const char* mot)
{
    return saisie.contains(QLatin1String(mot));
}

} // namespace

Distribution::Distribution(Station& station, Automate* automate, CarteUSB4761* carte, CommandesFormulaire& formulaire,
    NavigateurProduits& navigateur, ImagesProduit& images)
    : m_station(station)
    , m_automate(automate)
    , m_formulaire(formulaire)
    , m_navigateur(navigateur)
    , m_images(images)
    , m_quota(station)
    , m_vente(station)
    , m_sequence(station, automate, carte, formulaire, images, m_vente)
{
}

void Distribution::rejouerVentes()
{
    m_vente.rejouer();
    // Set aside only while the journal holds sales: no query on an empty one.
    const int ecartees = m_vente.ventesDues() ? m_vente.ventesEcartees() : 0;
    // The form is told only on a change; for example, 0 to 2, then 2 back to 0.
    if (ecartees != m_ventesEcartees)
        m_formulaire.afficherVentesEcartees(ecartees);
    m_ventesEcartees = ecartees;
}

void Distribution::SelectionProduit(bool distributionService)
{
    EtatCycle& cycle = m_station.cycle;
    int& quota = m_station.UtilisateurCourant.Quota;
    // A service dispense opens every article for its own length only.
    const GardeValeur traitement(cycle.TraitementEnCours, distributionService || cycle.TraitementEnCours);
    const GardeValeur profil(quota, distributionService ? m_station.ProfilIllimite : quota);
    const GardeValeur dialogue(cycle.DialogueEnCours, false);
    m_vente.InitTypeMouvement();
    selectionner();
}

void Distribution::selectionner()
{
    EtatCycle& cycle = m_station.cycle;
    double code = 0;
    {
        // Keys are echoed only while the code is being entered.
        const GardeValeur dialogue(cycle.DialogueEnCours, true);
        code = saisirCode();
    }
    // Abandon stops here. A code of 0, from an empty code list, goes on to the search.
    if (code < 0)
        return;
    cycle.SaisieClavier.clear();

    Trouvaille trouvaille;
    if (!rechercher(code, trouvaille))
        return;
    if (trouvaille.indice == 0) {
        // No machine had a free slot: a positive code is out of stock, and code 0 is a wrong
        // entry.
        refuser(m_station.catalogue.message(code > 0 ? Catalogue::ArticleEnRupture : Catalogue::MauvaiseSaisie), QString());
        return;
    }
    // Picks among the found rows, using the drum position read during the search.
    const int choisie = LigneEmplacement::choisir(trouvaille.lignes, trouvaille.positionTambour);
    const LigneEmplacement& article = trouvaille.lignes.at(choisie);
    // Loaded before the checks, so the picture shows during confirmation; refuser and a cancelled
    // confirmation hide it.
    if (m_station.parametres.EcranTactile && article.aImage)
        m_images.ChargerImage(article.Image);
    // A service dispense skips the size and quota checks.
    if (!cycle.TraitementEnCours && articleRefuse(article))
        return;
    if (!confirmer(article))
        return;
    // The picture stays while the article is delivered; the sequence hides it.
    m_sequence.distribuer(trouvaille.indice, article, trouvaille.type);
}

double Distribution::saisirCode()
{
    const Parametres& p = m_station.parametres;
    // The keypad is used unless the setting is on and the navigator is available.
    if (!p.ListeProduitDefilante || !m_navigateur.disponible())
        return codeAuClavier();
    m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::PatientezSvp), QString());
    const double code = m_navigateur.choisirArticle();
    // The navigator gives 0 when the user leaves the list.
    if (code == 0) {
        m_station.afficherAttente();
        return Abandon;
    }
    return code;
}

// Keypad codes have two digits at least ("07" is code 7): a single digit
// waits for the next one. The 30 seconds run from the prompt and are not
// extended by a wrong code.
double Distribution::codeAuClavier()
{
    EtatCycle& cycle = m_station.cycle;
    const Catalogue& messages = m_station.catalogue;
    m_station.AffichezMessage(true, messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2));
    m_formulaire.activerPanneauClavier(true);

    QList<qint64> codes;
    // Loads every code offered by the machine group; failure to load aborts.
    if (!chargerCodesOfferts(GroupeMachines(numeroMachine(), m_station.parametres.NbMachine), codes))
        return Abandon;
    if (codes.isEmpty()) {
        m_station.AffichezMessage(true, messages.message(Catalogue::PasDArticles), messages.message(Catalogue::ProblemeDistributionLigne1));
        // Returns 0, not Abandon, so the search still runs and reports a wrong entry if nothing
        // matches.
        return 0;
    }

    Horloge& horloge = m_station.horloge();
    const QDateTime echeance = horloge.maintenant().addMSecs(DelaiSaisieMs);
    // Zeros typed on the on-screen keys stay until a digit gives them a value.
    const auto decidee = [&] {
        // For example, "0" and "00" keep waiting, "07" decides with 7, and two letters decide and
        // are then rejected.
        const QString& s = cycle.SaisieClavier;
        if (contient(s, "OK") || contient(s, "ANN"))
            return true;
        bool nombre = false;
        const qint64 valeur = s.toLongLong(&nombre);
        return s.size() >= 2 && (!nombre || valeur != 0);
    };
    for (;;) {
        // The remaining time is recomputed on each pass and never goes negative; false means the
        // 30 seconds ran out.
        if (!horloge.attendreQue(decidee, qMax<qint64>(0, horloge.maintenant().msecsTo(echeance)))) {
            m_station.afficherAttente();
            m_formulaire.armerExtinctionAfficheur();
            cycle.SaisieClavier.clear();
            return Abandon;
        }
        const QString saisie = cycle.SaisieClavier;
        // OK with no code clears the entry and shows the prompt again.
        if (contient(saisie, "OK")) {
            cycle.SaisieClavier.clear();
            m_station.AffichezMessage(true, messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2));
            continue;
        }
        if (contient(saisie, "ANN")) {
            m_station.afficherAttente();
            m_formulaire.armerExtinctionAfficheur();
            cycle.SaisieClavier.clear();
            return Abandon;
        }
        cycle.SaisieClavier.clear();
        bool nombre = false;
        const qint64 code = saisie.toLongLong(&nombre);
        // Only a code offered by the group is accepted; for example, "07" returns 7 if 7 is
        // listed.
        if (nombre && code != 0 && codes.contains(code))
            return static_cast<double>(code);
        {
            // Keys typed over the error text are not echoed on it.
            const GardeValeur pause(cycle.DialogueEnCours, false);
            m_station.AffichezMessage(true, messages.message(Catalogue::CodeInconnu), QString());
            // The deadline is not moved, so this pause uses up entry time.
            horloge.AttendreSecondes(2.5);
        }
        m_station.AffichezMessage(true, messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2));
    }
}

bool Distribution::chargerCodesOfferts(const GroupeMachines& groupe, QList<qint64>& codes)
{
    Base* base = m_station.base();
    if (!base) {
        erreur(QStringLiteral("base de données fermée"));
        return false;
    }
    // The WHERE clause and its bound values come from the group.
    QSqlQuery q = base->executer(QStringLiteral("SELECT CodeArticle FROM ConfigMachines WHERE") + groupe.filtre(), groupe.valeursFiltre());
    if (!q.isActive()) {
        erreur(QStringLiteral("N°: %1 %2").arg(Base::numeroErreur(q.lastError())).arg(q.lastError().text()));
        return false;
    }
    while (q.next())
        codes.append(q.value(0).toLongLong());
    return true;
}

bool Distribution::rechercher(double code, Trouvaille& trouvaille)
{
    Base* base = m_station.base();
    if (!base) {
        erreur(QStringLiteral("base de données fermée"));
        return false;
    }
    const GroupeMachines groupe(numeroMachine(), m_station.parametres.NbMachine);
    const auto& types = m_station.parametres.TypeMachine;
    for (int indice = 1; indice <= groupe.taille(); ++indice) {
        // Left on the last machine tried, which is the chosen one when rows are found.
        m_station.cycle.MachineCourante = groupe.numero(indice);
        QSqlQuery q = base->SelectionProduit(static_cast<int>(code), groupe.numero(indice));
        if (!q.isActive()) {
            erreur(QStringLiteral("N°: %1 %2").arg(Base::numeroErreur(q.lastError())).arg(q.lastError().text()));
            return false;
        }
        // Type 0 when TypeMachine lists fewer machines than the group.
        const int type = indice <= static_cast<int>(types.size()) ? types.at(indice - 1) : 0;
        // The drum column is read once per machine, and is 0 without an automate.
        const int position = m_automate ? m_automate->lecPosColonneDEBES() : 0;
        while (q.next()) {
            LigneEmplacement ligne = LigneEmplacement::depuis(q.record());
            // A slot whose sale is still owed has lost its article already.
            if (!m_vente.emplacementRetenu(groupe.numero(indice), ligne.NoEmpl))
                trouvaille.lignes.append(std::move(ligne));
        }
        // The first machine with any free row wins, and later machines are not queried.
        if (!trouvaille.lignes.isEmpty()) {
            trouvaille.indice = indice;
            trouvaille.type = type;
            trouvaille.positionTambour = position;
            return true;
        }
    }
    // Finding nothing still returns true, with indice 0, which selectionner turns into a refusal.
    return true;
}

// Gloves smaller than the user's size, and articles the quota forbids, are
// refused; a quota check that failed lets the withdrawal go on.
bool Distribution::articleRefuse(const LigneEmplacement& article)
{
    const Catalogue& messages = m_station.catalogue;
    const Utilisateur& u = m_station.UtilisateurCourant;
    // For example, a glove article of Ordre 2 for a user whose OrdreM is 3 is refused.
    if (article.NomFamille.toUpper().contains(QLatin1String("GANT")) && article.Ordre < u.OrdreM) {
        refuser(messages.message(Catalogue::MauvaiseTaille), QString());
        return true;
    }
    // The unlimited profile skips the quota query.
    if (u.Quota == m_station.ProfilIllimite)
        return false;
    const int resultat = m_quota.VerifierQuota(article.Reference, article.Famille);
    // Any other result, a failed check included, lets the withdrawal go on.
    if (resultat == VerificationQuota::Depasse) {
        refuser(messages.message(Catalogue::QuotaDepassePour), article.Designation);
        return true;
    }
    if (resultat == VerificationQuota::NonPermis) {
        refuser(messages.message(Catalogue::PasDePermission), article.Designation);
        return true;
    }
    return false;
}

bool Distribution::confirmer(const LigneEmplacement& article)
{
    const Parametres& p = m_station.parametres;
    const Catalogue& messages = m_station.catalogue;
    // Only a touch screen without the scrolling list asks for confirmation; a keypad code or a
    // list choice goes straight on.
    if (!p.EcranTactile || p.ListeProduitDefilante) {
        m_station.AffichezMessage(true, ligneComplete(article.Designation), messages.message(Catalogue::DistributionEnCours));
        return true;
    }
    EtatCycle& cycle = m_station.cycle;
    m_station.AffichezMessage(true, article.Designation, messages.message(Catalogue::ToucheOkOuAnn));
    cycle.SaisieClavier.clear();
    // Any key ends the wait. A time-out leaves the entry empty, which then counts as a
    // cancellation.
    m_station.horloge().attendreQue([&] { return !cycle.SaisieClavier.isEmpty(); }, DelaiSaisieMs);
    if (contient(cycle.SaisieClavier, "OK")) {
        m_station.AffichezMessage(true, article.Designation, messages.message(Catalogue::DistributionEnCours));
        return true;
    }
    // Anything but OK, such as ANN, another key or the time-out, cancels and hides the picture.
    m_station.afficherAttente();
    m_images.masquer();
    return false;
}

void Distribution::refuser(const QString& ligne1, const QString& ligne2)
{
    m_station.AffichezMessage(true, ligne1, ligne2);
    // Blocks for 2 seconds before returning to the idle screen.
    m_station.horloge().AttendreSecondes(2);
    terminer();
}

void Distribution::terminer()
{
    m_station.afficherAttente();
    m_formulaire.armerExtinctionAfficheur();
    m_images.masquer();
}

int Distribution::numeroMachine() const
{
    // Read from the INI file on each call; the default is machine 1, and errors go to the journal.
    return FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), 1,
        &m_station.journal());
}

void Distribution::erreur(const QString& texte)
{
    m_station.journal().EcrireErreur(QStringLiteral("SelectionProduit"), texte);
    // Polling resumes so the station goes back to waiting for a badge.
    m_formulaire.demarrerLectureBadge();
}

void Distribution::SuiteDistribution()
{
    EtatCycle& cycle = m_station.cycle;
    Horloge& horloge = m_station.horloge();
    const QDateTime echeance = horloge.maintenant().addMSecs(DelaiSaisieMs);
    cycle.DernierBadge.clear();
    // 0 means nothing was delivered, so there is nothing to follow up.
    if (cycle.DernierEmplacement == 0)
        return;
    m_formulaire.activerPanneauClavier(true);
    const Catalogue& messages = m_station.catalogue;
    m_station.AffichezMessage(true, messages.message(Catalogue::ReouvrirTrappeOk), messages.message(Catalogue::AutreProduitCode));
    const bool touche = horloge.attendreQue([&] { return !cycle.SaisieClavier.isEmpty(); },
        qMax<qint64>(0, horloge.maintenant().msecsTo(echeance)));
    // Any key but OK starts another selection for the same user, as an ordinary rather than a
    // service dispense.
    if (touche && !contient(cycle.SaisieClavier, "OK")) {
        SelectionProduit(false);
        // The keypad stays up on readers where the matricule is typed.
        if (m_station.parametres.TypeLecteurBadge != TypeLecteur::SaisieMatricule)
            m_formulaire.activerPanneauClavier(false);
        cycle.SaisieClavier.clear();
        return;
    }
    if (touche) {
        m_station.AffichezMessage(true, messages.message(Catalogue::DistributionEnCours), QString());
        cycle.SaisieClavier.clear();
        // OK has the sequence open the hatch again.
        m_sequence.reouvrir();
    }
    // Reached after a reopening or when the offer times out.
    m_station.afficherAttente();
    m_formulaire.armerExtinctionAfficheur();
    cycle.SaisieClavier.clear();
}
