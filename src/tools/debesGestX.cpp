/*
 * The console drives a 64-line card through CarteArcPci: construire builds three columns of
 * buttons and indicators once, ouverture reads the cabinet type, hides absent hatches, initialises
 * the card and starts the 20 ms input poll, and closeEvent stops the poll and releases the card
 * through rendreCarte. Each button handler flips a 0/1 state held in m_lignes, m_etatsTrappes or
 * m_etatToutes, shows the matching indicator while that state is 0 and writes lines through
 * ecrire. The COFP, hatch and all-doors handlers read indicator visibility as shared state, so
 * indicators and written lines must change together.
 */
#include "tools/debesGestX.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lines 10, 11, 12, 13 for no hatch, then hatches 1 to 13.
constexpr std::array<std::array<int, 4>, 14> Adresses { {
    { 1, 1, 1, 1 },
    { 0, 1, 0, 0 },
    { 0, 1, 1, 1 },
    { 1, 0, 1, 1 },
    { 0, 0, 1, 1 },
    { 1, 1, 0, 1 },
    { 0, 1, 0, 1 },
    { 1, 0, 0, 1 },
    { 1, 1, 0, 0 },
    { 0, 0, 1, 0 },
    { 1, 0, 1, 0 },
    { 0, 1, 1, 0 },
    { 1, 1, 1, 0 },
    { 0, 0, 0, 1 },
} };
constexpr int PremiereLigneAdresse = 10;
// Output groups 0 to 4 (lines 0 to 39), eight lines each, all released.
constexpr int GroupeMax = 4;
// All eight bits at 1, so every line of the group is released.
constexpr int GroupeRelache = 255;

constexpr int EntreeSecuritePorte = 16;
constexpr std::array<int, 13> EntreesTrappes { 18, 19, 20, 21, 31, 32, 33, 34, 35, 36, 37, 22, 23 };
constexpr int EntreeFCPO = 38;
constexpr int EntreeImpulsion = 30;
// Weights 1, 2, 4, 8, 16, 32.
constexpr std::array<int, 6> EntreesCodeur { 25, 24, 27, 26, 29, 28 };

const QString TexteOK = QStringLiteral("OK");

constexpr int LargeurCompteur = 70;

} // namespace

debesGestX::debesGestX(Station& station, QWidget* parent)
    : FenetreModale(station.horloge(), parent)
    , m_station(station)
    , m_carte(station)
    , m_lecture(station.horloge().creerMinuterie(this))
{
    setWindowTitle(QStringLiteral("Entrées-Sorties "));
    resize(800, 600);
    // Every hatch starts released (1); the poll timer is configured here but only started by
    // ouverture.
    m_etatsTrappes.fill(1);
    construire();
    m_lecture->setInterval(PeriodeLectureMs);
    connect(m_lecture, &Minuterie::tic, this, &debesGestX::lireEntrees);
}

// Any other type, such as the 5 that ouverture passes as default, gives 7 hatches.
int debesGestX::nombreTrappes(int typeMachine)
{
    switch (typeMachine) {
    case 6:
        return 13;
    case 7:
        return 9;
    case 8:
        return 12;
    default:
        return 7;
    }
}

bool debesGestX::lectureActive() const
{
    return m_lecture->isActive();
}

QPushButton* debesGestX::creerBouton(const QString& nom, const QString& texte)
{
    auto* bouton = new QPushButton(texte, this);
    bouton->setObjectName(nom);
    bouton->setFocusPolicy(Qt::NoFocus);
    // Connected before each caller's own handler, so activite is emitted before the action itself
    // runs.
    connect(bouton, &QPushButton::clicked, this, &debesGestX::activite);
    return bouton;
}

// An indicator: a lamp shown while its line is active; its place is kept
// while hidden so the window does not jump.
QLabel* debesGestX::creerVoyant(const QString& nom)
{
    auto* voyant = new QLabel(this);
    voyant->setObjectName(nom);
    voyant->setFixedSize(18, 18);
    // Red by default; hatch sensors and encoder bits are recoloured green.
    voyant->setStyleSheet(QStringLiteral("background: #e02020; border-radius: 9px;"));
    QSizePolicy politique = voyant->sizePolicy();
    politique.setRetainSizeWhenHidden(true);
    voyant->setSizePolicy(politique);
    voyant->hide();
    return voyant;
}

