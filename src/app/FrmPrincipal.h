#pragma once

#include "app/FaceStation.h"
#include "core/SortieAffichage.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <array>

class CadreLcd;
class Clavier;
class PanneauClavier;
class QLabel;
class QProgressBar;
class QPushButton;
class Station;

// The station's main window "Vovizude VER". Keypad cabinets: the two
// display lines on a large LCD-like panel, the status labels and lamps, no
// on-screen keypad. Touch-screen cabinets: the lines on a message panel, the
// on-screen keypad below it (enabled while a dialog takes keys) and the
// customer's logo (logo.jpg of the station folder). Laid out for 800x600
// and scaled to whatever screen it fills. Every key typed on it goes to the
// Clavier first.
class FrmPrincipal : public QWidget, public SortieAffichage, public FaceStation
{
    Q_OBJECT

public:
    static constexpr int LargeurConception = 800;
    static constexpr int HauteurConception = 600;

    FrmPrincipal(Station& station, Clavier& clavier, QWidget* parent = nullptr);
    ~FrmPrincipal() override;

    // Label1 / Label2 and Label5 / Label6, and LabelDebug emptied.
    void afficher(const QString& ligne1, const QString& ligne2) override;

    // Full screen, above everything, also without a window manager.
    void montrer() override;
    // Full screen (the kiosk) or an 800x600 window beside others (demo, desk).
    void setPleinEcran(bool pleinEcran) { m_pleinEcran = pleinEcran; }
    // Label4 element 0 or 1.
    void afficherStatut(int index, const QString& texte) override;
    void activerClavierEcran(bool actif) override;
    // The status lamp Label3 turns green.
    void allumerLampe() override;
    void donnerFocus() override;
    // The network lamp: unknown (grey) until the first check.
    void afficherEtatReseau(bool connecte) override;
    // "LAN" becomes "LAN - n vente(s) en attente" in amber while sales are set aside.
    void afficherVentesEcartees(int nombre) override;

    PanneauClavier* panneauClavier() const { return m_panneau; }
    // The on-screen OK and Annuler buttons of a touch-screen cabinet: they
    // answer a prompt as the keypad's OK and ANN keys do, and go away.
    void afficherBoutonsEcran(bool visibles) override;
    QPushButton* CmdOK() const { return m_cmdOK; }
    QPushButton* CmdAnnuler() const { return m_cmdAnnuler; }
    // The article's picture of a touch-screen cabinet, over the left of the
    // window; hidden until a picture is loaded into it.
    QLabel* imageArticle() const override { return m_imageArticle; }
    // The scale of the window against its 800x600 layout.
    double facteur() const override { return m_facteur; }
    QPushButton* boutonTestEmail() const { return m_cmdSendMail; }

    QWidget* widget() override { return this; }
    void quandTestEmail(QObject* contexte, std::function<void()> reaction) override;
    void quandActivee(QObject* contexte, std::function<void()> reaction) override;
    void quandBoutonEcran(QObject* contexte, std::function<void()> reaction) override;

public slots:
    // ProgressBar1 (sending a mail) and ProgressBar2 (encoding its attachments).
    void afficherProgressionEnvoi(int pourcentage) override;
    void afficherProgressionEncodage(int pourcentage) override;

signals:
    // The "Test Email" button CmdSendMail was pressed.
    void testEmailDemande();
    // The window was asked to close: the station takes its orderly end
    // instead, and the window goes with it.
    void fermetureDemandee();
    // The window became the active one again.
    void activee();
    // CmdOK or CmdAnnuler was pressed.
    void boutonEcranUtilise();

protected:
    void changeEvent(QEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;

private:
    QWidget* construireBandeau();
    QWidget* construireEcran();
    QWidget* construirePied();
    QWidget* construirePanneauMessage();
    QWidget* construireBoutonsEcran();
    void boutonEcran(const QString& legende);
    void chargerLogo();
    QLabel* nouveauLabel(const QString& nom, int taillePolice, bool monospace = false);
    QProgressBar* nouvelleBarre(const QString& nom);
    void appliquerStatuts();
    void appliquerEchelle(double facteur);
    static void colorer(QLabel* label, const char* propriete, const QVariant& valeur);

    Station& m_station;
    CadreLcd* m_ecran = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    std::array<QLabel*, 2> m_label4 {};
    QLabel* m_labelDebug = nullptr;
    QLabel* m_reseau = nullptr;
    PanneauClavier* m_panneau = nullptr;
    QWidget* m_panneauMessage = nullptr;
    QLabel* m_label5 = nullptr;
    QLabel* m_label6 = nullptr;
    QLabel* m_picture1 = nullptr;
    QLabel* m_imageArticle = nullptr;
    QPushButton* m_cmdSendMail = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QProgressBar* m_progressBar2 = nullptr;
    Clavier& m_clavier;
    QWidget* m_boutonsEcran = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdAnnuler = nullptr;
    // Every label with its font size at 800x600.
    QList<QPair<QLabel*, int>> m_polices;
    double m_facteur = 0;
    bool m_pleinEcran = true;
};
