#pragma once

#include <QObject>
#include <QString>

class ActionsService;
class Station;

// Turns the keys of the keyboard, the numeric keypad and the on-screen
// buttons into the two input buffers that the dialogs of a vending cycle
// poll (SaisieClavier, SaisieChiffres), and echoes keys while a dialog runs.
class Clavier : public QObject
{
    Q_OBJECT

public:
    // Where a key arrived: the main window (it previews every key) or the
    // hidden field that keeps the focus when the window does not.
    enum class Source
    {
        Fenetre,
        Text1
    };

    explicit Clavier(Station& station, QObject* parent = nullptr);

    void setActions(ActionsService* actions) { m_actions = actions; }

    // A key press with its text and Qt key code; true when consumed.
    bool touchePressee(const QString& texte, int codeTouche, Source source = Source::Fenetre);
    // A key release; true when consumed (Enter, Escape).
    bool toucheRelachee(int codeTouche, Source source = Source::Fenetre);
    // A click on an on-screen key, by its caption: "0" to "9", "OK", "ANN".
    void boutonClique(const QString& legende);

    // Key preview for the main window: install on it.
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ajouterChiffre(QChar chiffre, Source source);
    void repliZero();
    void echo(const QString& touche);
    void distributionService();
    void finDeSaisie();

    Station& m_station;
    ActionsService* m_actions = nullptr;
};
