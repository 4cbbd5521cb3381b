#include "cycle/Clavier.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "cycle/ActionsService.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

const QString Ok = QStringLiteral("OK");
const QString Annuler = QStringLiteral("ANN");

bool estChiffre(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool estValidation(int codeTouche)
{
    return codeTouche == Qt::Key_Return || codeTouche == Qt::Key_Enter;
}

// With NumLock off the numeric keypad sends navigation keys without text;
// the cabinet's keypad is a digit pad whatever the lock state.
QString texteDe(const QKeyEvent& touche)
{
    if (!touche.text().isEmpty() || !touche.modifiers().testFlag(Qt::KeypadModifier))
        return touche.text();
    static const int navigation[] = { Qt::Key_Insert, Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Left,
        Qt::Key_Clear, Qt::Key_Right, Qt::Key_Home, Qt::Key_Up, Qt::Key_PageUp };
    const auto trouve = std::find(std::begin(navigation), std::end(navigation), touche.key());
    if (trouve == std::end(navigation))
        return QString();
    return QString(QChar(u'0' + static_cast<char16_t>(trouve - std::begin(navigation))));
}

} // namespace

Clavier::Clavier(Station& station, QObject* parent)
    : QObject(parent)
    , m_station(station)
{
}

bool Clavier::touchePressee(const QString& texte, int, Source source)
{
    EtatCycle& cycle = m_station.cycle;
    cycle.CompteurInactiviteClavier = 0;
    // Enter and Escape act on release; other keys without a printable
    // character (arrows, function keys) have no meaning here.
    if (texte.size() != 1 || !texte.at(0).isPrint()) {
        finDeSaisie();
        return false;
    }
    const QChar caractere = texte.at(0);
    if (estChiffre(caractere))
        ajouterChiffre(caractere, source);
    echo(texte);
    const QChar majuscule = caractere.toUpper();
    if (majuscule == QLatin1Char('T') && source == Source::Fenetre)
        distributionService();
    else if (majuscule == QLatin1Char('F') && m_actions)
        m_actions->quitter(source == Source::Fenetre);
    finDeSaisie();
    return true;
}

bool Clavier::toucheRelachee(int codeTouche, Source source)
{
    QString& saisie = m_station.cycle.SaisieClavier;
    if (estValidation(codeTouche))
        saisie = Ok;
    else if (codeTouche == Qt::Key_Escape)
        saisie = Annuler;
    else
        return false;
    if (source == Source::Text1)
        echo(QString());
    finDeSaisie();
    return true;
}

void Clavier::boutonClique(const QString& legende)
{
    EtatCycle& cycle = m_station.cycle;
    cycle.CompteurInactiviteClavier = 0;
    if (legende.size() == 1 && estChiffre(legende.at(0))) {
        cycle.SaisieClavier += legende;
        cycle.SaisieChiffres += legende;
    } else if (legende == Ok || legende == Annuler) {
        cycle.SaisieClavier = legende;
    } else {
        return;
    }
    echo(legende);
    finDeSaisie();
}

bool Clavier::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::KeyPress) {
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        return touchePressee(texteDe(*touche), touche->key());
    }
    if (evenement->type() == QEvent::KeyRelease) {
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        return toucheRelachee(touche->key());
    }
    return QObject::eventFilter(objet, evenement);
}

void Clavier::ajouterChiffre(QChar chiffre, Source source)
{
    EtatCycle& cycle = m_station.cycle;
    cycle.SaisieClavier += chiffre;
    if (source == Source::Text1)
        return;
    cycle.SaisieChiffres += chiffre;
    repliZero();
}

// Leading zeros collapse while the whole entry is zero: 0,0,0 gives "0",
// but 0,7 keeps "07".
void Clavier::repliZero()
{
    EtatCycle& cycle = m_station.cycle;
    const QString& saisie = cycle.SaisieClavier;
    if (saisie.isEmpty() || !std::all_of(saisie.begin(), saisie.end(), [](QChar c) { return c == QLatin1Char('0'); }))
        return;
    cycle.SaisieClavier = QStringLiteral("0");
    cycle.SaisieChiffres = QStringLiteral("0");
}

// While a dialog waits for keys, the entry so far is shown on the first
// line; a lone key is shown as itself.
void Clavier::echo(const QString& touche)
{
    const EtatCycle& cycle = m_station.cycle;
    if (!cycle.DialogueEnCours)
        return;
    const QString& saisie = cycle.SaisieClavier;
    m_station.AffichezMessage(true, saisie.size() < 2 ? touche : saisie, QString());
}

void Clavier::distributionService()
{
    if (m_actions)
        m_actions->distributionService();
}

// A waiting dialog looks at the buffers again at once.
void Clavier::finDeSaisie()
{
    m_station.horloge().reveiller();
}
