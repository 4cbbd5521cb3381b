#pragma once

#include "peripherals/EcranLCDSimule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class LecteurDemo;
class QLabel;
class QTimer;

// The demo's window onto the simulated cabinet, beside the station's own
// window: the LCD as the bytes written to its port (lcd.bin) drive it, the
// drum and the hatch as the simulated automaton leaves them
// (etat_automate.ini), and one button per demo badge, which presents it to
// the demo's reader: its frame into the serial badge reader, a key into the
// key reader, a card into the card reader, a tag into a tag reader's field;
// the readers that hold a badge have a button to take it back.
class PanneauSimulateur : public QWidget
{
    Q_OBJECT

public:
    using Badge = QPair<QString, QString>; // caption, what the reader gives

    static constexpr int IntervalleMs = 200;

    PanneauSimulateur(const QString& dossierStation, LecteurDemo& lecteur, const QList<Badge>& badges,
        QWidget* parent = nullptr);

    QString ligneLCD(int index) const { return m_ecranLCD.ligne(index); }
    // Reads what the simulators wrote since the last look.
    void actualiser();
    void fermerTrappe();

private:
    QWidget* construireLCD();
    QWidget* construireArmoire();
    QWidget* construireBadges(const QList<Badge>& badges);
    // Presents a badge to the demo's reader; an empty value takes it back.
    bool presenter(const QString& valeur);
    void lireLCD();
    void lireArmoire();

    QString m_dossier;
    LecteurDemo& m_lecteur;
    EcranLCDSimule m_ecranLCD;
    QLabel* m_lcd[EcranLCDSimule::Rangees] {};
    QLabel* m_tambour = nullptr;
    QLabel* m_trappe = nullptr;
    QLabel* m_dernierAppel = nullptr;
    QLabel* m_etat = nullptr;
    QTimer* m_minuterie = nullptr;
};