QPushButton* debesGestX::bouton(const QString& nom) const
{
    return findChild<QPushButton*>(nom);
}

QLabel* debesGestX::indicateur(const QString& nom) const
{
    return findChild<QLabel*>(nom);
}

void debesGestX::ajouterLigneSimple(const QString& nom, const QString& texte, const QString& voyant, int ligne)
{
    m_lignes.append({ creerBouton(nom, texte), creerVoyant(voyant), ligne, 1 });
    const int index = static_cast<int>(m_lignes.size()) - 1;
    // Captures the index, not a reference: later appends can reallocate m_lignes, and the lambda
    // looks the row up at each click.
    connect(m_lignes[index].bouton, &QPushButton::clicked, this, [this, index] { basculer(m_lignes[index]); });
}

void debesGestX::construire()
{
    ajouterLigneSimple(QStringLiteral("cmRAZPC"), QStringLiteral("RAZ PC"), QStringLiteral("PictureMst"), 0);
    ajouterLigneSimple(QStringLiteral("raztpv"), QStringLiteral("RAZ TPV"), QStringLiteral("Pictureraztpv"), 1);
    ajouterLigneSimple(QStringLiteral("arpr"), QStringLiteral("TAMBOUR Arrêt sur pos."), QStringLiteral("PictureArpr"), 2);
    ajouterLigneSimple(QStringLiteral("m1le"), QStringLiteral("Vitesse Lente TAMBOUR"), QStringLiteral("PictureM1le"), 3);
    ajouterLigneSimple(QStringLiteral("m1se"), QStringLiteral("Sens Rotation TAMBOUR"), QStringLiteral("PictureM1ba"), 4);
    ajouterLigneSimple(QStringLiteral("m1ma"), QStringLiteral("Rotation TAMBOUR"), QStringLiteral("PictureM1ab"), 5);
    auto* boutonCOFP = creerBouton(QStringLiteral("CmdCOFP"), QStringLiteral("COFP"));
    auto* voyantCOFP = creerVoyant(QStringLiteral("PictureCOFP"));
    connect(boutonCOFP, &QPushButton::clicked, this, &debesGestX::cofp);

    auto* sorties = new QGroupBox(QStringLiteral("Sorties"), this);
    auto* grilleSorties = new QGridLayout(sorties);
    for (int i = 0; i < m_lignes.size(); ++i) {
        grilleSorties->addWidget(m_lignes[i].bouton, i, 0);
        grilleSorties->addWidget(m_lignes[i].voyant, i, 1);
    }
    grilleSorties->addWidget(boutonCOFP, static_cast<int>(m_lignes.size()), 0);
    grilleSorties->addWidget(voyantCOFP, static_cast<int>(m_lignes.size()), 1);
    auto* toutOuvrir = creerBouton(QStringLiteral("CmdAllDoor"), QStringLiteral("Tout Ouvert"));
    auto* toutFermer = creerBouton(QStringLiteral("Command2"), QStringLiteral("Tout Fermé"));
    connect(toutOuvrir, &QPushButton::clicked, this, &debesGestX::toutOuvert);
    connect(toutFermer, &QPushButton::clicked, this, &debesGestX::toutFerme);
    const int suite = static_cast<int>(m_lignes.size()) + 1;
    grilleSorties->addWidget(toutOuvrir, suite, 0);
    // The all-doors indicator spans both the open and the close rows.
    grilleSorties->addWidget(creerVoyant(QStringLiteral("PictureAllDoor")), suite, 1, 2, 1);
    grilleSorties->addWidget(toutFermer, suite + 1, 0);

    auto* trappes = new QGroupBox(QStringLiteral("Trappes"), this);
    auto* grilleTrappes = new QGridLayout(trappes);
    grilleTrappes->setVerticalSpacing(1);
    // All 13 hatches are built once; ouverture hides the buttons beyond the cabinet's count.
    for (int n = 1; n <= TrappesMax; ++n) {
        auto* ouvrir = creerBouton(QStringLiteral("CmDP%1").arg(n), QStringLiteral("Trappe %1 Ouvrir").arg(n));
        auto* fermer = creerBouton(QStringLiteral("Command1_%1").arg(n), QStringLiteral("%1 Fermer").arg(n));
        connect(ouvrir, &QPushButton::clicked, this, [this, n] { ouvrirTrappe(n); });
        connect(fermer, &QPushButton::clicked, this, [this, n] { fermerTrappe(n); });
        m_ouvrir.append(ouvrir);
        m_fermer.append(fermer);
        m_voyantsTrappe.append(creerVoyant(QStringLiteral("PictureTrappe%1").arg(n)));
        m_capteursTrappe.append(creerVoyant(QStringLiteral("Picturefcpo%1").arg(n)));
        m_capteursTrappe.last()->setStyleSheet(QStringLiteral("background: #20a020; border-radius: 9px;"));
        grilleTrappes->addWidget(ouvrir, n - 1, 0);
        grilleTrappes->addWidget(fermer, n - 1, 1);
        grilleTrappes->addWidget(m_voyantsTrappe.last(), n - 1, 2);
        grilleTrappes->addWidget(m_capteursTrappe.last(), n - 1, 3);
    }

    auto* entrees = new QGroupBox(QStringLiteral("Entrées"), this);
    auto* grilleEntrees = new QGridLayout(entrees);
    grilleEntrees->addWidget(new QLabel(QStringLiteral("Sécurité porte"), this), 0, 0);
    grilleEntrees->addWidget(creerVoyant(QStringLiteral("PictureSecuPorte")), 0, 1);
    grilleEntrees->addWidget(new QLabel(QStringLiteral("FCPO"), this), 1, 0);
    grilleEntrees->addWidget(creerVoyant(QStringLiteral("PictureFCPO")), 1, 1);
    grilleEntrees->addWidget(new QLabel(QStringLiteral("Impulsion colonne"), this), 2, 0);
    grilleEntrees->addWidget(creerVoyant(QStringLiteral("Picturecp1")), 2, 1);
    m_texteCompteur = new QLineEdit(QStringLiteral("0"), this);
    m_texteCompteur->setReadOnly(true);
    // Counts of a few digits: narrow fields keep the console within 800 pixels.
    m_texteCompteur->setMaximumWidth(LargeurCompteur);
    grilleEntrees->addWidget(m_texteCompteur, 2, 2);
    auto* raz = creerBouton(QStringLiteral("razcpt"), QStringLiteral("RAZ"));
    auto* synchro = creerBouton(QStringLiteral("CmdSynchro"), QStringLiteral("Synchro"));
    // RAZ only clears the displayed pulse count; nothing is written to the card.
    connect(raz, &QPushButton::clicked, this, [this] {
        m_compteur = 0;
        afficherCompteur();
    });
    connect(synchro, &QPushButton::clicked, this, [this] {
        // Synchro copies the last polled encoder value into the pulse count.
        m_compteur = m_codeur;
        afficherCompteur();
    });
    grilleEntrees->addWidget(raz, 3, 1, 1, 2);
    grilleEntrees->addWidget(synchro, 4, 1, 1, 2);
    auto* bits = new QHBoxLayout;
    bits->setSpacing(2);
    for (int i = 0; i < static_cast<int>(EntreesCodeur.size()); ++i) {
        m_bitsCodeur.append(creerVoyant(QStringLiteral("Picturecpt%1").arg(i + 1)));
        m_bitsCodeur.last()->setStyleSheet(QStringLiteral("background: #20a020; border-radius: 9px;"));
        bits->addWidget(m_bitsCodeur.last());
    }
    grilleEntrees->addWidget(new QLabel(QStringLiteral("Codeur"), this), 5, 0);
    grilleEntrees->addLayout(bits, 5, 1);
    m_texteCodeur = new QLineEdit(QStringLiteral("0"), this);
    m_texteCodeur->setReadOnly(true);
    m_texteCodeur->setMaximumWidth(LargeurCompteur);
    grilleEntrees->addWidget(m_texteCodeur, 5, 2);
    m_statut = new QLineEdit(this);
    m_statut->setReadOnly(true);
    grilleEntrees->addWidget(new QLabel(QStringLiteral("Carte"), this), 6, 0);
    grilleEntrees->addWidget(m_statut, 6, 1, 1, 2);
    auto* fermeture = creerBouton(QStringLiteral("closePcib"), QStringLiteral("Fermeture"));
    connect(fermeture, &QPushButton::clicked, this, &QWidget::close);
    grilleEntrees->addWidget(fermeture, 7, 0, 1, 3);
    grilleEntrees->setRowStretch(8, 1);

    // Three columns side by side on an 800-pixel screen: thin outer margins.
    auto* disposition = new QHBoxLayout(this);
    disposition->setContentsMargins(6, 6, 6, 6);
    disposition->addWidget(sorties);
    disposition->addWidget(trappes);
    disposition->addWidget(entrees);
}

