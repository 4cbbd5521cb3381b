#pragma once

#include "distribution/FenetreModale.h"

#include <QList>
#include <QString>

#include <array>

class DepotImages;
class Minuterie;
class QFrame;
class QLabel;
class QPushButton;
class Station;

// The touch-screen product list: the articles loaded in the machines of
// the cabinet group that the employee's quota profile allows, five to a
// page with their pictures. Touching one shows its quota refusal or opens a
// detail panel with a large picture and OK / Annuler. Closes on OK,
// Annuler or 60 seconds without a touch; CodeChoisi() is the article code
// chosen, 0 for none.
class FrmTactileHO : public FenetreModale
{
    Q_OBJECT

public:
    static constexpr int EntreesParPage = 5;
    static constexpr int InactiviteMs = 60000;
    static constexpr int DureeRefusS = 2;
    static constexpr int DureeIndisponibleS = 3;
    static constexpr int ClignotementMs = 100;
    // Twips of the original layout, 15 to a pixel of the 800x600 layout.
    static constexpr double HauteurGrandeImage = 6375 / 15.0;
    static constexpr QSize TailleVignette { 96, 72 };

    struct Article
    {
        double CodeArticle = 0;
        QString Designation;
        QString Taille;
        QString Image;
        int Famille = 0;
        qint64 ReferenceArticle = 0;
    };

    // Keys go on to the window `parent` (whose keypad filter serves the
    // service key "F"); the form covers that window.
    FrmTactileHO(Station& station, DepotImages& images, QWidget* parent = nullptr);

    double CodeChoisi() const { return m_codeChoisi; }
    const QList<Article>& articles() const { return m_articles; }
    int positionPage() const { return m_position; }

    // Entry k (1 to 5): its panel, labels and small picture.
    QFrame* entree(int k) const { return m_entrees.at(static_cast<size_t>(k - 1)).panneau; }
    QLabel* designation(int k) const { return m_entrees.at(static_cast<size_t>(k - 1)).designation; }
    QLabel* taille(int k) const { return m_entrees.at(static_cast<size_t>(k - 1)).taille; }
    QLabel* vignette(int k) const { return m_entrees.at(static_cast<size_t>(k - 1)).image; }
    QPushButton* boutonPrecedent() const { return m_precedent; }
    QPushButton* boutonSuivant() const { return m_suivant; }
    QFrame* panneauDetail() const { return m_detail; }
    QLabel* grandeImage() const { return m_grandeImage; }
    QPushButton* boutonOK() const { return m_ok; }
    QPushButton* boutonAnnuler() const { return m_annuler; }
    QLabel* panneauMessage() const { return m_message; }

protected:
    void ouverture() override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    void keyReleaseEvent(QKeyEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct Entree
    {
        QFrame* panneau = nullptr;
        QLabel* image = nullptr;
        QLabel* designation = nullptr;
        QLabel* taille = nullptr;
    };

    void construire();
    QWidget* construireListe();
    void construireDetail();
    bool chargerArticles();
    void afficherLigne(int k, int ligne);
    void pageSuivante();
    void pagePrecedente();
    void remplirPage();
    void toucher(int k);
    bool quotaRefuse(const Article& article);
    void ouvrirDetail(const Article& article);
    void choisir(double code);
    void inactivite();
    void redemarrerInactivite();
    void clignoter(QWidget* widget);
    double facteur() const;

    Station& m_station;
    DepotImages& m_images;
    Minuterie* m_inactivite;
    QList<Article> m_articles;
    int m_position = 0;
    int m_ligneChoisie = 0;
    double m_codeChoisi = 0;

    std::array<Entree, EntreesParPage> m_entrees {};
    QPushButton* m_precedent = nullptr;
    QPushButton* m_suivant = nullptr;
    QFrame* m_detail = nullptr;
    QLabel* m_designationDetail = nullptr;
    QLabel* m_grandeImage = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_annuler = nullptr;
    QLabel* m_message = nullptr;
};
