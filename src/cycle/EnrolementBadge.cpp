/*
 * Runs the badge enrolment dialogue, which ties a badge just read to a typed staff number.
 * InitialisationBadge may first let the user choose a language, then enables the on-screen keypad
 * and waits on the station's digit and key buffers until OK, ANN, the 40-second limit or a stop
 * request. Once enough digits are typed it calls AffichezNomSalarie to show the matching name; on
 * OK it passes the digits and the badge to EnregristrerNoBadge, which writes the badge into the
 * user's row. m_nomAffiche is shared by the loop and AffichezNomSalarie: once a name is shown, it
 * is not looked up again until more digits arrive.
 */
#include "cycle/EnrolementBadge.h"

#include "core/ChoisirLangue.h"
#include "core/GardeValeur.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "core/TexteAffichage.h"
#include "cycle/FenetreStation.h"
#include "cycle/Langue.h"
#include "data/Base.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int SecondesParJour = 24 * 60 * 60;

} // namespace

EnrolementBadge::EnrolementBadge(Station& station, FenetreStation* fenetre)
    : m_station(station)
    , m_fenetre(fenetre)
{
}

void EnrolementBadge::activerClavier(bool actif) const
{
    if (m_fenetre)
        m_fenetre->activerClavierEcran(actif);
}

// Works across midnight: started at 86390 (23:59:50) and now at 20 gives -86370, plus 86400, so 30
// seconds. This assumes the dialogue lasts less than a day.
int EnrolementBadge::secondesEcoulees(int depart) const
{
    // The seconds-since-midnight clock starts again at midnight.
    const int ecoulees = m_station.horloge().secondesDepuisMinuit() - depart;
    return ecoulees < 0 ? ecoulees + SecondesParJour : ecoulees;
}

void EnrolementBadge::InitialisationBadge(const QString& badge)
{
    if (m_station.parametres.ChoixLangue) {
        ChoisirLangue(m_station);
        Langue::appliquerMessageAttente(m_station);
    }
    EtatCycle& cycle = m_station.cycle;
    activerClavier(true);
    m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::InitialisationBadge), m_station.catalogue.message(Catalogue::TapezVotreCode));
    const GardeValeur dialogue(cycle.DialogueEnCours, true);
    // Starts from empty input buffers, so keys pressed before the dialogue cannot confirm it.
    cycle.viderSaisies();
    m_nomAffiche = false;

    Horloge& horloge = m_station.horloge();
    const int depart = horloge.secondesDepuisMinuit();
    int chiffresVus = 0;
    for (;;) {
        // Recomputed on each pass and passed as the wait timeout, so no single wait runs past the
        // 40-second limit.
        const int reste = DureeDialogueSecondes - secondesEcoulees(depart);
        if (reste <= 0 || horloge.arretDemande()) {
            m_station.afficherAttente();
            break;
        }
        const qsizetype longueurAvant = cycle.SaisieChiffres.size();
        // Wakes on any change in the digit count, deletions included, on OK or ANN, or when the
        // time left runs out.
        horloge.attendreQue([&] {
            return cycle.SaisieChiffres.size() != longueurAvant || cycle.SaisieClavier.contains(QLatin1String("OK"))
                || cycle.SaisieClavier.contains(QLatin1String("ANN"));
        },
            qint64(reste) * 1000);
        // chiffresVus holds the longest input seen so far; only input longer than that clears the
        // flag and allows a new name lookup.
        if (cycle.SaisieChiffres.size() > chiffresVus) {
            chiffresVus = static_cast<int>(cycle.SaisieChiffres.size());
            m_nomAffiche = false;
        }
        // With LongeurNoMatricule at 6, the lookup first runs after the sixth digit and runs again
        // after each further digit until a name is found.
        if (cycle.SaisieChiffres.size() >= m_station.parametres.LongeurNoMatricule && !m_nomAffiche)
            AffichezNomSalarie(cycle.SaisieChiffres);
        // Checked after the name update, so a name is still looked up when OK arrives in the same
        // wake-up; the result stays on screen for 2 seconds before the idle prompt.
        if (cycle.SaisieClavier.contains(QLatin1String("OK"))) {
            const bool enregistre = EnregristrerNoBadge(cycle.SaisieChiffres, badge);
            m_station.AffichezMessage(true, m_station.catalogue.message(enregistre ? Catalogue::EnregistrementOk : Catalogue::MatriculeInvalide), QString());
            horloge.AttendreSecondes(2);
            m_station.afficherAttente();
            break;
        }
        // ANN leaves without writing anything.
        if (cycle.SaisieClavier.contains(QLatin1String("ANN"))) {
            m_station.afficherAttente();
            break;
        }
    }
    // Cleared again so the typed digits and the OK key are not seen by the next reading of the
    // buffers.
    cycle.viderSaisies();
    activerClavier(false);
}

