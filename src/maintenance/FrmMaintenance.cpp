/*
 * Maintenance window of a touch station. construire lays out the main view and two hidden
 * overlays, the column and floor panel and the refill question, that cover the whole window.
 * ouverture takes the parent window's geometry, reads the cabinets and opens a connection of its
 * own, and activer resets the view. Floor changes are only marks held in each floor button's tag
 * property until valider hands them to ValidationColonne; Tout Remplir goes through Rechargement
 * after the question. Every tap restarts the inactivity timer, whose expiry closes open tools and
 * the window.
 */
#include "maintenance/FrmMaintenance.h"

#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "data/Base.h"
#include "maintenance/Rechargement.h"
#include "maintenance/ValidationColonne.h"
#include "tools/FenNumPanne.h"
#include "tools/ProgessBarre.h"
#include "tools/debesGestX.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString ContexteTaux = QStringLiteral("frmMaintenance TauxRempli");
const QString ContexteRechargement = QStringLiteral("Rechargement");
// Dynamic property of each floor button: TagVide when marked empty, otherwise the floor number as
// text.
const char* const ProprieteTag = "tag";

// Starting size only: ouverture gives the window its parent window's geometry.
constexpr int LargeurConception = 800;
constexpr int HauteurConception = 600;
// Columns per grid row in the panel: column 13 lands on row 1, position 0.
constexpr int ColonnesParLigne = 12;

// Child selectors only: the tool windows opened over this one are its
// children and keep their own look. The station window's dark theme colours
// every label below it: the gauge's figures and the tools' labels get
// their own colours back.
const char* const Style = R"(
FrmMaintenance, QFrame#Frame1, QFrame#Confirmation { background: #eef1f5; }
ProgessBarre > QLabel { color: #ff0000; }
debesGestX QLabel, FenNumPanne QLabel { color: #000000; }
#FrmMaintenance > QLabel, #Frame1 > QLabel, #ChoixArmoires > QLabel { color: #1c2733; font-size: 18px; }
#Confirmation > QLabel { color: #1c2733; font-size: 18px; }
QLabel#Question { font-size: 28px; font-weight: bold; }
QLabel#Titre { font-size: 28px; font-weight: bold; }
QLabel#Label3, QLabel#MessagePanneau { font-size: 22px; font-weight: bold; color: #12501f; }
QLabel#Label3[erreur="true"], QLabel#MessagePanneau[erreur="true"] { color: #b01010; }
QLabel#LabelMenuExpert { font-size: 13px; color: #8a95a3; }
#FrmMaintenance > QPushButton, #Frame1 > QPushButton, #Confirmation > QPushButton { font-size: 20px; min-height: 56px; padding: 4px 18px;
              border-radius: 8px; background: #2c4a6b; color: white; }
QPushButton#Armoire { font-size: 18px; min-height: 48px; min-width: 110px; padding: 0px 8px; border-radius: 6px; }
QPushButton#Colonne { font-size: 18px; min-height: 44px; min-width: 44px; padding: 0px; border-radius: 4px; }
QPushButton#Etage { font-size: 16px; min-height: 64px; min-width: 48px; padding: 0px; border-radius: 4px; }
)";

// A result line: green when done, red on a failure.
void annoncer(QLabel* ligne, const QString& texte, bool erreur)
{
    // The style sheet picks the colour from the erreur property, and a changed property is only
    // seen after the style is unpolished and polished again.
    ligne->setProperty("erreur", erreur);
    ligne->style()->unpolish(ligne);
    ligne->style()->polish(ligne);
    ligne->setText(texte);
}

// Buttons side by side, none taking the keyboard focus (a touch screen).
QHBoxLayout* rangee(std::initializer_list<QPushButton*> boutons, int espacement)
{
    auto* disposition = new QHBoxLayout;
    disposition->setSpacing(espacement);
    for (QPushButton* bouton : boutons) {
        bouton->setFocusPolicy(Qt::NoFocus);
        disposition->addWidget(bouton);
    }
    return disposition;
}

// Per button: its colour and a text colour that stays readable on it.
void colorer(QPushButton* bouton, const QColor& fond)
{
    // Example: CouleurEtageCharge (192, 64, 0) has lightness (192 + 0) / 2 = 96, under 110, so its
    // text is white; CouleurColonne (128, 128, 255) gives 191 and dark text.
    const QString texte = fond.lightness() < 110 ? QStringLiteral("white") : QStringLiteral("#1c2733");
    bouton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #5a6878; }")
                              .arg(fond.name(), texte));
}

} // namespace

