#pragma once

#include "cycle/FenetreStation.h"
#include "integration/IndicateurReseau.h"

#include <functional>

class QLabel;
class QObject;
class QWidget;

// What the assembly of a station wires to its window: the start-up's and
// the service loop's part, the network lamp, the dispensing's counters and
// on-screen buttons, the mail's progress, what a person does at the window,
// and on a touch-screen cabinet the widget its windows cover. The main form
// implements it; a station without a window has SansFace.
class FaceStation : public FenetreStation, public IndicateurReseau
{
public:
    // "LAN" names the sales set aside (0: none).
    virtual void afficherVentesEcartees(int nombre) = 0;
    // The on-screen OK and Annuler buttons of a touch-screen cabinet.
    virtual void afficherBoutonsEcran(bool visibles) = 0;
    // Sending a mail, and encoding its attachments.
    virtual void afficherProgressionEnvoi(int pourcentage) = 0;
    virtual void afficherProgressionEncodage(int pourcentage) = 0;

    // What a person does at the window, answered by `reaction` as long as
    // `contexte` lives: the "Test Email" button, the window becoming the
    // active one again, one of the on-screen OK and Annuler buttons.
    virtual void quandTestEmail(QObject* contexte, std::function<void()> reaction) = 0;
    virtual void quandActivee(QObject* contexte, std::function<void()> reaction) = 0;
    virtual void quandBoutonEcran(QObject* contexte, std::function<void()> reaction) = 0;

    // The window a touch-screen cabinet's product list and maintenance
    // window cover, the label of the article's picture over it and its
    // scale; none without a window.
    virtual QWidget* widget() = 0;
    virtual QLabel* imageArticle() const = 0;
    virtual double facteur() const = 0;
};

// No window: a station run headless (the end-to-end tests' station
// processes) serves badges and keys as behind a dark screen.
class SansFace : public FaceStation
{
public:
    void montrer() override {}
    void afficherStatut(int, const QString&) override {}
    void activerClavierEcran(bool) override {}
    void allumerLampe() override {}
    void donnerFocus() override {}
    void afficherEtatReseau(bool) override {}
    void afficherVentesEcartees(int) override {}
    void afficherBoutonsEcran(bool) override {}
    void afficherProgressionEnvoi(int) override {}
    void afficherProgressionEncodage(int) override {}
    void quandTestEmail(QObject*, std::function<void()>) override {}
    void quandActivee(QObject*, std::function<void()>) override {}
    void quandBoutonEcran(QObject*, std::function<void()>) override {}
    QWidget* widget() override { return nullptr; }
    QLabel* imageArticle() const override { return nullptr; }
    double facteur() const override { return 1; }
};
