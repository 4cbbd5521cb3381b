#pragma once

#include "distribution/FenetreModale.h"
#include "maintenance/ModeleMachine.h"

#include <QColor>
#include <QList>
#include <QPointer>

#include <memory>

class Base;
class FenNumPanne;
class Minuterie;
class ProgessBarre;
class QFrame;
class QLabel;
class QPushButton;
class Station;
class debesGestX;

// The maintenance window of a touch-screen station, opened by a
// maintenance badge: refill every cabinet (after a question), choose one of
// the station's cabinets, empty and load its slots column by column and see
// its fill rate, and behind the expert label the I/O test console and the
// fault manual. It works on a database connection of its own and closes
// itself, and any tool open over it, after 60 seconds without a press on its
// working buttons.
class FrmMaintenance : public FenetreModale
{
    Q_OBJECT

public:
    static constexpr int InactiviteMs = 60000;
    static constexpr int ColonnesMax = 36;
    static constexpr int EtagesMax = 13;
    static constexpr const char* TagVide = "vide";
    static constexpr const char* ContexteLecture = "LireColonne";
    static constexpr const char* ContexteChargement = "frmMaintenance Form_Load";

    static const QColor CouleurColonne;
    static const QColor CouleurColonneChoisie;
    static const QColor CouleurEtageVide;
    static const QColor CouleurEtageCharge;

    explicit FrmMaintenance(Station& station, QWidget* parent = nullptr);
    ~FrmMaintenance() override;

    const ModeleMachine::Armoire& armoire() const { return m_armoire; }
    // The station's cabinets N .. N + C - 1 offered for "Vider" and the gauge.
    const QList<int>& armoires() const { return m_armoires; }
    // The button choosing cabinet `numero`; nullptr when the station has
    // only one cabinet (no choice shown) or not that one.
    QPushButton* boutonArmoire(int numero) const;
    int colonneChoisie() const { return m_colonne; }

    QPushButton* Command1() const { return m_toutRemplir; }
    QPushButton* Command2() const { return m_vider; }
    QPushButton* Command3(int colonne) const { return m_colonnes.at(colonne - 1); }
    QPushButton* Command4(int etage) const { return m_etages.at(etage - 1); }
    QPushButton* Command5() const { return m_quitterPanneau; }
    QPushButton* Command6() const { return m_valider; }
    QPushButton* Command7() const { return m_quitter; }
    QPushButton* Command8() const { return m_controleMoteurs; }
    QPushButton* Command9() const { return m_listePannes; }
    QLabel* LabelMenuExpert() const { return m_expert; }
    QLabel* Label3() const { return m_message; }
    // The result line of the column panel.
    QLabel* messagePanneau() const { return m_messagePanneau; }
    ProgessBarre* TauxRempli() const { return m_taux; }
    QFrame* Frame1() const { return m_panneau; }
    // The "Tout Remplir" question and its answers.
    QFrame* confirmation() const { return m_confirmation; }
    QPushButton* boutonConfirmer() const { return m_confirmer; }
    QPushButton* boutonAnnulerRemplissage() const { return m_annulerRemplissage; }
    // The floor button's state: "vide", or its floor number.
    QString tag(int etage) const;
    // The tool windows while they are open.
    debesGestX* console() const;
    FenNumPanne* manuel() const;

protected:
    void ouverture() override;
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void construire();
    QFrame* construirePanneau();
    QFrame* construireConfirmation();
    void construireChoixArmoires();
    void choisirArmoire(int numero);
    void lireArmoire(int numero);
    static QPushButton* boutonPanneau(QWidget* panneau, const QString& nom, int numero);
    void charger();
    void activer();
    void rafraichirTaux();
    void redemarrerInactivite();
    void inactivite();

    void demanderRemplissage();
    void annulerRemplissage();
    void toutRemplir();
    void ouvrirPanneau();
    void fermerPanneau();
    void choisirColonne(int colonne);
    void basculerEtage(int etage);
    void marquerEtage(int etage, bool vide);
    void valider();
    void reinitialiserColonnes();
    void afficherExpert();
    void ouvrirConsole();
    void ouvrirManuel();
    QString texteSucces() const;
    QString texteErreur() const;

    Station& m_station;
    std::unique_ptr<Base> m_base;
    QList<int> m_armoires;
    ModeleMachine::Armoire m_armoire;
    int m_colonne = 0;
    Minuterie* m_inactivite;
    QPointer<debesGestX> m_console;
    QPointer<FenNumPanne> m_manuel;

    QPushButton* m_toutRemplir = nullptr;
    QPushButton* m_vider = nullptr;
    QPushButton* m_quitter = nullptr;
    QPushButton* m_controleMoteurs = nullptr;
    QPushButton* m_listePannes = nullptr;
    QLabel* m_expert = nullptr;
    QLabel* m_message = nullptr;
    ProgessBarre* m_taux = nullptr;
    QFrame* m_panneau = nullptr;
    QList<QPushButton*> m_colonnes;
    QList<QPushButton*> m_etages;
    QPushButton* m_valider = nullptr;
    QPushButton* m_quitterPanneau = nullptr;
    QLabel* m_messagePanneau = nullptr;
    QLabel* m_titreColonnes = nullptr;
    QLabel* m_titreTaux = nullptr;
    QWidget* m_choixArmoires = nullptr;
    QList<QPushButton*> m_boutonsArmoires;
    QFrame* m_confirmation = nullptr;
    QPushButton* m_confirmer = nullptr;
    QPushButton* m_annulerRemplissage = nullptr;
};