const QColor FrmMaintenance::CouleurColonne(128, 128, 255);
const QColor FrmMaintenance::CouleurColonneChoisie(128, 255, 128);
const QColor FrmMaintenance::CouleurEtageVide(255, 224, 192);
const QColor FrmMaintenance::CouleurEtageCharge(192, 64, 0);

FrmMaintenance::FrmMaintenance(Station& station, QWidget* parent)
    : FenetreModale(station.horloge(), parent)
    , m_station(station)
    , m_inactivite(station.horloge().creerMinuterie(this))
{
    setObjectName(QStringLiteral("FrmMaintenance"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(Style));
    setWindowTitle(QStringLiteral("Maintenance"));
    resize(LargeurConception, HauteurConception);
    construire();
    // The inactivity timer comes from the station clock; it is first started by ouverture and then
    // restarted by each tap.
    m_inactivite->setInterval(InactiviteMs);
    connect(m_inactivite, &Minuterie::tic, this, &FrmMaintenance::inactivite);
}

FrmMaintenance::~FrmMaintenance() = default;

void FrmMaintenance::construire()
{
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(40, 24, 40, 24);
    colonne->setSpacing(14);
    auto* titre = new QLabel(QStringLiteral("Maintenance"), this);
    titre->setObjectName(QStringLiteral("Titre"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);

    m_toutRemplir = new QPushButton(QStringLiteral("Tout Remplir"), this);
    m_vider = new QPushButton(QStringLiteral("Vider"), this);
    colonne->addLayout(rangee({ m_toutRemplir, m_vider }, 24));

    m_choixArmoires = new QWidget(this);
    m_choixArmoires->setObjectName(QStringLiteral("ChoixArmoires"));
    auto* choix = new QHBoxLayout(m_choixArmoires);
    choix->setContentsMargins(0, 0, 0, 0);
    choix->setSpacing(10);
    choix->addWidget(new QLabel(QStringLiteral("Armoire :"), m_choixArmoires));
    choix->addStretch(1);
    colonne->addWidget(m_choixArmoires);

    m_titreTaux = new QLabel(QStringLiteral("Taux de remplissage"), this);
    m_titreTaux->setObjectName(QStringLiteral("Label4"));
    colonne->addWidget(m_titreTaux);
    m_taux = new ProgessBarre(this);
    m_taux->setObjectName(QStringLiteral("TauxRempli"));
    m_taux->setFixedHeight(44);
    m_taux->setFontSize(16);
    m_taux->setFontBold(true);
    // Light enough for the gauge's red figures to stay readable on the bar.
    m_taux->setFillCouleur(QColor(150, 200, 250));
    colonne->addWidget(m_taux);

    m_message = new QLabel(QStringLiteral("Message"), this);
    m_message->setObjectName(QStringLiteral("Label3"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMinimumHeight(36);
    colonne->addWidget(m_message);

    m_controleMoteurs = new QPushButton(QStringLiteral("contrôle des moteurs"), this);
    m_listePannes = new QPushButton(QStringLiteral("Liste des pannes"), this);
    auto* outils = new QHBoxLayout;
    outils->setSpacing(24);
    for (QPushButton* bouton : { m_controleMoteurs, m_listePannes }) {
        QSizePolicy politique = bouton->sizePolicy();
        // The expert buttons keep their place while hidden, so revealing them does not shift the
        // layout.
        politique.setRetainSizeWhenHidden(true);
        bouton->setSizePolicy(politique);
        outils->addWidget(bouton);
    }
    colonne->addLayout(outils);
    colonne->addStretch(1);

    m_expert = new QLabel(QStringLiteral("Menu expert"), this);
    m_expert->setObjectName(QStringLiteral("LabelMenuExpert"));
    // The label is not a button: its release is caught in eventFilter.
    m_expert->installEventFilter(this);
    m_quitter = new QPushButton(QStringLiteral("Quitter"), this);
    auto* bas = new QHBoxLayout;
    bas->addWidget(m_expert, 0, Qt::AlignBottom);
    bas->addStretch(1);
    bas->addWidget(m_quitter);
    colonne->addLayout(bas);

    for (QPushButton* bouton : { m_toutRemplir, m_vider, m_quitter, m_controleMoteurs, m_listePannes })
        bouton->setFocusPolicy(Qt::NoFocus);
    connect(m_toutRemplir, &QPushButton::clicked, this, &FrmMaintenance::demanderRemplissage);
    connect(m_vider, &QPushButton::clicked, this, &FrmMaintenance::ouvrirPanneau);
    connect(m_quitter, &QPushButton::clicked, this, &FrmMaintenance::close);
    connect(m_controleMoteurs, &QPushButton::clicked, this, &FrmMaintenance::ouvrirConsole);
    connect(m_listePannes, &QPushButton::clicked, this, &FrmMaintenance::ouvrirManuel);

    // Both overlays are children of the window over the main view; resizeEvent and each opening
    // set them to the full rect.
    m_panneau = construirePanneau();
    m_panneau->hide();
    m_confirmation = construireConfirmation();
    m_confirmation->hide();
}

// The question before a refill of every cabinet, over the whole window:
// one mis-tap must not load every slot.
QFrame* FrmMaintenance::construireConfirmation()
{
    auto* cadre = new QFrame(this);
    cadre->setObjectName(QStringLiteral("Confirmation"));
    auto* colonne = new QVBoxLayout(cadre);
    colonne->setContentsMargins(60, 40, 60, 40);
    colonne->addStretch(1);
    auto* question = new QLabel(QStringLiteral("Remplir toutes les armoires ?"), cadre);
    question->setObjectName(QStringLiteral("Question"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    colonne->addWidget(question);
    auto* detail = new QLabel(QStringLiteral("Chaque emplacement vide reçoit l'article prévu au planogramme."), cadre);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    colonne->addWidget(detail);
    colonne->addSpacing(30);
    m_confirmer = new QPushButton(QStringLiteral("OK"), cadre);
    m_annulerRemplissage = new QPushButton(QStringLiteral("Annuler"), cadre);
    colonne->addLayout(rangee({ m_confirmer, m_annulerRemplissage }, 40));
    colonne->addStretch(2);
    connect(m_confirmer, &QPushButton::clicked, this, &FrmMaintenance::toutRemplir);
    connect(m_annulerRemplissage, &QPushButton::clicked, this, &FrmMaintenance::annulerRemplissage);
    return cadre;
}

// One button per cabinet of the station, shown only when it has several.
void FrmMaintenance::construireChoixArmoires()
{
    // Rebuilt on each load: the old buttons are deleted, and the new ones go just before the
    // trailing stretch, after the Armoire label.
    qDeleteAll(m_boutonsArmoires);
    m_boutonsArmoires.clear();
    auto* rangee = static_cast<QHBoxLayout*>(m_choixArmoires->layout());
    for (int numero : std::as_const(m_armoires)) {
        auto* bouton = new QPushButton(QStringLiteral("Armoire %1").arg(numero), m_choixArmoires);
        bouton->setObjectName(QStringLiteral("Armoire"));
        bouton->setFocusPolicy(Qt::NoFocus);
        // Each button captures its cabinet number, so the slot needs no lookup.
        connect(bouton, &QPushButton::clicked, this, [this, numero] { choisirArmoire(numero); });
        // count() - 1 is the stretch, so the buttons keep the order of m_armoires between the
        // label and the stretch.
        rangee->insertWidget(rangee->count() - 1, bouton);
        m_boutonsArmoires.append(bouton);
    }
    m_choixArmoires->setVisible(m_armoires.size() > 1);
}

QPushButton* FrmMaintenance::boutonArmoire(int numero) const
{
    const qsizetype index = m_armoires.indexOf(numero);
    // No button for an unknown number or for a single cabinet, whose chooser is hidden; the index
    // is valid because m_boutonsArmoires is built in m_armoires order.
    if (index < 0 || m_armoires.size() < 2)
        return nullptr;
    return m_boutonsArmoires.at(index);
}

// A numbered column or floor button; its place is kept while hidden so the
// panel does not move when a cabinet has fewer of them.
QPushButton* FrmMaintenance::boutonPanneau(QWidget* panneau, const QString& nom, int numero)
{
    auto* bouton = new QPushButton(QString::number(numero), panneau);
    bouton->setObjectName(nom);
    bouton->setFocusPolicy(Qt::NoFocus);
    QSizePolicy politique = bouton->sizePolicy();
    politique.setRetainSizeWhenHidden(true);
    bouton->setSizePolicy(politique);
    return bouton;
}

QFrame* FrmMaintenance::construirePanneau()
{
    auto* panneau = new QFrame(this);
    panneau->setObjectName(QStringLiteral("Frame1"));
    auto* colonne = new QVBoxLayout(panneau);
    colonne->setContentsMargins(24, 16, 24, 16);
    colonne->setSpacing(10);

    m_titreColonnes = new QLabel(QStringLiteral("Selection de la colonne"), panneau);
    m_titreColonnes->setObjectName(QStringLiteral("Label1"));
    colonne->addWidget(m_titreColonnes);
    auto* grille = new QGridLayout;
    grille->setSpacing(6);
    // All ColonnesMax buttons exist from the start; reinitialiserColonnes hides those past the
    // current cabinet's count.
    for (int c = 1; c <= ColonnesMax; ++c) {
        auto* bouton = boutonPanneau(panneau, QStringLiteral("Colonne"), c);
        connect(bouton, &QPushButton::clicked, this, [this, c] { choisirColonne(c); });
        grille->addWidget(bouton, (c - 1) / ColonnesParLigne, (c - 1) % ColonnesParLigne);
        m_colonnes.append(bouton);
    }
    colonne->addLayout(grille);

    auto* titreEtages = new QLabel(QStringLiteral("Selection des étages"), panneau);
    titreEtages->setObjectName(QStringLiteral("Label2"));
    colonne->addWidget(titreEtages);
    auto* etages = new QHBoxLayout;
    etages->setSpacing(6);
    for (int f = 1; f <= EtagesMax; ++f) {
        auto* bouton = boutonPanneau(panneau, QStringLiteral("Etage"), f);
        // Initial tag: the floor number, that is, not marked empty.
        bouton->setProperty(ProprieteTag, QString::number(f));
        connect(bouton, &QPushButton::clicked, this, [this, f] { basculerEtage(f); });
        etages->addWidget(bouton);
        m_etages.append(bouton);
    }
    colonne->addLayout(etages);

    m_messagePanneau = new QLabel(panneau);
    m_messagePanneau->setObjectName(QStringLiteral("MessagePanneau"));
    m_messagePanneau->setAlignment(Qt::AlignCenter);
    m_messagePanneau->setMinimumHeight(36);
    colonne->addWidget(m_messagePanneau);
    colonne->addStretch(1);

    m_valider = new QPushButton(QStringLiteral("Valider"), panneau);
    m_quitterPanneau = new QPushButton(QStringLiteral("Quitter"), panneau);
    colonne->addLayout(rangee({ m_valider, m_quitterPanneau }, 24));
    connect(m_valider, &QPushButton::clicked, this, &FrmMaintenance::valider);
    connect(m_quitterPanneau, &QPushButton::clicked, this, &FrmMaintenance::fermerPanneau);
    return panneau;
}

QString FrmMaintenance::tag(int etage) const
{
    // The mark of a floor: TagVide when it is marked empty, its number otherwise.
    return Command4(etage)->property(ProprieteTag).toString();
}

debesGestX* FrmMaintenance::console() const
{
    return m_console;
}

FenNumPanne* FrmMaintenance::manuel() const
{
    return m_manuel;
}

void FrmMaintenance::resizeEvent(QResizeEvent* evenement)
{
    FenetreModale::resizeEvent(evenement);
    // The overlays follow every resize so they keep covering the whole window.
    m_panneau->setGeometry(rect());
    m_confirmation->setGeometry(rect());
}

bool FrmMaintenance::eventFilter(QObject* objet, QEvent* evenement)
{
    // Consumed so the release goes no further; every other event keeps the base class handling.
    if (objet == m_expert && evenement->type() == QEvent::MouseButtonRelease) {
        afficherExpert();
        return true;
    }
    return FenetreModale::eventFilter(objet, evenement);
}

void FrmMaintenance::ouverture()
{
    // Covers the station's top-level window; without a parent the design size stays.
    if (parentWidget())
        setGeometry(parentWidget()->window()->geometry());
    charger();
    activer();
    m_inactivite->start();
}

// The station's cabinets, its own first; without database (or without a
// Machines row) a cabinet has no floors and no columns.
void FrmMaintenance::charger()
{
    // m_armoires lists the station's cabinets with its own first; the cabinet shown at opening is
    // the one of numeroStation.
    const ModeleMachine modele(m_station);
    m_armoires = modele.armoires();
    construireChoixArmoires();
    m_base.reset();
    // A connection of its own from the station's base. If it cannot open, the error is logged and
    // m_base stays null, so reads are skipped and every action reports an error.
    if (Base* principale = m_station.base())
        m_base = principale->nouvelleConnexion();
    if (!m_base || !m_base->estOuverte()) {
        const QSqlError erreur = m_base ? m_base->erreurOuverture() : QSqlError();
        m_station.journal().EnregistrerErreur(QLatin1String(ContexteChargement), Base::numeroErreur(erreur),
            erreur.isValid() ? erreur.text() : QStringLiteral("Base de données non ouverte"));
        m_base.reset();
    }
    lireArmoire(modele.numeroStation());
}

void FrmMaintenance::lireArmoire(int numero)
{
    // Reset first, so a failed read leaves the cabinet with no columns and no floors rather than
    // the previous cabinet's.
    m_armoire = {};
    m_armoire.numero = numero;
    // With a single cabinet boutonArmoire returns null, so no button gets the chosen colour; the
    // chooser is hidden then anyway.
    for (QPushButton* bouton : std::as_const(m_boutonsArmoires))
        colorer(bouton, bouton == boutonArmoire(numero) ? CouleurColonneChoisie : CouleurColonne);
    m_titreTaux->setText(m_armoires.size() > 1 ? QStringLiteral("Taux de remplissage de l'armoire %1").arg(numero)
                                               : QStringLiteral("Taux de remplissage"));
    m_titreColonnes->setText(m_armoires.size() > 1 ? QStringLiteral("Armoire %1 : selection de la colonne").arg(numero)
                                                   : QStringLiteral("Selection de la colonne"));
    if (!m_base)
        return;
    QSqlError erreur;
    ModeleMachine::Armoire lue;
    if (!ModeleMachine::lireArmoire(*m_base, numero, lue, erreur)) {
        m_station.journal().EnregistrerErreur(QLatin1String(ContexteChargement), Base::numeroErreur(erreur), erreur.text());
        return;
    }
    m_armoire = lue;
}

// Another cabinet for "Vider" and the gauge; "Tout Remplir" always fills them all.
void FrmMaintenance::choisirArmoire(int numero)
{
    // Restarted on each tap here, as in every handler, so only a full InactiviteMs without taps
    // closes the window.
    redemarrerInactivite();
    m_message->clear();
    lireArmoire(numero);
    // Also drops any column selection and floor marks of the previous cabinet.
    reinitialiserColonnes();
    rafraichirTaux();
}

void FrmMaintenance::activer()
{
    // Each opening hides the expert tools again, so the Menu expert label must be tapped each
    // time.
    m_controleMoteurs->hide();
    m_listePannes->hide();
    m_panneau->setGeometry(rect());
    m_panneau->hide();
    m_confirmation->setGeometry(rect());
    m_confirmation->hide();
    m_message->clear();
    reinitialiserColonnes();
    rafraichirTaux();
}

void FrmMaintenance::rafraichirTaux()
{
    ModeleMachine::Remplissage remplissage;
    QSqlError erreur;
    // A failed read is logged, and the gauge then shows the rate of a default-constructed
    // Remplissage.
    if (m_base && !ModeleMachine::lireRemplissage(*m_base, m_armoire.numero, remplissage, erreur))
        m_station.journal().EnregistrerErreur(ContexteTaux, Base::numeroErreur(erreur), erreur.text());
    // The bar follows the gauge's width, which the layout sets.
    if (layout())
        layout()->activate();
    m_taux->setValue(remplissage.taux());
}

void FrmMaintenance::redemarrerInactivite()
{
    m_inactivite->start();
}

// Marks not validated are lost with the window. Every tool opened from
// here closes with it: a tool left open would keep the station out of
// service, and the badges presented meanwhile waiting.
void FrmMaintenance::inactivite()
{
    // Stopped first; every tool still running is closed, then the window itself.
    m_inactivite->stop();
    const QList<FenetreModale*> outils = findChildren<FenetreModale*>();
    for (FenetreModale* outil : outils) {
        if (outil->enCours())
            outil->close();
    }
    close();
}

QString FrmMaintenance::texteSucces() const
{
    // A French site gets a fixed text; any other language gets the catalogue message.
    if (m_station.parametres.Langue.trimmed() == QLatin1String("FR"))
        return QStringLiteral("Opération effectuée ");
    return m_station.catalogue.message(Catalogue::OperationEffectuee);
}

QString FrmMaintenance::texteErreur() const
{
    // Failures use the catalogue message whatever the language.
    return m_station.catalogue.message(Catalogue::Erreur);
}

void FrmMaintenance::demanderRemplissage()
{
    redemarrerInactivite();
    m_message->clear();
    m_confirmation->setGeometry(rect());
    // The question stays above the main view until OK or Annuler.
    m_confirmation->show();
    m_confirmation->raise();
}

void FrmMaintenance::annulerRemplissage()
{
    redemarrerInactivite();
    m_confirmation->hide();
}

void FrmMaintenance::toutRemplir()
{
    m_confirmation->hide();
    m_message->clear();
    redemarrerInactivite();
    // Every cabinet is filled, whichever one is chosen; without a connection the refill is not
    // tried and counts as failed.
    const bool rempli = m_base && Rechargement(m_station, *m_base).RemplirMachine();
    annoncer(m_message, rempli ? texteSucces() : texteErreur(), !rempli);
    // Written to the error log on success too, as a trace of every refill.
    m_station.journal().EcrireErreur(ContexteRechargement,
        rempli ? QStringLiteral("Remplissage machine OK") : QStringLiteral("Remplissage machine NOT OK"));
    rafraichirTaux();
}

void FrmMaintenance::ouvrirPanneau()
{
    redemarrerInactivite();
    m_message->clear();
    m_messagePanneau->clear();
    m_panneau->setGeometry(rect());
    // The panel keeps the earlier column choice; only loading, a cabinet change or a validation
    // clears it.
    m_panneau->show();
    m_panneau->raise();
}

void FrmMaintenance::fermerPanneau()
{
    redemarrerInactivite();
    m_message->clear();
    m_panneau->hide();
    // Refreshed on leaving the panel, since validations there change the fill rate.
    rafraichirTaux();
}

// Column buttons of the cabinet's columns numbered and not selected, the
// others hidden; no column selected, no floor shown.
void FrmMaintenance::reinitialiserColonnes()
{
    // Example: a cabinet of 8 columns shows buttons 1 to 8 and hides the rest, which keep their
    // place; with no cabinet read, colonnes is 0 and every button is hidden.
    const int colonnes = m_armoire.dimensions.colonnes;
    for (int c = 1; c <= ColonnesMax; ++c) {
        QPushButton* bouton = Command3(c);
        bouton->setText(QString::number(c));
        colorer(bouton, CouleurColonne);
        bouton->setVisible(c <= colonnes);
    }
    for (QPushButton* bouton : std::as_const(m_etages))
        bouton->hide();
    // 0 means no column: valider then does nothing.
    m_colonne = 0;
}

void FrmMaintenance::choisirColonne(int colonne)
{
    redemarrerInactivite();
    m_messagePanneau->clear();
    // Only one column shows the chosen colour at a time.
    for (int c = 1; c <= ColonnesMax; ++c)
        colorer(Command3(c), c == colonne ? CouleurColonneChoisie : CouleurColonne);
    m_colonne = colonne;
    // Only the floors this column has are shown.
    for (QPushButton* bouton : std::as_const(m_etages))
        bouton->hide();
    if (!m_base) {
        annoncer(m_messagePanneau, texteErreur(), true);
        return;
    }
    // A floor row with a null Reference is an empty slot. Only floors listed for this column are
    // shown, each re-marked from the database, so unsaved marks of a reselected column are lost.
    QSqlQuery lignes = m_base->executer(QStringLiteral("SELECT Etage, Reference FROM EmplacementsMachine1 WHERE NoMachine = ? AND Colonne = ?"),
        { m_armoire.numero, colonne });
    if (!lignes.isActive()) {
        m_station.journal().EnregistrerErreur(QLatin1String(ContexteLecture), Base::numeroErreur(lignes.lastError()),
            lignes.lastError().text());
        annoncer(m_messagePanneau, texteErreur(), true);
        return;
    }
    while (lignes.next()) {
        const int etage = lignes.value(0).toInt();
        // Rows outside 1 to EtagesMax have no button and are skipped.
        if (etage < 1 || etage > EtagesMax)
            continue;
        marquerEtage(etage, lignes.value(1).isNull());
        Command4(etage)->show();
    }
}

void FrmMaintenance::marquerEtage(int etage, bool vide)
{
    QPushButton* bouton = Command4(etage);
    // An empty floor reads as its number over vide, for example 3 with vide on a second line.
    bouton->setText(vide ? QString::number(etage) + QStringLiteral("\nvide") : QString::number(etage));
    // The tag, not the text, carries the mark read by basculerEtage and valider.
    bouton->setProperty(ProprieteTag, vide ? QLatin1String(TagVide) : QString::number(etage));
    colorer(bouton, vide ? CouleurEtageVide : CouleurEtageCharge);
}

// Only a mark: the database changes on "Valider".
void FrmMaintenance::basculerEtage(int etage)
{
    redemarrerInactivite();
    // A floor whose tag is not TagVide is loaded now, so it is marked empty, and an empty one is
    // marked loaded again.
    marquerEtage(etage, tag(etage) != QLatin1String(TagVide));
}

void FrmMaintenance::valider()
{
    redemarrerInactivite();
    m_messagePanneau->clear();
    if (m_colonne == 0)
        return;
    QHash<int, bool> marques;
    // Only shown floors, those of the selected column, are sent: true for loaded, false for empty.
    // isHidden looks at the button's own flag.
    for (int f = 1; f <= EtagesMax; ++f) {
        if (!Command4(f)->isHidden())
            marques.insert(f, tag(f) != QLatin1String(TagVide));
    }
    QList<int> sansArticle;
    // sansArticle receives the floors left unloaded because the planogram has no article for them.
    const bool valide = m_base && ValidationColonne(m_station, *m_base).valider(m_armoire, m_colonne, marques, sansArticle);
    if (!valide) {
        // The marks stay: the operator may try again or leave.
        annoncer(m_messagePanneau, texteErreur(), true);
        return;
    }
    if (sansArticle.isEmpty()) {
        annoncer(m_messagePanneau, texteSucces(), false);
    } else {
        QStringList etages;
        for (int etage : std::as_const(sansArticle))
            etages.append(QString::number(etage));
        // Still red: the validation went through, but the listed floors stayed empty, as in étage
        // 2, 5.
        annoncer(m_messagePanneau,
            QStringLiteral("Colonne %1, non chargé (pas d'article au planogramme) : étage %2").arg(m_colonne).arg(etages.join(QStringLiteral(", "))),
            true);
    }
    // The selection is cleared after a save; the operator picks the column again to see the
    // result.
    reinitialiserColonnes();
}

void FrmMaintenance::afficherExpert()
{
    m_controleMoteurs->show();
    m_listePannes->show();
}

void FrmMaintenance::ouvrirConsole()
{
    debesGestX console(m_station, this);
    // Centred over this window; the tool lives on the stack, and executer blocks until it closes.
    console.move(geometry().center() - console.rect().center());
    // Work in the tool restarts this window's inactivity timer, so an operator busy in it is not
    // timed out.
    connect(&console, &debesGestX::activite, this, &FrmMaintenance::redemarrerInactivite);
    // console() returns the tool only while it is open, and null after.
    m_console = &console;
    console.executer();
    m_console = nullptr;
}

void FrmMaintenance::ouvrirManuel()
{
    FenNumPanne manuel(m_station, this);
    manuel.move(geometry().center() - manuel.rect().center());
    // As with the console, activity in the list keeps the window open, and manuel() is non-null
    // only while it runs.
    connect(&manuel, &FenNumPanne::activite, this, &FrmMaintenance::redemarrerInactivite);
    m_manuel = &manuel;
    manuel.executer();
    m_manuel = nullptr;
}
