/*
 * Builds and runs the touch product list. The constructor lays out five list entries, the paging
 * buttons, a hidden detail panel and a hidden message label; ouverture then loads the articles and
 * fills the first page. m_position holds the 1-based row shown in the last entry of the page, and
 * paging and touches derive every row from it. A touch flashes the entry, checks the quota, then
 * raises the detail panel; OK, Annuler or the inactivity timer set m_codeChoisi and close the
 * form, which is what FenetreModale::executer waits for. Flashes and messages wait on the station
 * clock.
 */
#include "distribution/FrmTactileHO.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/DepotImages.h"
#include "distribution/VerificationQuota.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The first context tags the logged error of the list query; the other two are handed to
// DepotImages with each picture load.
const QString ContexteListe = QStringLiteral("SelectionProduit");
const QString ContexteImage = QStringLiteral("ChargerImage");
const QString ContexteVignette = QStringLiteral("ChargerImageListing");
const QColor Bleu(0, 0, 255);

// Size the layout was designed for; facteur scales the large picture against it.
constexpr int LargeurConception = 800;
constexpr int HauteurConception = 600;

// The clignote property selects the blue flash colour of an entry frame or a button; the Message
// label is the refusal banner.
const char* const Style = R"(
FrmTactileHO { background: #eef1f5; }
QFrame#Entree { background: #ffffff; border: 1px solid #c5ccd6; border-radius: 8px; }
QFrame#Entree[clignote="true"] { background: #0000ff; }
QFrame#Entree QLabel { background: transparent; border: none; color: #1c2733; }
QLabel#Designation { font-size: 18px; font-weight: bold; }
QLabel#Taille { font-size: 18px; }
QPushButton { font-size: 18px; min-height: 48px; padding: 4px 18px; border-radius: 8px;
              background: #2c4a6b; color: white; }
QPushButton[clignote="true"] { background: #0000ff; }
QPushButton:disabled { background: #9aa6b2; }
QFrame#Detail { background: #ffffff; }
QLabel#DesignationDetail { font-size: 24px; font-weight: bold; color: #1c2733; }
QLabel#Message { background: #fff3cd; color: #7a1010; font-size: 24px; font-weight: bold;
                 border: 3px solid #7a1010; border-radius: 10px; padding: 18px; }
)";

// Changing a dynamic property does not restyle a widget by itself, so the style is unpolished and
// repolished to apply the clignote selectors.
void marquer(QWidget* widget, bool clignote)
{
    widget->setProperty("clignote", clignote);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

// The inactivity timer comes from the station clock and is parented to the form; it is configured
// here but only started by redemarrerInactivite.
FrmTactileHO::FrmTactileHO(Station& station, DepotImages& images, QWidget* parent)
    : FenetreModale(station.horloge(), parent)
    , m_station(station)
    , m_images(images)
    , m_inactivite(station.horloge().creerMinuterie(this))
{
    setObjectName(QStringLiteral("FrmTactileHO"));
    // Without WA_StyledBackground a plain QWidget subclass would not paint its style sheet
    // background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(Style));
    setWindowTitle(QStringLiteral("Vovizude"));
    setFocusPolicy(Qt::StrongFocus);
    resize(LargeurConception, HauteurConception);
    construire();
    m_inactivite->setInterval(InactiviteMs);
    connect(m_inactivite, &Minuterie::tic, this, &FrmTactileHO::inactivite);
}

// The list takes all spare height above the paging buttons; the detail panel and message label
// stay outside the layout and are placed over the form by geometry.
void FrmTactileHO::construire()
{
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(16, 12, 16, 12);
    colonne->addWidget(construireListe(), 1);
    auto* boutons = new QHBoxLayout;
    const Catalogue& catalogue = m_station.catalogue;
    m_precedent = new QPushButton(catalogue.message(Catalogue::ListePrecedente), this);
    m_suivant = new QPushButton(catalogue.message(Catalogue::ListeSuivante), this);
    for (QPushButton* bouton : { m_precedent, m_suivant }) {
        // NoFocus keeps the focus on the form, so its key events keep being forwarded to the
        // parent window.
        bouton->setFocusPolicy(Qt::NoFocus);
        boutons->addWidget(bouton);
    }
    colonne->addLayout(boutons);
    connect(m_suivant, &QPushButton::clicked, this, &FrmTactileHO::pageSuivante);
    connect(m_precedent, &QPushButton::clicked, this, &FrmTactileHO::pagePrecedente);
    construireDetail();

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->hide();
}

QWidget* FrmTactileHO::construireListe()
{
    auto* liste = new QWidget(this);
    auto* lignes = new QVBoxLayout(liste);
    lignes->setContentsMargins(0, 0, 0, 0);
    lignes->setSpacing(8);
    // Each entry has stretch 1, so the five share the list height equally.
    for (Entree& entree : m_entrees) {
        entree.panneau = new QFrame(liste);
        entree.panneau->setObjectName(QStringLiteral("Entree"));
        entree.image = new QLabel(entree.panneau);
        entree.image->setFixedSize(TailleVignette);
        entree.image->setAlignment(Qt::AlignCenter);
        entree.designation = new QLabel(entree.panneau);
        entree.designation->setObjectName(QStringLiteral("Designation"));
        // Ignored lets a long designation shrink instead of widening the row.
        entree.designation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        entree.taille = new QLabel(entree.panneau);
        entree.taille->setObjectName(QStringLiteral("Taille"));
        entree.taille->setFixedWidth(80);
        entree.taille->setAlignment(Qt::AlignCenter);
        auto* ligne = new QHBoxLayout(entree.panneau);
        ligne->setContentsMargins(8, 4, 8, 4);
        ligne->addWidget(entree.image);
        ligne->addWidget(entree.designation, 1);
        ligne->addWidget(entree.taille);
        // A release on the panel or either text label reaches eventFilter as a touch of that
        // entry.
        for (QWidget* zone : { static_cast<QWidget*>(entree.panneau), static_cast<QWidget*>(entree.designation),
                 static_cast<QWidget*>(entree.taille) })
            zone->installEventFilter(this);
        lignes->addWidget(entree.panneau, 1);
    }
    return liste;
}

void FrmTactileHO::construireDetail()
{
    m_detail = new QFrame(this);
    m_detail->setObjectName(QStringLiteral("Detail"));
    auto* colonne = new QVBoxLayout(m_detail);
    m_designationDetail = new QLabel(m_detail);
    m_designationDetail->setObjectName(QStringLiteral("DesignationDetail"));
    m_designationDetail->setAlignment(Qt::AlignCenter);
    m_designationDetail->setWordWrap(true);
    m_grandeImage = new QLabel(m_detail);
    m_grandeImage->setAlignment(Qt::AlignCenter);
    m_ok = new QPushButton(QStringLiteral("OK"), m_detail);
    m_annuler = new QPushButton(m_station.catalogue.message(Catalogue::Annuler), m_detail);
    auto* boutons = new QHBoxLayout;
    for (QPushButton* bouton : { m_ok, m_annuler }) {
        bouton->setFocusPolicy(Qt::NoFocus);
        boutons->addWidget(bouton);
    }
    colonne->addWidget(m_designationDetail);
    colonne->addWidget(m_grandeImage, 1, Qt::AlignCenter);
    colonne->addLayout(boutons);
    // m_ligneChoisie is 1-based; value() gives a default Article, code 0, for a row out of range,
    // which reads as no choice.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        choisir(m_articles.value(m_ligneChoisie - 1).CodeArticle);
    });
    // Annuler closes with code 0, the same result as no choice.
    connect(m_annuler, &QPushButton::clicked, this, [this] { choisir(0); });
    m_detail->hide();
}

// Scale of the current size against 800x600 on the tighter axis; e.g. 1024x600 gives min(1.28,
// 1.0) = 1.0.
double FrmTactileHO::facteur() const
{
    return qMin(width() / double(LargeurConception), height() / double(HauteurConception));
}

void FrmTactileHO::resizeEvent(QResizeEvent* evenement)
{
    FenetreModale::resizeEvent(evenement);
    // The detail panel covers the whole form; the message is centred, e.g. at 800x600 it sits at
    // 100,200 and is 600x200.
    m_detail->setGeometry(rect());
    m_message->setGeometry(width() / 8, height() / 3, width() * 3 / 4, height() / 3);
}

void FrmTactileHO::ouverture()
{
    // The form takes the geometry of the parent's top window so that it covers it.
    if (parentWidget())
        setGeometry(parentWidget()->window()->geometry());
    setFocus();
    // The choice is cleared and the detail panel hidden before loading, so only this run's touches
    // set the result.
    m_codeChoisi = 0;
    m_detail->setGeometry(rect());
    m_detail->hide();
    // With no base, a failed query or no article, the form hides, shows the unavailable message
    // for DureeIndisponibleS seconds and closes; executer then skips its wait since the form is no
    // longer visible.
    if (!chargerArticles()) {
        hide();
        m_station.AffichezMessage(true, m_station.catalogue.message(Catalogue::ArticleIndisponible), QString());
        horloge().AttendreSecondes(DureeIndisponibleS);
        close();
        return;
    }
    // From 0, remplirPage shows rows 1 to 5.
    m_position = 0;
    remplirPage();
    redemarrerInactivite();
}

// One entry per article, however many slots hold it: the rows come one per
// loaded slot, ordered by code.
bool FrmTactileHO::chargerArticles()
{
    m_articles.clear();
    Base* base = m_station.base();
    if (!base)
        return false;
    // The machines are numbered on from the ini's Numero Machine, 1 when absent; e.g. numero 3
    // with NbMachine 2 gives machines 3 and 4.
    const int numero = FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Machine"),
        QStringLiteral("Numero Machine"), 1, &m_station.journal());
    QList<int> machines { numero };
    for (int i = 2; i <= m_station.parametres.NbMachine; ++i)
        machines.append(numero + i - 1);
    const int profil = m_station.UtilisateurCourant.Quota;
    // Profile 0 and the unlimited profile list every article; any other profile is passed to the
    // query to restrict the list.
    const bool restreint = profil != 0 && profil != m_station.ProfilIllimite;
    QSqlQuery lignes = base->executer(base->dialecte().ListeProduitsTactile(machines, restreint ? profil : 0));
    if (!lignes.isActive()) {
        m_station.journal().EnregistrerErreur(ContexteListe, Base::numeroErreur(lignes.lastError()), lignes.lastError().text());
        return false;
    }
    double dernier = 0;
    while (lignes.next()) {
        const double code = lignes.value(QStringLiteral("CodeArticle")).toDouble();
        // Code 0 is skipped, and only a repeat of the code on the preceding row is dropped, which
        // relies on the query's order by code.
        if (code == 0 || code == dernier)
            continue;
        dernier = code;
        m_articles.append({ code, lignes.value(QStringLiteral("Designation")).toString(),
            lignes.value(QStringLiteral("Taille")).toString(), lignes.value(QStringLiteral("Image")).toString(),
            lignes.value(QStringLiteral("Famille")).toInt(), lignes.value(QStringLiteral("ReferenceArticle")).toLongLong() });
    }
    // False with no article, which makes ouverture show the unavailable message.
    return !m_articles.isEmpty();
}

// Row `ligne` (1-based) in entry k, or an empty entry past the last row.
void FrmTactileHO::afficherLigne(int k, int ligne)
{
    // k must be 1 to 5; std::array::at throws on anything else.
    const Entree& entree = m_entrees.at(static_cast<size_t>(k - 1));
    // Past the last row the entry is blanked, so a short last page shows no leftover rows.
    if (ligne < 1 || ligne > m_articles.size()) {
        entree.designation->clear();
        entree.taille->clear();
        entree.image->clear();
        entree.image->hide();
        return;
    }
    const Article& article = m_articles.at(ligne - 1);
    entree.designation->setText(article.Designation);
    entree.taille->setText(article.Taille);
    // The small picture comes from the database only; a null image hides the label.
    const QImage image = m_images.imageBase(article.Image, ContexteVignette);
    if (image.isNull()) {
        entree.image->clear();
        entree.image->hide();
        return;
    }
    // Fitted inside 96x72 keeping its shape, e.g. 400x200 becomes 96x48; the base: prefix keeps
    // this key apart from the fichier: key of the same name in ouvrirDetail.
    const QSize taille = image.size().scaled(TailleVignette, Qt::KeepAspectRatio);
    entree.image->setPixmap(m_images.redimensionnee(QStringLiteral("base:") + article.Image, image, taille));
    entree.image->show();
}

void FrmTactileHO::remplirPage()
{
    // m_position moves once per entry, so afterwards it is the row of the fifth entry even past
    // the end; from 0 it shows rows 1-5 and ends at 5.
    for (int k = 1; k <= EntreesParPage; ++k)
        afficherLigne(k, ++m_position);
}

void FrmTactileHO::pageSuivante()
{
    redemarrerInactivite();
    clignoter(m_suivant);
    // At or past the row count the last row is already shown; e.g. with 7 articles the second page
    // shows rows 6 and 7 and three blanks, m_position becomes 10 and Suivant stops.
    if (m_position >= m_articles.size())
        return;
    remplirPage();
}

void FrmTactileHO::pagePrecedente()
{
    redemarrerInactivite();
    clignoter(m_precedent);
    // Exactly 5 means the first page, with nothing before it; otherwise it goes back two pages and
    // refills one, e.g. from 10 to 0, showing rows 1-5 again.
    if (m_position == EntreesParPage)
        return;
    m_position = qMax(0, m_position - 2 * EntreesParPage);
    remplirPage();
}

bool FrmTactileHO::eventFilter(QObject* objet, QEvent* evenement)
{
    // Only button releases count as touches; every other event goes on to the base filter.
    if (evenement->type() != QEvent::MouseButtonRelease)
        return FenetreModale::eventFilter(objet, evenement);
    for (int k = 1; k <= EntreesParPage; ++k) {
        const Entree& entree = m_entrees.at(static_cast<size_t>(k - 1));
        if (objet == entree.panneau || objet == entree.designation || objet == entree.taille) {
            toucher(k);
            // Returning true consumes the release, so the frame or label does not handle it
            // further.
            return true;
        }
    }
    return FenetreModale::eventFilter(objet, evenement);
}

void FrmTactileHO::keyPressEvent(QKeyEvent* evenement)
{
    // Keys go to the parent's top window so its keypad handling keeps working while the form
    // covers it; without a parent they are not passed on.
    if (parentWidget())
        QCoreApplication::sendEvent(parentWidget()->window(), evenement);
}

void FrmTactileHO::keyReleaseEvent(QKeyEvent* evenement)
{
    if (parentWidget())
        QCoreApplication::sendEvent(parentWidget()->window(), evenement);
}

void FrmTactileHO::toucher(int k)
{
    redemarrerInactivite();
    // Any earlier choice is cleared before the flash.
    m_codeChoisi = 0;
    clignoter(entree(k));
    // Entry k shows row m_position - 5 + k; e.g. with m_position 10, entry 2 is row 7. A blank
    // entry does nothing after its flash.
    const int ligne = m_position - EntreesParPage + k;
    if (ligne < 1 || ligne > m_articles.size())
        return;
    const Article& article = m_articles.at(ligne - 1);
    // A refused article leaves the list as it was; its banner has already been shown and hidden.
    if (quotaRefuse(article))
        return;
    // Remembered so that OK reads the code of the article shown in the detail panel.
    m_ligneChoisie = ligne;
    ouvrirDetail(article);
}

// The refusal stays 2 seconds; the entry is not opened.
bool FrmTactileHO::quotaRefuse(const Article& article)
{
    // The unlimited profile is never checked.
    if (m_station.UtilisateurCourant.Quota == m_station.ProfilIllimite)
        return false;
    const int resultat = VerificationQuota(m_station).VerifierQuota(article.ReferenceArticle, article.Famille);
    // Depasse and NonPermis each pick their message; any other result lets the entry open.
    Catalogue::Message message = Catalogue::QuotaDepassePour;
    if (resultat == VerificationQuota::Depasse)
        message = Catalogue::QuotaDepassePour;
    else if (resultat == VerificationQuota::NonPermis)
        message = Catalogue::PasDePermission;
    else
        return false;
    m_message->setText(m_station.catalogue.message(message) + QStringLiteral("\r\n") + article.Designation);
    m_message->show();
    m_message->raise();
    // The clock wait keeps the banner up for DureeRefusS seconds before it is hidden again.
    horloge().AttendreSecondes(DureeRefusS);
    m_message->hide();
    return true;
}

// The large picture: the file of the picture folder first, then the database.
void FrmTactileHO::ouvrirDetail(const Article& article)
{
    m_designationDetail->setText(article.Designation);
    // The key names the source of the picture, so file and database pictures of the same name are
    // resized under different keys.
    QString cle = QStringLiteral("fichier:") + article.Image;
    QImage image = m_images.imageFichier(article.Image, ContexteImage);
    if (image.isNull()) {
        cle = QStringLiteral("base:") + article.Image;
        image = m_images.imageBase(article.Image, ContexteImage);
    }
    if (image.isNull()) {
        m_grandeImage->clear();
        m_grandeImage->hide();
    } else {
        // The height is 425 design pixels times facteur and the width follows the picture's ratio;
        // e.g. at 800x600 a 300x200 picture becomes 638x425.
        const double hauteur = HauteurGrandeImage * facteur();
        QSize taille(qRound(hauteur * image.width() / image.height()), qRound(hauteur));
        // A very wide picture is kept inside the form.
        if (taille.width() > width() - 40)
            taille = taille.scaled(width() - 40, taille.height(), Qt::KeepAspectRatio);
        // expandedTo keeps at least 1x1, e.g. for a picture so thin that its width rounds to 0.
        m_grandeImage->setPixmap(m_images.redimensionnee(cle, image, taille.expandedTo(QSize(1, 1))));
        m_grandeImage->show();
    }
    // The panel is fitted to the form and raised above the list before it is shown.
    m_detail->setGeometry(rect());
    m_detail->raise();
    m_detail->show();
}

void FrmTactileHO::choisir(double code)
{
    // The timer is stopped so it cannot close the form again; close hides the form, which is what
    // executer waits for.
    m_inactivite->stop();
    m_codeChoisi = code;
    close();
}

void FrmTactileHO::inactivite()
{
    // InactiviteMs without a touch or paging closes with no choice.
    m_inactivite->stop();
    m_codeChoisi = 0;
    close();
}

void FrmTactileHO::redemarrerInactivite()
{
    // Stopping then starting counts the full InactiviteMs again from now.
    m_inactivite->stop();
    m_inactivite->start();
}

void FrmTactileHO::clignoter(QWidget* widget)
{
    // The widget flashes blue for ClignotementMs on the station clock before the caller goes on.
    marquer(widget, true);
    horloge().attendreMs(ClignotementMs);
    marquer(widget, false);
}
