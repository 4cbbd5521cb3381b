/*
 * Runs the keypad emptying flow. executer reads the station's cabinet group, asks which cabinet
 * when there are several, and loads that cabinet's row. afficherInvite then sets the prompt and
 * bounds from the cabinet's loading unit, and saisirUnite waits for a number and calls the
 * matching Vidage operation. Each wait polls SaisieClavier against a single deadline of DelaiMs,
 * so new key presses never extend it. ANN, timeout and success end in terminer; a bad entry goes
 * through erreur, and a failed cabinet read is logged and returns without either.
 */
#include "maintenance/MenuVidage.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/CommandesFormulaire.h"
#include "maintenance/Vidage.h"

#include <algorithm>
#include <limits>

namespace {

const QString Annuler = QStringLiteral("ANN");

bool queDesChiffres(const QString& saisie)
{
    // An empty entry is rejected here, so callers never treat "" as a number.
    return !saisie.isEmpty() && std::all_of(saisie.begin(), saisie.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

MenuVidage::MenuVidage(Station& station, CommandesFormulaire& formulaire)
    : m_station(station)
    , m_formulaire(formulaire)
{
}

QString MenuVidage::ligneArmoires(int premiere, int derniere)
{
    return QStringLiteral("de %1 a %2").arg(premiere).arg(derniere);
}

void MenuVidage::executer()
{
    const ModeleMachine modele(m_station);
    const QList<int> armoires = modele.armoires();
    Base* base = m_station.base();
    m_station.cycle.viderSaisies();
    m_station.horloge().attendreMs(PauseOuvertureMs);

    int numero = armoires.first();
    // With one cabinet the type parameter is read at key 1; with several it is read at the chosen
    // cabinet's number, e.g. cabinet 3 reads TypeMachine entry 2, since typeParametre subtracts 1.
    int cleType = 1;
    if (armoires.size() > 1) {
        numero = choisirArmoire(armoires.first(), armoires.last());
        // 0 means ANN or the timeout, so the flow leaves through the idle screen.
        if (numero == 0) {
            terminer();
            return;
        }
        cleType = numero;
    }
    // The database is checked only after the choice, so an operator who cancels never triggers
    // this error.
    if (!base) {
        erreur(QStringLiteral("base de données fermée"));
        return;
    }
    ModeleMachine::Armoire armoire;
    QSqlError e;
    // The error is logged under Contexte with the SQL error number, and the menu stops without
    // showing the idle screen.
    if (!ModeleMachine::lireArmoire(*base, numero, armoire, e)) {
        m_station.journal().EnregistrerErreur(QLatin1String(Contexte), Base::numeroErreur(e), e.text());
        return;
    }
    m_station.cycle.viderSaisies();
    saisirUnite(afficherInvite(armoire, modele.typeParametre(cleType)), numero);
}

// Accepts exactly the station's cabinets. Digits that may still grow into
// one of them wait for the next key; anything else starts the prompt again.
int MenuVidage::choisirArmoire(int premiere, int derniere)
{
    EtatCycle& cycle = m_station.cycle;
    Horloge& horloge = m_station.horloge();
    const auto inviter = [&] {
        cycle.viderSaisies();
        m_station.AffichezMessage(true, QStringLiteral("Machine numero ?"), ligneArmoires(premiere, derniere));
    };
    inviter();
    // One deadline covers the whole choice: restarting the prompt after a bad entry does not
    // restart the clock.
    const QDateTime echeance = horloge.maintenant().addMSecs(DelaiMs);
    for (;;) {
        const QString saisie = cycle.SaisieClavier;
        if (saisie == Annuler)
            return 0;
        if (!saisie.isEmpty()) {
            const int choisie = armoireSaisie(saisie, premiere, derniere);
            if (choisie > 0)
                return choisie;
            if (choisie < 0)
                inviter();
        }
        const qint64 reste = horloge.maintenant().msecsTo(echeance);
        // The wait ends on any change from this snapshot, so each key press is examined again with
        // the time left before the same deadline.
        const QString vue = cycle.SaisieClavier;
        if (reste <= 0 || !horloge.attendreQue([&] { return cycle.SaisieClavier != vue; }, reste))
            return 0;
    }
}

int MenuVidage::armoireSaisie(const QString& saisie, int premiere, int derniere)
{
    // A leading zero is refused, so "03" never selects cabinet 3.
    if (!queDesChiffres(saisie) || saisie.startsWith(QLatin1Char('0')))
        return -1;
    // For cabinets 9..12, "1" is the start of 10, 11 and 12 and returns 0 to wait, "12" returns
    // 12, and "13" matches nothing and returns -1.
    bool debut = false;
    for (int numero = premiere; numero <= derniere; ++numero) {
        const QString texte = QString::number(numero);
        if (texte == saisie)
            return numero;
        debut = debut || texte.startsWith(saisie);
    }
    return debut ? 0 : -1;
}

MenuVidage::Unite MenuVidage::afficherInvite(const ModeleMachine::Armoire& armoire, int type)
{
    const Catalogue& messages = m_station.catalogue;
    const ModeleMachine::Dimensions d = ModeleMachine::dimensions(type);
    Unite unite;
    unite.genre = armoire.unite;
    QString mot;
    QString plage;
    switch (armoire.unite) {
    case ModeleMachine::Unite::Etage:
        mot = QStringLiteral("Etage");
        // Shown as two digits, e.g. 7 floors gives "de 01 a 07". An unknown type yields zero
        // floors, so every nonzero entry exceeds the maximum and is cleared.
        plage = QStringLiteral("de 01 a %1").arg(d.etages, 2, 10, QLatin1Char('0'));
        unite.maximum = d.etages;
        break;
    case ModeleMachine::Unite::Casier:
        mot = QStringLiteral("NoEmpl");
        plage = messages.message(Catalogue::PlageDe1A) + QString::number(d.emplacements());
        unite.maximum = -1;
        // With no bound and three digits required, "5" and "12" keep waiting, while "012" acts on
        // locker 12.
        unite.longueurMinimale = 3;
        break;
    case ModeleMachine::Unite::Colonne:
        mot = QStringLiteral("COLONNE");
        plage = messages.message(Catalogue::PlageDe1A) + QString::number(d.colonnes);
        unite.maximum = d.colonnes;
        break;
    }
    m_station.AffichezMessage(true, mot + messages.message(Catalogue::PlageNumero), plage);
    return unite;
}

// Floors and columns past the cabinet's clear the entry; lockers have no
// bound (a number without slot just fails). An entry acts once it has its
// minimum length and is not zero.
void MenuVidage::saisirUnite(const Unite& unite, int armoire)
{
    EtatCycle& cycle = m_station.cycle;
    Horloge& horloge = m_station.horloge();
    const QDateTime echeance = horloge.maintenant().addMSecs(DelaiMs);
    for (;;) {
        const QString saisie = cycle.SaisieClavier;
        if (saisie == Annuler)
            break;
        if (!saisie.isEmpty()) {
            if (!queDesChiffres(saisie)) {
                erreur(QStringLiteral("saisie non numérique \"%1\"").arg(saisie));
                return;
            }
            const qint64 numero = saisie.toLongLong();
            // A number over the bound clears the entry and loops at once, e.g. 15 on a 13-floor
            // cabinet; the loop then sees an empty entry and waits for new keys.
            if (unite.maximum >= 0 && numero > unite.maximum) {
                cycle.viderSaisies();
                continue;
            }
            // Floors and columns keep the default length of 2, so "3" waits and "03" acts on 3;
            // "00" never acts.
            if (numero != 0 && saisie.size() >= unite.longueurMinimale) {
                // Clamped so a long digit string cannot overflow the int passed to Vidage.
                const int n = static_cast<int>(std::min<qint64>(numero, std::numeric_limits<int>::max()));
                afficherResultat(unite.genre, n, vider(unite, n, armoire));
                horloge.AttendreSecondes(PauseResultatSecondes);
                break;
            }
        }
        const qint64 reste = horloge.maintenant().msecsTo(echeance);
        if (reste <= 0 || !horloge.attendreQue([&] { return cycle.SaisieClavier != saisie; }, reste))
            break;
    }
    terminer();
}

bool MenuVidage::vider(const Unite& unite, int numero, int armoire)
{
    // The base is dereferenced without a check; executer tested it before reaching this point.
    Vidage vidage(m_station, *m_station.base());
    switch (unite.genre) {
    case ModeleMachine::Unite::Etage:
        return vidage.ViderEtage(numero, armoire);
    case ModeleMachine::Unite::Casier:
        return vidage.ViderCasier(numero, armoire);
    case ModeleMachine::Unite::Colonne:
        break;
    }
    // Colonne leaves the switch and empties a column.
    return vidage.ViderColonne(numero, armoire);
}

void MenuVidage::afficherResultat(ModeleMachine::Unite genre, int numero, bool vide)
{
    const Catalogue& messages = m_station.catalogue;
    const QString n = QString::number(numero);
    const QString effectuee = messages.message(Catalogue::OperationEffectuee);
    switch (genre) {
    case ModeleMachine::Unite::Etage:
        if (vide)
            m_station.AffichezMessage(true, effectuee, QStringLiteral("Etage No ") + n + QStringLiteral(" vide."));
        else
            m_station.AffichezMessage(true, QStringLiteral("Etage ") + n + QStringLiteral(" erreur !"), QString());
        return;
    case ModeleMachine::Unite::Casier:
        if (vide)
            m_station.AffichezMessage(true, QStringLiteral("Operation effectuee "), QStringLiteral("Casier No ") + n + QStringLiteral(" vide."));
        else
            m_station.AffichezMessage(true, QStringLiteral("Casier ") + n + QStringLiteral(" erreur !"), QString());
        return;
    case ModeleMachine::Unite::Colonne:
        break;
    }
    if (vide)
        m_station.AffichezMessage(true, effectuee, messages.message(Catalogue::MotColonne) + n + messages.message(Catalogue::MotVide));
    else
        m_station.AffichezMessage(true, messages.message(Catalogue::MotColonne) + n + QStringLiteral(" erreur !"), QString());
}

// A failure of the menu itself is logged and ends it where it stands; the
// service loop brings the idle screen back.
void MenuVidage::erreur(const QString& texte)
{
    m_station.journal().EcrireErreur(QLatin1String(Contexte), texte);
    m_station.cycle.viderSaisies();
}

void MenuVidage::terminer()
{
    m_station.afficherAttente();
    m_station.cycle.viderSaisies();
    m_formulaire.armerExtinctionAfficheur();
}