void debesGestX::ouverture()
{
    const int type = FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Type"), QStringLiteral("Machine1"), 5,
        &m_station.journal());
    m_trappes = nombreTrappes(type);
    for (int n = 1; n <= TrappesMax; ++n) {
        const bool presente = n <= m_trappes;
        CmDP(n)->setVisible(presente);
        Command1(n)->setVisible(presente);
    }
    // States go back to released at each opening, but no line is written here: initialiserCarte
    // releases every output group itself.
    m_etatsTrappes.fill(1);
    for (LigneSimple& ligne : m_lignes)
        ligne.etat = 1;
    m_etatToutes = 1;
    m_carteInitialisee = initialiserCarte();
    m_compteur = 0;
    afficherCompteur();
    // -1 matches neither 0 nor 1, so the first poll only records the pulse line and counts
    // nothing.
    m_impulsionPrecedente = -1;
    // Without a working card the inputs are never polled and the indicators keep their state.
    if (m_carteInitialisee)
        m_lecture->start();
}

void debesGestX::closeEvent(QCloseEvent* evenement)
{
    // Stopped first so no poll reads the card after it is released.
    m_lecture->stop();
    rendreCarte();
    FenetreModale::closeEvent(evenement);
}

// However the console closes (its button, the maintenance screen's
// inactivity, the station stopping), nothing it drove stays driven, so an
// unattended cabinet never keeps its drum turning: every output goes back
// to released, as the opening left them, a group at a time so that the
// hatch address never passes through another hatch's code (COFP, in the
// first group, is off before the address changes), and the outputs this
// console switched on are switched off again.
void debesGestX::rendreCarte()
{
    if (m_lignesEcrites || m_sortiesActivees) {
        for (int groupe = 0; groupe <= GroupeMax; ++groupe)
            m_carte.PciIB40_DigGroupWrite(Carte, groupe, GroupeRelache);
    }
    if (m_sortiesActivees)
        m_carte.PciIB40_OutputsEnable(Carte, 0);
    // Cleared so a second close writes nothing.
    m_lignesEcrites = false;
    m_sortiesActivees = false;
}

