/*
 * The station's main window. It builds a banner, then the LCD frame or the touch-screen message
 * panel with its OK and Annuler buttons and keypad, then a footer. It registers with the station's
 * display, so display text arrives through afficher. Keys reach the Clavier event filter on the
 * window. The on-screen buttons, Test Email and activation become signals, which the quand...
 * methods connect to the callers' reactions. Every label made by nouveauLabel is rescaled with the
 * window against the design size, and a close request becomes fermetureDemandee.
 */
#include "app/FrmPrincipal.h"

#include "app/Application.h"
#include "app/CadreLcd.h"
#include "app/PanneauClavier.h"
#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "cycle/Clavier.h"
#include "data/SchemaBase.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString Titre = QStringLiteral("Vovizude VER");

// Dark kiosk look: the LCD panel is what the eye goes to.
const QString Style = QStringLiteral(R"(
#FrmPrincipal { background-color: #0d1116; }
QLabel { color: #c3ccd6; background: transparent; }
#Bandeau { background-color: #151b23; border-bottom: 1px solid #242c37; }
#Marque { color: #e8eef5; }
#Label1, #Label2 { color: #93ffc4; }
#Label3 { color: #4b5561; }
#Label3[allume="true"] { color: #2fd36b; }
#Reseau { color: #5b6672; }
#Reseau[connecte="true"] { color: #2fd36b; }
#Reseau[connecte="false"] { color: #f0524f; }
#Reseau[ecartees="true"] { color: #e3b341; }
#Pied { background-color: #11161d; border-top: 1px solid #1f2630; }
#Label4_0, #Label4_1 { color: #7d8895; }
#LabelDebug { color: #e3b341; }
#CmdSendMail { background-color: #1b222b; color: #7d8895; border: 1px solid #2e3945; border-radius: 6px; padding: 2px 10px; }
#ProgressBar1, #ProgressBar2 { background-color: #1b222b; border: none; max-height: 6px; }
#ProgressBar1::chunk, #ProgressBar2::chunk { background-color: #2fd36b; }
#SSPanelClavier QPushButton { background-color: #1b222b; color: #e8eef5; border: 1px solid #2e3945; border-radius: 12px; }
#SSPanelClavier QPushButton:pressed { background-color: #2c3744; }
#SSPanelClavier QPushButton[role="OK"] { background-color: #1d6b41; border-color: #27875a; }
#SSPanelClavier QPushButton[role="ANN"] { background-color: #7b2731; border-color: #9a3540; }
#SSPanelClavier QPushButton:disabled { background-color: #151a20; color: #4b5561; border-color: #222a33; }
#PanneauMessage { background-color: #eef2f6; border: 2px solid #3a4757; border-radius: 18px; }
#Label5, #Label6 { color: #15202b; }
#CmdOK, #CmdAnnuler { color: #ffffff; font-size: 22px; font-weight: bold; border-radius: 12px; }
#CmdOK { background-color: #1d6b41; border: 1px solid #27875a; }
#CmdAnnuler { background-color: #7b2731; border: 1px solid #9a3540; }
)");

// Font sizes in pixels at 800x600.
constexpr int PoliceLigne = 50;
constexpr int PoliceMarque = 20;
constexpr int PoliceVoyant = 20;
constexpr int PoliceStatut = 13;
constexpr int PoliceMessage = 34;
constexpr int HauteurLogo = 44;
constexpr int MargeEcran = 30;
constexpr int MargeVerticaleEcran = 26;
// The panel is as wide as the longest first line a screen was designed for.
constexpr int CaracteresEcran = 21;

// The style hint lets Qt fall back to another monospace font when DejaVu Sans Mono is missing.
QFont policeMonospace()
{
    QFont police(QStringLiteral("DejaVu Sans Mono"));
    police.setStyleHint(QFont::Monospace);
    police.setBold(true);
    police.setFixedPitch(true);
    return police;
}

} // namespace