void EnrolementBadge::AffichezNomSalarie(const QString& matricule)
{
    const Base* base = m_station.base();
    if (!base)
        return;
    QSqlQuery ligne = base->executer(QStringLiteral("SELECT Nom, Prenom, MatriculeSalarie FROM GrUtilisateur WHERE MatriculeSalarie = ?"), { matricule });
    if (!ligne.isActive()) {
        m_station.journal().EnregistrerErreur(QStringLiteral("AffichezNomSalarie"), Base::numeroErreur(ligne.lastError()), ligne.lastError().text());
        return;
    }
    // The row is used only when its staff number equals the typed one apart from case; otherwise
    // the flag stays false and the next wake-up tries again.
    if (!ligne.next() || ligne.value(2).toString().toUpper() != matricule.toUpper())
        return;
    m_nomAffiche = true;
    const QString nom = ligne.value(0).toString();
    const QString prenom = ligne.value(1).toString();
    if (m_station.parametres.EcranTactile)
        m_station.AffichezMessage(true, matricule, nom + QLatin1Char(' ') + prenom);
    else if (nom.size() <= LargeurLigne)
        m_station.AffichezMessage(true, nom.leftJustified(LargeurLigne, QLatin1Char(' ')), prenom);
    else
        m_station.AffichezMessage(true, nom + QLatin1Char(' '), prenom);
}

bool EnrolementBadge::EnregristrerNoBadge(const QString& matricule, const QString& badge)
{
    const Base* base = m_station.base();
    // False without a database, with empty input, or with no row for the staff number; the caller
    // then shows MatriculeInvalide.
    if (!base || matricule.isEmpty() || badge.isEmpty())
        return false;
    const auto echec = [&](const QSqlQuery& requete) {
        m_station.journal().EnregistrerErreur(QStringLiteral("EnregristrerNoBadge"), Base::numeroErreur(requete.lastError()), requete.lastError().text());
        return false;
    };
    QSqlQuery ligne = base->executer(
        QStringLiteral("SELECT NoUtilisateur, NoBadge, MatriculeSalarie FROM Utilisateurs WHERE MatriculeSalarie = ?"), { matricule });
    if (!ligne.isActive())
        return echec(ligne);
    if (!ligne.next())
        return false;
    const QVariant noUtilisateur = ligne.value(0);
    const QString noBadge = ligne.value(1).toString();
    const QString matriculeStocke = ligne.value(2).toString();
    // Releases the SELECT before the UPDATE runs on the same connection.
    ligne.finish();
    // An employee without any badge yet has not enrolled one either.
    const bool dejaEnrole = !noBadge.isEmpty() && noBadge != matriculeStocke;
    // With InitBadgeUneFois, a second enrolment is refused after a 2-second notice; the false
    // result then also makes the caller show MatriculeInvalide.
    if (m_station.parametres.InitBadgeUneFois && dejaEnrole) {
        m_station.AffichezMessage(true, QStringLiteral("Matricule deja"), QStringLiteral("enregistré"));
        m_station.horloge().AttendreSecondes(2);
        return false;
    }
    // Also stores the station's language at that moment, which the language choice at the start of
    // the dialogue may have changed.
    const QSqlQuery miseAJour = base->executer(QStringLiteral("UPDATE Utilisateurs SET NoBadge = ?, Langue = ? WHERE NoUtilisateur = ?"),
        { badge, m_station.parametres.Langue, noUtilisateur });
    if (!miseAJour.isActive())
        return echec(miseAJour);
    return true;
}