// All outputs released, then driven. The status box shows "OK" after each
// step, or the code of the first that fails.
bool debesGestX::initialiserCarte()
{
    // Each step overwrites the status box, so it ends on the last step that ran.
    auto etape = [this](int32_t resultat) {
        // OK on success, otherwise the returned code as a number.
        m_statut->setText(resultat == CarteArcPci::Succes ? TexteOK : QString::number(resultat));
        return resultat == CarteArcPci::Succes;
    };
    if (!etape(m_carte.PciIB40_Init(Carte)))
        return false;
    for (int groupe = 0; groupe <= GroupeMax; ++groupe) {
        if (!etape(m_carte.PciIB40_DigGroupWrite(Carte, groupe, GroupeRelache)))
            return false;
    }
    // If enabling fails, m_sortiesActivees stays false and rendreCarte does not switch the outputs
    // off.
    m_sortiesActivees = etape(m_carte.PciIB40_OutputsEnable(Carte, 1));
    return m_sortiesActivees;
}

// A handler that was waiting when the console closed writes nothing more:
// the outputs stay as the closing left them.
void debesGestX::ecrire(int ligne, int valeur)
{
    if (!isVisible())
        return;
    // Set before the write, so rendreCarte releases the groups even when this write failed.
    m_lignesEcrites = true;
    m_dernierStatut = m_carte.PciIB40_DigBitWrite(Carte, ligne, valeur);
}