FrmPrincipal::FrmPrincipal(Station& station, Clavier& clavier, QWidget* parent)
    : QWidget(parent)
    , m_station(station)
    , m_clavier(clavier)
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(Titre);
    // Without this attribute, a plain QWidget does not paint the style sheet's background colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Style);
    // The window itself holds the focus so that every key reaches the keypad
    // filter first, whatever was clicked.
    setFocusPolicy(Qt::StrongFocus);
    // Key events go to Clavier before the window handles them.
    installEventFilter(&clavier);

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(construireBandeau());
    // The stretches 2, 1 and 2 share the free height: two fifths above the display, one fifth
    // above the keypad, two fifths below it.
    colonne->addStretch(2);
    colonne->addWidget(construireEcran(), 0, Qt::AlignHCenter);
    colonne->addWidget(construirePanneauMessage(), 0, Qt::AlignHCenter);
    colonne->addWidget(construireBoutonsEcran(), 0, Qt::AlignHCenter);
    colonne->addStretch(1);
    m_panneau = new PanneauClavier(clavier, this);
    colonne->addWidget(m_panneau, 0, Qt::AlignHCenter);
    // One layout or the other, by the kind of cabinet.
    const bool tactile = m_station.parametres.EcranTactile;
    m_ecran->setVisible(!tactile);
    m_panneauMessage->setVisible(tactile);
    m_panneau->setVisible(tactile);
    // The keypad starts disabled; activerClavierEcran enables it when the dispensing asks.
    m_panneau->setEnabled(false);
    colonne->addStretch(2);
    colonne->addWidget(construirePied());

    // The article picture is parented to the window but kept out of the layout, and starts hidden.
    m_imageArticle = new QLabel(this);
    m_imageArticle->setObjectName(QStringLiteral("ImageArticle"));
    m_imageArticle->hide();

    // Status labels and the current display text are set first. After that, the display sends
    // later text through afficher, until the destructor unregisters the window.
    appliquerStatuts();
    afficher(m_station.afficheur().ligne1(), m_station.afficheur().ligne2());
    m_station.afficheur().ajouterSortie(this);

    // Starts at the design size and scale 1; resizeEvent recomputes the scale on every later size.
    resize(LargeurConception, HauteurConception);
    appliquerEchelle(1.0);
}

FrmPrincipal::~FrmPrincipal()
{
    // Unregisters so that the display no longer writes to a destroyed window.
    m_station.afficheur().retirerSortie(this);
}

QWidget* FrmPrincipal::construireBandeau()
{
    auto* bandeau = new QWidget(this);
    bandeau->setObjectName(QStringLiteral("Bandeau"));
    bandeau->setAttribute(Qt::WA_StyledBackground);
    auto* ligne = new QHBoxLayout(bandeau);
    ligne->setContentsMargins(24, 10, 24, 10);

    QLabel* marque = nouveauLabel(QStringLiteral("Marque"), PoliceMarque);
    QFont police = marque->font();
    police.setBold(true);
    police.setLetterSpacing(QFont::PercentageSpacing, 130);
    marque->setFont(police);
    marque->setText(QStringLiteral("VOVIZUDE"));
    // Hidden until chargerLogo finds a logo.
    m_picture1 = new QLabel(bandeau);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->hide();
    ligne->addWidget(m_picture1);
    ligne->addSpacing(12);
    ligne->addWidget(marque);
    ligne->addStretch();

    // Filled in by the network check; until then its state is unknown.
    m_reseau = nouveauLabel(QStringLiteral("Reseau"), PoliceStatut);
    m_reseau->setText(QStringLiteral("LAN"));
    ligne->addWidget(m_reseau);
    ligne->addSpacing(14);

    m_label3 = nouveauLabel(QStringLiteral("Label3"), PoliceVoyant);
    // The lamp glyph. "allume" false gives the dim #Label3 colour until allumerLampe turns it on.
    m_label3->setText(QStringLiteral("\u25CF"));
    m_label3->setProperty("allume", false);
    ligne->addWidget(m_label3);
    return bandeau;
}

QWidget* FrmPrincipal::construireEcran()
{
    m_ecran = new CadreLcd(this);
    auto* lignes = new QVBoxLayout(m_ecran);
    lignes->setSpacing(8);
    m_label1 = nouveauLabel(QStringLiteral("Label1"), PoliceLigne, true);
    m_label2 = nouveauLabel(QStringLiteral("Label2"), PoliceLigne, true);
    // Registering the lines with the frame makes it draw their cells behind them.
    for (QLabel* label : { m_label1, m_label2 }) {
        // A long text must not widen the window: it is cut at the panel's edge.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
        lignes->addWidget(label);
        m_ecran->ajouterLigne(label);
    }
    return m_ecran;
}

