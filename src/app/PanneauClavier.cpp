/*
 * Builds the twelve-key on-screen pad. Each caption from legendes() becomes a button, placed on
 * the grid by the Positions entry at the same index. A click hands that caption to the Clavier, as
 * a physical key would. The keys never take focus. appliquerEchelle sizes keys, fonts and spacing
 * together, starting from scale 1.0 in the constructor.
 */
#include "app/PanneauClavier.h"

#include "cycle/Clavier.h"

#include <QGridLayout>
#include <QPushButton>

namespace {

// Position of each Command1 key on a telephone-style pad: 7 8 9 on top,
// ANN 0 OK at the bottom.
struct Case
{
    int ligne;
    int colonne;
};

// Indexed like legendes(): entry i places caption i, so "0" sits at row 3, column 1 and "ANN"
// (index 11) at row 3, column 0.
constexpr Case Positions[] = { { 3, 1 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 0, 0 }, { 0, 1 },
    { 0, 2 }, { 3, 2 }, { 3, 0 } };

constexpr int TailleTouche = 64;
constexpr int TaillePolice = 26;

} // namespace

PanneauClavier::PanneauClavier(Clavier& clavier, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("SSPanelClavier"));
    auto* grille = new QGridLayout(this);
    const QStringList captions = legendes();
    for (int i = 0; i < captions.size(); ++i) {
        auto* touche = new QPushButton(captions.at(i), this);
        touche->setObjectName(QStringLiteral("Command1_%1").arg(i));
        touche->setFocusPolicy(Qt::NoFocus);
        // Digits share the role "chiffre"; OK and ANN each carry their own caption as role.
        touche->setProperty("role", i < 10 ? "chiffre" : captions.at(i));
        connect(touche, &QPushButton::clicked, &clavier, [&clavier, caption = captions.at(i)] { clavier.boutonClique(caption); });
        grille->addWidget(touche, Positions[i].ligne, Positions[i].colonne);
        m_touches.append(touche);
    }
    appliquerEchelle(1.0);
}

QStringList PanneauClavier::legendes()
{
    return { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
        QStringLiteral("OK"), QStringLiteral("ANN") };
}

void PanneauClavier::appliquerEchelle(double facteur)
{
    const int cote = qRound(TailleTouche * facteur);
    for (QPushButton* touche : m_touches) {
        touche->setFixedSize(cote, cote);
        QFont police = touche->font();
        // The word keys get a smaller face so that "ANN" fits its key.
        const double taille = touche->text().size() > 1 ? TaillePolice * 0.65 : TaillePolice;
        // At factor 1.25 a key is 80 pixels, a digit gets qRound(32.5) = 33 pixels and "OK" or
        // "ANN" gets qRound(21.125) = 21; the 8-pixel floor only matters at tiny factors.
        police.setPixelSize(qMax(8, qRound(taille * facteur)));
        police.setBold(true);
        touche->setFont(police);
    }
    layout()->setSpacing(qRound(10 * facteur));
}