void debesGestX::attendre(int ms)
{
    horloge().attendreMs(ms);
}

void debesGestX::basculer(LigneSimple& ligne)
{
    // 1 is released and 0 active; the indicator shows while the written value is 0.
    ligne.etat = ligne.etat ? 0 : 1;
    ligne.voyant->setVisible(ligne.etat == 0);
    ecrire(ligne.ligne, ligne.etat);
    // While the drum rotation line (5) is active, the direction button is disabled, so the
    // direction cannot be switched mid-rotation.
    if (ligne.ligne == 5)
        bouton(QStringLiteral("m1se"))->setEnabled(ligne.etat != 0);
}

bool debesGestX::trappeActive() const
{
    for (int n = 1; n <= m_trappes; ++n) {
        // Only the cabinet's hatches count; isHidden reads the indicator's own hide flag, whatever
        // the window's visibility.
        if (!indicateurTrappe(n)->isHidden())
            return true;
    }
    return false;
}

// COFP is refused while a hatch is active: the button is only disabled.
void debesGestX::cofp()
{
    QPushButton* boutonCOFP = bouton(QStringLiteral("CmdCOFP"));
    if (trappeActive()) {
        boutonCOFP->setEnabled(false);
        return;
    }
    QLabel* voyant = indicateur(QStringLiteral("PictureCOFP"));
    // A shown indicator means COFP is active, so the write releases it (1); a hidden one means it
    // activates it (0).
    const int etat = !voyant->isHidden() ? 1 : 0;
    voyant->setVisible(etat == 0);
    ecrire(LigneCOFP, etat);
}

void debesGestX::relacher(int n)
{
    // Only state and indicator change here; the address lines are written by ecrireAdresse.
    m_etatsTrappes[static_cast<size_t>(n - 1)] = 1;
    indicateurTrappe(n)->hide();
}

void debesGestX::relacherAutres(int n)
{
    // All 13 hatches, not only the cabinet's, so no state of a hidden hatch stays active.
    for (int k = 1; k <= TrappesMax; ++k) {
        if (k != n)
            relacher(k);
    }
}

void debesGestX::ecrireAdresse(int n)
{
    const int index = m_etatsTrappes[static_cast<size_t>(n - 1)] == 0 ? n : 0;
    for (int i = 0; i < 4; ++i)
        ecrire(PremiereLigneAdresse + i, Adresses[static_cast<size_t>(index)][static_cast<size_t>(i)]);
}

void debesGestX::ouvrirTrappe(int n)
{
    QLabel* voyantCOFP = indicateur(QStringLiteral("PictureCOFP"));
    QPushButton* boutonCOFP = bouton(QStringLiteral("CmdCOFP"));
    // Other hatches are released in state only; the address written at the end replaces theirs.
    relacherAutres(n);
    // Pressing open on a hatch already active with COFP off drops its address to row 0 for 400 ms;
    // the toggle below, starting from the released state, then selects it again with COFP on.
    if (!indicateurTrappe(n)->isHidden() && voyantCOFP->isHidden()) {
        relacher(n);
        ecrireAdresse(n);
        attendre(400);
    }
    int& etat = m_etatsTrappes[static_cast<size_t>(n - 1)];
    etat = etat ? 0 : 1;
    indicateurTrappe(n)->setVisible(etat == 0);
    voyantCOFP->setVisible(etat == 0);
    // COFP is written before the address: opening activates COFP then selects the hatch, and
    // releasing turns COFP off before the address goes back to row 0.
    ecrire(LigneCOFP, etat);
    boutonCOFP->setEnabled(etat != 0);
    ecrireAdresse(n);
}

