/*
 * A modal window pairing the automaton's fault log with the fault manual. ouverture() loads
 * panne.mdb and panne.txt from the station folder, closing the window with a message when either
 * fails, then starts a 100 ms timer. The timer follows the list's selection and copies the
 * selected entry's code into the field. Trouver() turns that code into a step through grafcvar.h
 * and shows the step's manual row. Button clicks, edits and list presses emit activite().
 */
#include "tools/FenNumPanne.h"

#include "core/FonctionUtilitaires.h"
#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "tools/EtatsAutomate.h"
#include "tools/JournalPannes.h"

#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

const QString ContexteOuverture = QStringLiteral("fennumpanne Form_Activate");
const QString ContexteRecherche = QStringLiteral("fennumpanne Find");
const QString NonTrouve = QStringLiteral("Not found");
constexpr int SuiviMs = 100;

QLabel* etiquette(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QByteArray lireTout(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return fichier.readAll();
}

} // namespace

FenNumPanne::FenNumPanne(Station& station, QWidget* parent)
    : FenetreModale(station.horloge(), parent)
    , m_station(station)
    , m_suivi(station.horloge().creerMinuterie(this))
    , m_liste(new QListWidget(this))
    , m_code(new QLineEdit(this))
    , m_trouver(new QPushButton(QStringLiteral("Find"), this))
    , m_quitter(new QPushButton(QStringLiteral("QUITTER"), this))
    , m_monter(new QPushButton(QStringLiteral("▲"), this))
    , m_descendre(new QPushButton(QStringLiteral("▼"), this))
    , m_etape(etiquette(this))
    , m_commentaires(etiquette(this))
    , m_statut(etiquette(this))
    , m_relais(etiquette(this))
    , m_capteurs(etiquette(this))
    , m_message(etiquette(this))
{
    setWindowTitle(QStringLiteral("Numero de panne"));
    resize(760, 520);
    // Digits only and at most nine, so a typed code always fits an int.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_code));

    auto* fiche = new QFormLayout;
    fiche->addRow(QStringLiteral("Code panne"), m_code);
    fiche->addRow(QStringLiteral("Etape"), m_etape);
    fiche->addRow(QStringLiteral("Commentaires"), m_commentaires);
    fiche->addRow(QStringLiteral("Statut"), m_statut);
    fiche->addRow(QStringLiteral("Relais"), m_relais);
    fiche->addRow(QStringLiteral("Capteurs"), m_capteurs);

    auto* grille = new QGridLayout(this);
    grille->addWidget(m_liste, 0, 0, 4, 1);
    grille->addWidget(m_monter, 0, 1);
    grille->addWidget(m_descendre, 1, 1);
    grille->addLayout(fiche, 0, 2, 2, 2);
    grille->addWidget(m_trouver, 2, 2);
    grille->addWidget(m_quitter, 2, 3);
    grille->addWidget(m_message, 3, 2, 1, 2);
    grille->setColumnStretch(0, 3);
    grille->setColumnStretch(2, 2);

    connect(m_trouver, &QPushButton::clicked, this, &FenNumPanne::Trouver);
    connect(m_code, &QLineEdit::returnPressed, this, &FenNumPanne::Trouver);
    connect(m_quitter, &QPushButton::clicked, this, &QWidget::close);
    connect(m_monter, &QPushButton::clicked, this, [this] { deplacer(-1); });
    connect(m_descendre, &QPushButton::clicked, this, [this] { deplacer(1); });
    for (QPushButton* bouton : { m_trouver, m_monter, m_descendre })
        connect(bouton, &QPushButton::clicked, this, &FenNumPanne::activite);
    connect(m_code, &QLineEdit::textEdited, this, &FenNumPanne::activite);
    connect(m_liste, &QListWidget::itemPressed, this, &FenNumPanne::activite);
    m_suivi->setInterval(SuiviMs);
    connect(m_suivi, &Minuterie::tic, this, &FenNumPanne::suivreSelection);
}

void FenNumPanne::ouverture()
{
    // -5 matches no row, so the first selected row after each opening is looked up, even if it was
    // selected before.
    m_derniereSelection = -5;
    m_etatsAbsentsSignales = false;
    // The timer starts only when both files loaded, so a window that is closing never follows the
    // selection.
    if (!chargerManuel() || !chargerJournal())
        return;
    m_suivi->start();
}

void FenNumPanne::closeEvent(QCloseEvent* evenement)
{
    m_suivi->stop();
    FenetreModale::closeEvent(evenement);
}

bool FenNumPanne::chargerManuel()
{
    const QString fichier = FonctionUtilitaires::cheminSansCasse(m_station.dossier(), { QLatin1String(DossierManuel), QStringLiteral("panne.mdb") });
    // An empty path is taken as the manual being absent.
    if (fichier.isEmpty()) {
        fermerApres(QStringLiteral("Manuel de pannes absent"));
        return false;
    }
    if (!m_manuel.ouvrir(fichier)) {
        m_station.journal().EcrireErreur(ContexteOuverture, m_manuel.erreur());
        fermerApres(QStringLiteral("Manuel de pannes illisible"));
        return false;
    }
    return true;
}

