/*
 * Builds the simulator window and then polls the station folder every 200 ms. Each pass of
 * actualiser rereads the LCD record, the automaton's state file and the tail of the simulator log,
 * and also refreshes the fill text once a station is followed. Badge buttons go through presenter,
 * which picks a route by reader type: typed keys, a virtual PC/SC card, the key or card
 * simulators, an INI entry for the tag readers, or the serial presenter. All paths are built from
 * m_dossier, so the panel and the station must share one folder.
 */
#include "demo/PanneauSimulateur.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "data/Base.h"
#include "demo/LecteurDemo.h"
#include "demo/PresentateurBadges.h"
#include "maintenance/ModeleMachine.h"
#include "peripherals/LecteurClavierHid.h"
#include "peripherals/LecteurPcsc.h"
#include "simulation/CarteVirtuellePcsc.h"
#include "simulation/CleEuroKeySimulee.h"
#include "simulation/LecteurCartesSimule.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString FichierLCD = QStringLiteral("lcd.bin");
const QString FichierEtat = QStringLiteral("etat_automate.ini");
const QString FichierJournal = QStringLiteral("simulateur.log");
const QString FichierLecteurs = QStringLiteral("lecteurs.ini");

// Gives the caption of the take-back button. An empty text means the reader type holds no badge,
// and construireBadges then adds no such button. The PC/SC type is checked first, before the
// switch over the other reader types.
QString texteRetrait(TypeLecteur type)
{
    // A keyboard-emulation reader keeps nothing: its badges are typed.
    if (type == LecteurPcsc::Type)
        return QStringLiteral("Retirer la carte");
    switch (type) {
    case TypeLecteur::Cle:
        return QStringLiteral("Retirer la clé");
    case TypeLecteur::CarteMotorisee:
        return QStringLiteral("Reprendre la carte");
    case TypeLecteur::Tag125:
    case TypeLecteur::SansContact:
        return QStringLiteral("Éloigner le tag");
    default:
        return {};
    }
}

} // namespace

PanneauSimulateur::PanneauSimulateur(const QString& dossierStation, LecteurDemo& lecteur, const QList<Badge>& badges,
    QWidget* parent)
    : QWidget(parent)
    , m_dossier(QDir(dossierStation).absolutePath() + QLatin1Char('/'))
    , m_lecteur(lecteur)
{
    setWindowTitle(QStringLiteral("Simulateur de l'armoire"));
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(construireLCD());
    colonne->addWidget(construireArmoire());
    colonne->addWidget(construireBadges(badges));
    auto* remplissage = new QGroupBox(QStringLiteral("Remplissage des armoires"), this);
    auto* lignesRemplissage = new QVBoxLayout(remplissage);
    m_remplissage = new QLabel(QStringLiteral("-"), remplissage);
    m_remplissage->setTextFormat(Qt::PlainText);
    lignesRemplissage->addWidget(m_remplissage);
    colonne->addWidget(remplissage);
    m_etat = new QLabel(this);
    m_etat->setWordWrap(true);
    colonne->addWidget(m_etat);
    colonne->addStretch();

    // Parented to the panel, so the timer stops and is deleted with it.
    m_minuterie = new QTimer(this);
    m_minuterie->setInterval(IntervalleMs);
    connect(m_minuterie, &QTimer::timeout, this, &PanneauSimulateur::actualiser);
    m_minuterie->start();
    // Reads once at once, so the labels are filled before the first 200 ms tick.
    actualiser();
}

PanneauSimulateur::~PanneauSimulateur() = default;

QWidget* PanneauSimulateur::construireLCD()
{
    auto* groupe = new QGroupBox(QStringLiteral("Afficheur LCD (port parallèle)"), this);
    auto* lignes = new QVBoxLayout(groupe);
    QFont police = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    police.setPointSize(16);
    police.setBold(true);
    // Binding by reference stores each new label in its m_lcd slot, one per LCD row. Plain text
    // keeps raw LCD bytes from being taken as markup.
    for (QLabel*& ligne : m_lcd) {
        ligne = new QLabel(groupe);
        ligne->setFont(police);
        ligne->setStyleSheet(QStringLiteral("background:#9bbc0f; color:#0f380f; padding:2px 6px;"));
        ligne->setTextFormat(Qt::PlainText);
        lignes->addWidget(ligne);
    }
    return groupe;
}