QWidget* FrmPrincipal::construirePanneauMessage()
{
    m_panneauMessage = new QWidget(this);
    m_panneauMessage->setObjectName(QStringLiteral("PanneauMessage"));
    m_panneauMessage->setAttribute(Qt::WA_StyledBackground);
    auto* lignes = new QVBoxLayout(m_panneauMessage);
    lignes->setContentsMargins(28, 18, 28, 18);
    m_label5 = nouveauLabel(QStringLiteral("Label5"), PoliceMessage, true);
    m_label6 = nouveauLabel(QStringLiteral("Label6"), PoliceMessage, true);
    for (QLabel* label : { m_label5, m_label6 }) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        lignes->addWidget(label);
    }
    return m_panneauMessage;
}

QWidget* FrmPrincipal::construireBoutonsEcran()
{
    m_boutonsEcran = new QWidget(this);
    auto* ligne = new QHBoxLayout(m_boutonsEcran);
    ligne->setContentsMargins(0, 10, 0, 0);
    m_cmdOK = new QPushButton(QStringLiteral("OK"), m_boutonsEcran);
    m_cmdOK->setObjectName(QStringLiteral("CmdOK"));
    m_cmdAnnuler = new QPushButton(QStringLiteral("Annuler"), m_boutonsEcran);
    m_cmdAnnuler->setObjectName(QStringLiteral("CmdAnnuler"));
    for (QPushButton* bouton : { m_cmdOK, m_cmdAnnuler }) {
        // NoFocus keeps the keys with the window's filter.
        bouton->setFocusPolicy(Qt::NoFocus);
        bouton->setMinimumSize(160, 56);
        ligne->addWidget(bouton);
    }
    // The legend "OK" or "ANN" is handed to the keypad logic by boutonEcran.
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { boutonEcran(QStringLiteral("OK")); });
    connect(m_cmdAnnuler, &QPushButton::clicked, this, [this] { boutonEcran(QStringLiteral("ANN")); });
    m_boutonsEcran->hide();
    return m_boutonsEcran;
}

void FrmPrincipal::afficherBoutonsEcran(bool visibles)
{
    m_boutonsEcran->setVisible(visibles);
}

void FrmPrincipal::boutonEcran(const QString& legende)
{
    // The buttons hide first, then boutonEcranUtilise runs the reactions given to
    // quandBoutonEcran, and only then does the keypad receive the legend.
    afficherBoutonsEcran(false);
    emit boutonEcranUtilise();
    m_clavier.boutonClique(legende);
}

// The customer's logo of a touch-screen cabinet, when the folder has one.
void FrmPrincipal::chargerLogo()
{
    const QString chemin = FnVeradav::CheminFichier(m_station.dossier(), QStringLiteral("logo.jpg"));
    QPixmap logo;
    // The logo is hidden on a cabinet without a touch screen, when the path is empty, or when the
    // file does not load.
    if (!m_station.parametres.EcranTactile || chemin.isEmpty() || !logo.load(chemin)) {
        m_picture1->hide();
        return;
    }
    // 44 px times the scale, and at least 8: at scale 0.5 the logo is 22 px high.
    m_picture1->setPixmap(logo.scaledToHeight(qMax(8, qRound(HauteurLogo * m_facteur)), Qt::SmoothTransformation));
    m_picture1->show();
}