bool FenNumPanne::chargerJournal()
{
    const QString fichier = FonctionUtilitaires::cheminSansCasse(m_station.dossier(), { QStringLiteral("panne.txt") });
    if (fichier.isEmpty()) {
        fermerApres(QStringLiteral("Aucune panne enregistrée"));
        return false;
    }
    const JournalPannes::Lecture lecture = JournalPannes::lire(lireTout(fichier));
    // An incomplete last entry is logged, but the complete entries are still listed.
    if (!lecture.complet)
        m_station.journal().EcrireErreur(ContexteOuverture, QStringLiteral("panne.txt : dernière panne incomplète, ignorée"));
    m_listeFichier = lecture.entrees;
    m_liste->clear();
    // Reverse order: the last entry of the file heads the list.
    for (auto entree = m_listeFichier.crbegin(); entree != m_listeFichier.crend(); ++entree)
        m_liste->addItem(*entree);
    return true;
}

// The technician sees why the window goes away again.
void FenNumPanne::fermerApres(const QString& raison)
{
    m_message->setText(raison);
    // The reason stays on screen for two seconds of the station's clock before the window closes.
    horloge().AttendreSecondes(2);
    close();
}

int FenNumPanne::rechercherEtape(int code)
{
    const QString fichier = FonctionUtilitaires::cheminSansCasse(m_station.dossier(), { QLatin1String(DossierManuel), QStringLiteral("grafcvar.h") });
    if (fichier.isEmpty()) {
        // Without the state file no code can be found: said on screen each
        // time, logged once per opening.
        const QString raison = QStringLiteral("grafcvar.h absent du dossier \"%1\"").arg(QLatin1String(DossierManuel));
        m_message->setText(raison);
        if (!m_etatsAbsentsSignales)
            m_station.journal().EcrireErreur(ContexteRecherche, raison);
        m_etatsAbsentsSignales = true;
        return EtatsAutomate::NonTrouve;
    }
    const EtatsAutomate::Recherche recherche = EtatsAutomate::rechercher(lireTout(fichier), code);
    // An empty error also clears the message of an earlier search.
    m_message->setText(recherche.erreur);
    if (!recherche.erreur.isEmpty())
        m_station.journal().EcrireErreur(ContexteRecherche, recherche.erreur);
    return recherche.etape;
}

void FenNumPanne::Trouver()
{
    const QString texte = m_code->text().trimmed();
    // An empty field leaves the screen as it is.
    if (texte.isEmpty())
        return;
    bool ok = false;
    const int code = texte.toInt(&ok);
    // A log entry whose code is not a number finds nothing: the previous
    // fault's texts must not stay on screen as if they were its own.
    if (!ok || code < 0) {
        m_message->setText(QStringLiteral("Code de panne illisible : %1").arg(texte));
        afficherNonTrouve();
        return;
    }
    const int etape = rechercherEtape(code);
    // A step with no row in the manual is shown like a code not found.
    const ManuelPannes::Etape* ligne = etape == EtatsAutomate::NonTrouve ? nullptr : m_manuel.trouver(etape);
    if (!ligne) {
        afficherNonTrouve();
        return;
    }
    m_etape->setText(QString::number(etape));
    // A NULL column shows as empty, never as the previous fault's text.
    m_commentaires->setText(ligne->commentaires.toString());
    m_statut->setText(ligne->statut.toString());
    m_relais->setText(ligne->relais.toString());
    m_capteurs->setText(ligne->capteurs.toString());
}

void FenNumPanne::afficherNonTrouve()
{
    // Every text field is emptied, so nothing of an earlier fault stays next to "Not found".
    m_etape->setText(NonTrouve);
    m_commentaires->clear();
    m_statut->clear();
    m_relais->clear();
    m_capteurs->clear();
}

void FenNumPanne::suivreSelection()
{
    const int position = m_liste->currentRow();
    // Only a selected row that differs from the one last handled is looked up. Otherwise each tick
    // would overwrite a code typed by hand.
    if (position < 0 || !m_liste->currentItem()->isSelected() || position == m_derniereSelection)
        return;
    m_derniereSelection = position;
    const QString entree = m_liste->currentItem()->text();
    const qsizetype tab = entree.indexOf(QLatin1Char('\t'));
    // The code is the four characters after the first tab, trimmed; e.g. "x\t0123 text" gives
    // "0123", read as 123 by Trouver(). An entry without a tab empties the field, so Trouver()
    // does nothing.
    m_code->setText(tab < 0 ? QString() : entree.mid(tab + 1, 4).trimmed());
    Trouver();
}

void FenNumPanne::deplacer(int pas)
{
    const int position = m_liste->currentRow() + pas;
    // No wrapping at either end; with no current row, ▼ goes to row 0. The timer then picks up the
    // new row and runs the search.
    if (position < 0 || position >= m_liste->count())
        return;
    m_liste->setCurrentRow(position);
}