QWidget* PanneauSimulateur::construireArmoire()
{
    auto* groupe = new QGroupBox(QStringLiteral("Tambour et trappe"), this);
    auto* grille = new QGridLayout(groupe);
    m_tambour = new QLabel(groupe);
    m_trappe = new QLabel(groupe);
    m_dernierAppel = new QLabel(groupe);
    m_dernierAppel->setTextFormat(Qt::PlainText);
    // Lets the user close the hatch from the panel, as they would at the cabinet.
    auto* fermer = new QPushButton(QStringLiteral("Refermer la trappe"), groupe);
    connect(fermer, &QPushButton::clicked, this, &PanneauSimulateur::fermerTrappe);
    grille->addWidget(m_tambour, 0, 0);
    grille->addWidget(m_trappe, 1, 0);
    grille->addWidget(fermer, 1, 1);
    grille->addWidget(new QLabel(QStringLiteral("Dernier appel :"), groupe), 2, 0);
    grille->addWidget(m_dernierAppel, 3, 0, 1, 2);
    return groupe;
}

QWidget* PanneauSimulateur::construireBadges(const QList<Badge>& badges)
{
    auto* groupe = new QGroupBox(QStringLiteral("Présenter un badge au lecteur"), this);
    auto* lignes = new QVBoxLayout(groupe);
    for (const Badge& badge : badges) {
        // The caption shows the label and the raw value the reader receives. For example,
        // ("Visiteur (quota)", "100010") reads "Visiteur (quota)  (100010)".
        auto* bouton = new QPushButton(badge.first + QStringLiteral("  (") + badge.second + QLatin1Char(')'), groupe);
        // Captured by value, so the lambda does not depend on the badge list passed to the
        // constructor.
        const QString trame = badge.second;
        connect(bouton, &QPushButton::clicked, this, [this, trame] {
            if (!presenter(trame))
                m_etat->setText(QStringLiteral("Le lecteur simulé ne répond pas."));
        });
        lignes->addWidget(bouton);
    }
    const QString retrait = texteRetrait(m_lecteur.type());
    if (!retrait.isEmpty()) {
        auto* bouton = new QPushButton(retrait, groupe);
        // The take-back button presents an empty value, which presenter treats as a withdrawal.
        connect(bouton, &QPushButton::clicked, this, [this] { presenter(QString()); });
        lignes->addWidget(bouton);
    }
    bool ok = m_lecteur.estOuvert();
    if (!ok)
        m_etat->setText(QStringLiteral("Pas de lecteur simulé : ") + m_lecteur.erreur());
    // With no open reader the whole group is disabled, take-back button included, so presenter is
    // not reached from these buttons.
    groupe->setEnabled(ok);
    return groupe;
}

bool PanneauSimulateur::presenter(const QString& valeur)
{
    // Used by the key and card cases. The PC/SC route tests for emptiness itself, in
    // presenterCarte.
    const bool retrait = valeur.isEmpty();
    if (m_lecteur.type() == LecteurPcsc::Type)
        return presenterCarte(valeur);
    if (m_lecteur.type() == LecteurClavierHid::Type)
        return m_lecteur.taper(valeur);
    switch (m_lecteur.type()) {
    case TypeLecteur::Cle:
        // The key reader takes a number, and toUInt gives 0 for text that is not an unsigned
        // decimal. The key and card simulators return no status, so these cases report true.
        retrait ? m_lecteur.cle()->retirerCle() : m_lecteur.cle()->insererCle(valeur.toUInt());
        return true;
    case TypeLecteur::CarteMotorisee:
        retrait ? m_lecteur.cartes()->retirerCarte() : m_lecteur.cartes()->insererCarte(valeur);
        return true;
    case TypeLecteur::Tag125:
        // Tag readers are fed through an entry of lecteurs.ini. An empty value writes an empty
        // entry, and the result is whether the write succeeded.
        return FnVeradav::EcrireIniString(m_dossier + FichierLecteurs, QStringLiteral("Tag125"), QStringLiteral("Donnees"), valeur);
    case TypeLecteur::SansContact:
        return FnVeradav::EcrireIniString(m_dossier + FichierLecteurs, QStringLiteral("ACR120"), QStringLiteral("Tags"), valeur);
    default:
        // Serial reader path. It returns false when there is no presenter or the frame could not
        // be written, which makes the badge button show the status message.
        return m_lecteur.presentateur() && m_lecteur.presentateur()->presenter(valeur);
    }
}

// The demo's badge numbers are the cards' UIDs in hexadecimal; an empty
// one takes the card away.
bool PanneauSimulateur::presenterCarte(const QString& uid)
{
    CarteVirtuellePcsc* carte = m_lecteur.cartePcsc();
    if (uid.isEmpty()) {
        carte->retirer();
        return true;
    }
    // fromHex skips characters that are not hexadecimal digits; for example, "04A1" gives the two
    // bytes 0x04 0xA1.
    return carte->presenter(QByteArray::fromHex(uid.toLatin1()));
}