void debesGestX::fermerTrappe(int n)
{
    QLabel* voyantCOFP = indicateur(QStringLiteral("PictureCOFP"));
    QPushButton* boutonCOFP = bouton(QStringLiteral("CmdCOFP"));
    relacherAutres(n);
    // With COFP on, the address drops to row 0, COFP is released 300 ms later, and after 100 ms
    // the toggle below reselects the hatch, now with COFP off.
    if (!voyantCOFP->isHidden()) {
        relacher(n);
        ecrireAdresse(n);
        voyantCOFP->hide();
        attendre(300);
        ecrire(LigneCOFP, 1);
        attendre(100);
    }
    voyantCOFP->hide();
    int& etat = m_etatsTrappes[static_cast<size_t>(n - 1)];
    etat = etat ? 0 : 1;
    indicateurTrappe(n)->setVisible(etat == 0);
    // COFP stays disabled while a hatch is selected.
    boutonCOFP->setEnabled(etat != 0);
    ecrireAdresse(n);
}

void debesGestX::toutOuvert()
{
    QLabel* voyant = indicateur(QStringLiteral("PictureAllDoor"));
    QLabel* voyantCOFP = indicateur(QStringLiteral("PictureCOFP"));
    if (!voyant->isHidden() && voyantCOFP->isHidden()) {
        m_etatToutes = 1;
        voyant->hide();
        ecrire(LigneToutes, 1);
        attendre(300);
    }
    m_etatToutes = m_etatToutes ? 0 : 1;
    voyant->setVisible(m_etatToutes == 0);
    voyantCOFP->setVisible(m_etatToutes == 0);
    // As for a hatch, COFP is written before the all-doors line.
    ecrire(LigneCOFP, m_etatToutes);
    bouton(QStringLiteral("CmdCOFP"))->setEnabled(m_etatToutes != 0);
    ecrire(LigneToutes, m_etatToutes);
}

void debesGestX::toutFerme()
{
    QLabel* voyant = indicateur(QStringLiteral("PictureAllDoor"));
    QLabel* voyantCOFP = indicateur(QStringLiteral("PictureCOFP"));
    if (!voyantCOFP->isHidden()) {
        m_etatToutes = 1;
        voyant->hide();
        ecrire(LigneToutes, 1);
        voyantCOFP->hide();
        attendre(300);
        ecrire(LigneCOFP, 1);
        attendre(100);
    }
    voyantCOFP->hide();
    m_etatToutes = m_etatToutes ? 0 : 1;
    voyant->setVisible(m_etatToutes == 0);
    bouton(QStringLiteral("CmdCOFP"))->setEnabled(m_etatToutes != 0);
    ecrire(LigneToutes, m_etatToutes);
}

void debesGestX::lireEntrees()
{
    auto active = [this](int ligne) {
        // Starts at 1, so a read that does not set it counts the line as inactive.
        int32_t valeur = 1;
        m_carte.PciIB40_DigBitRead(Carte, ligne, valeur);
        return valeur;
    };
    indicateur(QStringLiteral("PictureSecuPorte"))->setVisible(active(EntreeSecuritePorte) == 0);
    for (int n = 1; n <= TrappesMax; ++n)
        capteurTrappe(n)->setVisible(n <= m_trappes && active(EntreesTrappes[static_cast<size_t>(n - 1)]) == 0);
    indicateur(QStringLiteral("PictureFCPO"))->setVisible(active(EntreeFCPO) == 0);

    const int impulsion = active(EntreeImpulsion);
    indicateur(QStringLiteral("Picturecp1"))->setVisible(impulsion == 0);
    // Counts when the pulse line goes from 0 back to 1; 36 plus one gives 37, which wraps to 1, so
    // after RAZ the count runs 0, then 1 to 36 repeatedly.
    if (impulsion == 1 && m_impulsionPrecedente == 0) {
        if (++m_compteur > ImpulsionsParTour)
            m_compteur = 1;
        afficherCompteur();
    }
    m_impulsionPrecedente = impulsion;

    int codeur = 0;
    for (int i = 0; i < static_cast<int>(EntreesCodeur.size()); ++i) {
        const int bit = active(EntreesCodeur[static_cast<size_t>(i)]);
        m_bitsCodeur[i]->setVisible(bit == 0);
        if (bit == 1)
            codeur += 1 << i;
    }
    m_codeur = codeur;
    m_texteCodeur->setText(QString::number(codeur));
}

void debesGestX::afficherCompteur()
{
    m_texteCompteur->setText(QString::number(m_compteur));
}