QWidget* FrmPrincipal::construirePied()
{
    auto* pied = new QWidget(this);
    pied->setObjectName(QStringLiteral("Pied"));
    pied->setAttribute(Qt::WA_StyledBackground);
    auto* ligne = new QHBoxLayout(pied);
    ligne->setContentsMargins(24, 8, 24, 8);
    m_label4[0] = nouveauLabel(QStringLiteral("Label4_0"), PoliceStatut);
    m_labelDebug = nouveauLabel(QStringLiteral("LabelDebug"), PoliceStatut);
    m_labelDebug->setAlignment(Qt::AlignCenter);
    m_labelDebug->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label4[1] = nouveauLabel(QStringLiteral("Label4_1"), PoliceStatut);
    m_label4[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressBar1 = nouvelleBarre(QStringLiteral("ProgressBar1"));
    m_progressBar2 = nouvelleBarre(QStringLiteral("ProgressBar2"));
    m_cmdSendMail = new QPushButton(QStringLiteral("Test Email"), pied);
    m_cmdSendMail->setObjectName(QStringLiteral("CmdSendMail"));
    // A click must not take the keys away from the keypad filter.
    m_cmdSendMail->setFocusPolicy(Qt::NoFocus);
    // The click only emits testEmailDemande; quandTestEmail connects the reaction.
    connect(m_cmdSendMail, &QPushButton::clicked, this, &FrmPrincipal::testEmailDemande);
    ligne->addWidget(m_label4[0]);
    ligne->addWidget(m_labelDebug, 1);
    ligne->addWidget(m_progressBar1);
    ligne->addWidget(m_progressBar2);
    ligne->addWidget(m_cmdSendMail);
    ligne->addWidget(m_label4[1]);
    return pied;
}

QProgressBar* FrmPrincipal::nouvelleBarre(const QString& nom)
{
    auto* barre = new QProgressBar(this);
    barre->setObjectName(nom);
    barre->setRange(0, 100);
    barre->setValue(0);
    barre->setTextVisible(false);
    barre->setFixedWidth(60);
    return barre;
}

void FrmPrincipal::quandTestEmail(QObject* contexte, std::function<void()> reaction)
{
    // contexte is the receiver, so the connection ends when contexte is destroyed and the reaction
    // runs in its thread.
    connect(this, &FrmPrincipal::testEmailDemande, contexte, std::move(reaction));
}

void FrmPrincipal::quandActivee(QObject* contexte, std::function<void()> reaction)
{
    connect(this, &FrmPrincipal::activee, contexte, std::move(reaction));
}

void FrmPrincipal::quandBoutonEcran(QObject* contexte, std::function<void()> reaction)
{
    connect(this, &FrmPrincipal::boutonEcranUtilise, contexte, std::move(reaction));
}

void FrmPrincipal::afficherProgressionEnvoi(int pourcentage)
{
    m_progressBar1->setValue(pourcentage);
}

void FrmPrincipal::afficherProgressionEncodage(int pourcentage)
{
    m_progressBar2->setValue(pourcentage);
}

QLabel* FrmPrincipal::nouveauLabel(const QString& nom, int taillePolice, bool monospace)
{
    auto* label = new QLabel(this);
    label->setObjectName(nom);
    if (monospace)
        label->setFont(policeMonospace());
    // Keeps the label with its design size for appliquerEchelle.
    m_polices.append({ label, taillePolice });
    return label;
}

// The version line always; the machine line only in an installation of
// several cabinets or on a cabinet other than number 1. A touch-screen
// cabinet shows neither, nor the lamp.
void FrmPrincipal::appliquerStatuts()
{
    const Parametres& p = m_station.parametres;
    m_label4[0]->setText(QStringLiteral("Version: %1  - Base: %2")
                             .arg(QLatin1String(Application::Version), QLatin1String(SchemaBase::Version)));
    m_label4[1]->setText(QStringLiteral("Machine No: %1 - Nbre Machine: %2").arg(p.NumeroMachine).arg(p.NbMachine));
    // e.g. machine 1 of 1 hides the machine line; machine 2 of 1, or 1 of 3, shows it.
    const bool plusieurs = p.NumeroMachine != 1 || p.NbMachine != 1;
    m_label4[0]->setVisible(!p.EcranTactile);
    m_label4[1]->setVisible(!p.EcranTactile && plusieurs);
    m_label3->setVisible(!p.EcranTactile);
}

void FrmPrincipal::afficher(const QString& ligne1, const QString& ligne2)
{
    // Any new display text clears the debug label.
    m_labelDebug->clear();
    m_label1->setText(ligne1);
    m_label2->setText(ligne2);
    m_label5->setText(ligne1);
    m_label6->setText(ligne2);
    // Shown at once: the caller may block on a device right after.
    for (QLabel* label : { m_label1, m_label2, m_label5, m_label6 }) {
        // repaint draws at once, unlike update; the hidden pair (LCD or message panel, by the
        // cabinet) is skipped.
        if (label->isVisible())
            label->repaint();
    }
}

void FrmPrincipal::montrer()
{
    if (!m_pleinEcran) {
        show();
        raise();
        return;
    }
    // A kiosk often runs without a window manager to honour the full-screen
    // request: the window covers the screen by itself too.
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    showFullScreen();
    raise();
}

void FrmPrincipal::afficherStatut(int index, const QString& texte)
{
    // Only indexes 0 and 1 exist; any other index is ignored.
    if (index < 0 || index >= int(m_label4.size()))
        return;
    m_label4[index]->setText(texte);
    // A touch-screen cabinet shows no status line.
    m_label4[index]->setVisible(!m_station.parametres.EcranTactile);
}

void FrmPrincipal::activerClavierEcran(bool actif)
{
    m_panneau->setEnabled(actif);
}

void FrmPrincipal::allumerLampe()
{
    colorer(m_label3, "allume", true);
}

void FrmPrincipal::donnerFocus()
{
    activateWindow();
    setFocus();
}

void FrmPrincipal::afficherVentesEcartees(int nombre)
{
    // e.g. 3 gives "LAN - 3 vente(s) en attente" in the "ecartees" colour; 0 restores plain "LAN"
    // and clears that colour.
    m_reseau->setText(nombre > 0 ? QStringLiteral("LAN - %1 vente(s) en attente").arg(nombre) : QStringLiteral("LAN"));
    colorer(m_reseau, "ecartees", nombre > 0);
}

void FrmPrincipal::afficherEtatReseau(bool connecte)
{
    colorer(m_reseau, "connecte", connecte);
}

// The style sheet picks the colour from the property.
void FrmPrincipal::colorer(QLabel* label, const char* propriete, const QVariant& valeur)
{
    label->setProperty(propriete, valeur);
    // Qt does not reapply property selectors on setProperty, so the style is refreshed by hand.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void FrmPrincipal::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const QSize taille = evenement->size();
    // The smaller ratio keeps the design inside both dimensions: a window twice as wide and 1.5
    // times as tall gets scale 1.5.
    appliquerEchelle(qMin(taille.width() / double(LargeurConception), taille.height() / double(HauteurConception)));
}

void FrmPrincipal::appliquerEchelle(double facteur)
{
    // An unchanged scale skips the font and margin work on every resize.
    if (qFuzzyCompare(facteur, m_facteur))
        return;
    m_facteur = facteur;
    for (const auto& [label, taille] : m_polices) {
        QFont police = label->font();
        // Design size times scale, rounded, at least 6 px: 50 at 1.5 gives 75, and 13 at 0.4 gives
        // 5, raised to 6.
        police.setPixelSize(qMax(6, qRound(taille * facteur)));
        label->setFont(police);
    }
    // The frame is as wide as CaracteresEcran '0' characters of the current line font plus both
    // side margins, so it follows the font size.
    const int largeurTexte = QFontMetrics(m_label1->font()).horizontalAdvance(QString(CaracteresEcran, QLatin1Char('0')));
    const int marge = qRound(MargeEcran * facteur);
    const int margeVerticale = qRound(MargeVerticaleEcran * facteur);
    m_ecran->layout()->setContentsMargins(marge, margeVerticale, marge, margeVerticale);
    m_ecran->setFixedWidth(largeurTexte + 2 * marge);
    // The message panel is 86% of the design width, times the scale.
    m_panneauMessage->setFixedWidth(qRound(LargeurConception * 0.86 * facteur));
    m_panneau->appliquerEchelle(facteur);
    // The logo is reloaded so that its height follows the new scale.
    chargerLogo();
}

void FrmPrincipal::changeEvent(QEvent* evenement)
{
    QWidget::changeEvent(evenement);
    // ActivationChange also comes on deactivation, so activee is emitted only when the window
    // becomes the active one.
    if (evenement->type() == QEvent::ActivationChange && isActiveWindow())
        emit activee();
}

void FrmPrincipal::closeEvent(QCloseEvent* evenement)
{
    // The window never closes itself; whoever listens to fermetureDemandee decides.
    evenement->ignore();
    emit fermetureDemandee();
}
