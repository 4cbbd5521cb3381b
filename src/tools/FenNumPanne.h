#pragma once

#include "distribution/FenetreModale.h"
#include "tools/ManuelPannes.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class Minuterie;
class Station;

// The fault manual: the faults the automaton logged (panne.txt, newest
// first) and, for a selected or typed fault code, its entry of the manual
// panne.mdb found through the state file grafcvar.h.
class FenNumPanne : public FenetreModale
{
    Q_OBJECT

public:
    static constexpr const char* DossierManuel = "Manuel Panne";

    explicit FenNumPanne(Station& station, QWidget* parent = nullptr);

    // The code lookup: the step of a fault code, -999 when grafcvar.h has
    // no line with it (or cannot be read up to it).
    int rechercherEtape(int code);

    QListWidget* List1() const { return m_liste; }
    QLineEdit* Text1() const { return m_code; }
    QPushButton* Command1() const { return m_trouver; }
    QPushButton* Command2() const { return m_quitter; }
    QPushButton* Command3() const { return m_monter; }
    QPushButton* Command4() const { return m_descendre; }
    QLabel* labelEtape() const { return m_etape; }
    QLabel* labelCommentaires() const { return m_commentaires; }
    QLabel* labelStatut() const { return m_statut; }
    QLabel* labelRelais() const { return m_relais; }
    QLabel* labelCapteurs() const { return m_capteurs; }
    // Why a search found nothing, or why the window is closing.
    QLabel* labelMessage() const { return m_message; }

public slots:
    void Trouver();

signals:
    // The technician used the window: the maintenance screen restarts its inactivity.
    void activite();

protected:
    void ouverture() override;
    void closeEvent(QCloseEvent* evenement) override;

private:
    bool chargerManuel();
    bool chargerJournal();
    void fermerApres(const QString& raison);
    void suivreSelection();
    void deplacer(int pas);
    void afficherNonTrouve();

    Station& m_station;
    ManuelPannes m_manuel;
    int m_derniereSelection = -5;
    bool m_etatsAbsentsSignales = false;
    Minuterie* m_suivi;

    QListWidget* m_liste;
    QStringList m_listeFichier;
    QLineEdit* m_code;
    QPushButton* m_trouver;
    QPushButton* m_quitter;
    QPushButton* m_monter;
    QPushButton* m_descendre;
    QLabel* m_etape;
    QLabel* m_commentaires;
    QLabel* m_statut;
    QLabel* m_relais;
    QLabel* m_capteurs;
    QLabel* m_message;
};
