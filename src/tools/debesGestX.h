#pragma once

#include "distribution/FenetreModale.h"
#include "tools/CarteArcPci.h"

#include <QList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class Minuterie;
class Station;

// The I/O test console of the 64-line card: each button switches output
// lines and lights an indicator; the card's inputs (hatch sensors, door
// safety, drum encoder, column pulses) are shown while the window is open.
// Output lines are written 0 to activate and 1 to release.
class debesGestX : public FenetreModale
{
    Q_OBJECT

public:
    static constexpr int Carte = 1;
    static constexpr int TrappesMax = 13;
    static constexpr int LigneCOFP = 7;
    static constexpr int LigneToutes = 8;
    static constexpr int PeriodeLectureMs = 20;
    static constexpr int ImpulsionsParTour = 36;

    explicit debesGestX(Station& station, QWidget* parent = nullptr);

    // Hatch count of the cabinet type (automat.ini [Type] Machine1).
    static int nombreTrappes(int typeMachine);

    int trappes() const { return m_trappes; }
    int compteurImpulsions() const { return m_compteur; }
    int codeur() const { return m_codeur; }
    bool lectureActive() const;

    QPushButton* CmDP(int trappe) const { return m_ouvrir.at(trappe - 1); }
    QPushButton* Command1(int trappe) const { return m_fermer.at(trappe - 1); }
    QLabel* indicateurTrappe(int trappe) const { return m_voyantsTrappe.at(trappe - 1); }
    QLabel* capteurTrappe(int trappe) const { return m_capteursTrappe.at(trappe - 1); }
    QPushButton* bouton(const QString& nom) const;
    QLabel* indicateur(const QString& nom) const;
    QLineEdit* Text1() const { return m_statut; }
    QLineEdit* TcptCP1() const { return m_texteCompteur; }
    QLineEdit* Tcpt() const { return m_texteCodeur; }

signals:
    // A button was pressed: the maintenance screen restarts its inactivity.
    void activite();

protected:
    void ouverture() override;
    void closeEvent(QCloseEvent* evenement) override;

private:
    struct LigneSimple
    {
        QPushButton* bouton;
        QLabel* voyant;
        int ligne;
        int etat;
    };

    QPushButton* creerBouton(const QString& nom, const QString& texte);
    QLabel* creerVoyant(const QString& nom);
    void construire();
    void ajouterLigneSimple(const QString& nom, const QString& texte, const QString& voyant, int ligne);
    bool initialiserCarte();

    void basculer(LigneSimple& ligne);
    void cofp();
    void ouvrirTrappe(int n);
    void fermerTrappe(int n);
    void toutOuvert();
    void toutFerme();
    void relacherAutres(int n);
    void relacher(int n);
    void ecrireAdresse(int n);
    void ecrire(int ligne, int valeur);
    void rendreCarte();
    bool trappeActive() const;
    void attendre(int ms);
    void lireEntrees();
    void afficherCompteur();

    Station& m_station;
    CarteArcPci m_carte;
    Minuterie* m_lecture;
    int m_trappes = 7;
    bool m_carteInitialisee = false;
    // What to undo on closing: whether this console wrote a line, and
    // whether it switched the card's outputs on.
    bool m_lignesEcrites = false;
    bool m_sortiesActivees = false;
    int32_t m_dernierStatut = CarteArcPci::Succes;

    QList<LigneSimple> m_lignes;
    std::array<int, TrappesMax> m_etatsTrappes {};
    int m_etatToutes = 1;
    int m_compteur = 0;
    int m_codeur = 0;
    int m_impulsionPrecedente = -1;

    QList<QPushButton*> m_ouvrir;
    QList<QPushButton*> m_fermer;
    QList<QLabel*> m_voyantsTrappe;
    QList<QLabel*> m_capteursTrappe;
    QList<QLabel*> m_bitsCodeur;
    QLineEdit* m_statut = nullptr;
    QLineEdit* m_texteCompteur = nullptr;
    QLineEdit* m_texteCodeur = nullptr;
};