void PanneauSimulateur::actualiser()
{
    lireLCD();
    lireArmoire();
    lireRemplissage();
}

void PanneauSimulateur::suivreRemplissage(const Station& station)
{
    // Only a pointer is kept, so the station must outlive the panel.
    m_station = &station;
    lireRemplissage();
}

// Returns the label as last shown, which is "-" until a followed station has been read.
QString PanneauSimulateur::texteRemplissage() const
{
    return m_remplissage->text();
}

QString PanneauSimulateur::texteRemplissage(const Base& base, const QList<int>& armoires)
{
    QStringList lignes;
    for (int numero : armoires) {
        ModeleMachine::Remplissage r;
        QSqlError erreur;
        // The first cabinet that cannot be read replaces the whole text with its error, dropping
        // the lines already built.
        if (!ModeleMachine::lireRemplissage(base, numero, r, erreur))
            return erreur.text();
        // For example, cabinet 2 with 30 of 40 slots loaded gives "Armoire 2 : 30 / 40
        // emplacements chargés (…)", with %4 taken from taux(). An empty cabinet list gives an
        // empty string.
        lignes << QStringLiteral("Armoire %1 : %2 / %3 emplacements chargés (%4 %)").arg(numero).arg(r.charges).arg(r.emplacements).arg(r.taux());
    }
    return lignes.join(QLatin1Char('\n'));
}

// The station's connection is its own: the panel reads on another one.
void PanneauSimulateur::lireRemplissage()
{
    if (!m_station || !m_station->base())
        return;
    // The connection is asked for once. While the answer is null, it is asked for again on each
    // refresh.
    if (!m_base)
        m_base = m_station->base()->nouvelleConnexion();
    // A missing or closed connection leaves the previous text in place.
    if (!m_base || !m_base->estOuverte())
        return;
    // The cabinet list is taken from a ModeleMachine built on each refresh.
    m_remplissage->setText(texteRemplissage(*m_base, ModeleMachine(*m_station).armoires()));
}

void PanneauSimulateur::lireLCD()
{
    // When the record cannot be read, the LCD labels keep their last text.
    if (!m_ecranLCD.lireFichier(m_dossier + FichierLCD))
        return;
    for (int i = 0; i < EcranLCDSimule::Rangees; ++i)
        m_lcd[i]->setText(m_ecranLCD.ligne(i));
}

void PanneauSimulateur::lireArmoire()
{
    const QString etat = m_dossier + FichierEtat;
    // The "-" and NON defaults show as long as the state file lacks these keys.
    const QString machine = FnVeradav::LireIniString(etat, QStringLiteral("Tambour"), QStringLiteral("Machine"), QStringLiteral("-"));
    const QString colonne = FnVeradav::LireIniString(etat, QStringLiteral("Tambour"), QStringLiteral("Colonne"), QStringLiteral("-"));
    // Only the exact value OUI counts as open.
    const bool ouverte = FnVeradav::LireIniString(etat, QStringLiteral("Trappe"), QStringLiteral("Ouverte"), QStringLiteral("NON")) == QLatin1String("OUI");
    m_tambour->setText(QStringLiteral("Tambour : machine %1, colonne %2 devant la trappe").arg(machine, colonne));
    m_trappe->setText(ouverte ? QStringLiteral("Trappe : OUVERTE") : QStringLiteral("Trappe : fermée"));
    m_trappe->setStyleSheet(ouverte ? QStringLiteral("color:#c00; font-weight:bold;") : QString());

    QFile journal(m_dossier + FichierJournal);
    if (!journal.open(QIODevice::ReadOnly))
        return;
    const qint64 taille = journal.size();
    // Only the last 512 bytes are read; for a 2000-byte log, reading starts at 1488. The first
    // line of that window may be cut, but only the last line is shown. A last line longer than 512
    // bytes shows only its tail.
    journal.seek(qMax<qint64>(0, taille - 512));
    const QList<QByteArray> lignes = journal.readAll().trimmed().split('\n');
    // An empty log splits into one empty element, so last() shows an empty text.
    m_dernierAppel->setText(QString::fromLatin1(lignes.last().trimmed()));
}

void PanneauSimulateur::fermerTrappe()
{
    // Writes NON into the automaton's state file, then rereads the labels at once instead of
    // waiting for the next tick.
    FnVeradav::EcrireIniString(m_dossier + FichierEtat, QStringLiteral("Trappe"), QStringLiteral("Ouverte"), QStringLiteral("NON"));
    lireArmoire();
}
