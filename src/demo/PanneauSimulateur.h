#pragma once

#include "peripherals/EcranLCDSimule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class PresentateurBadges;
class QLabel;
class QTimer;

// The demo's window onto the simulated cabinet, beside the station's own
// window: the LCD as the bytes written to its port (lcd.bin) drive it, the
// drum and the hatch as the simulated automaton leaves them
// (etat_automate.ini), and one button per demo badge, which sends its frame
// into the station's serial badge reader.
class PanneauSimulateur : public QWidget
{
    Q_OBJECT

public:
    using Badge = QPair<QString, QString>; // caption, frame

    static constexpr int IntervalleMs = 200;

    PanneauSimulateur(const QString& dossierStation, PresentateurBadges& presentateur, const QList<Badge>& badges,
        QWidget* parent = nullptr);

    QString ligneLCD(int index) const { return m_ecranLCD.ligne(index); }
    // Reads what the simulators wrote since the last look.
    void actualiser();
    void fermerTrappe();

private:
    QWidget* construireLCD();
    QWidget* construireArmoire();
    QWidget* construireBadges(const QList<Badge>& badges);
    void lireLCD();
    void lireArmoire();

    QString m_dossier;
    PresentateurBadges& m_presentateur;
    EcranLCDSimule m_ecranLCD;
    QLabel* m_lcd[EcranLCDSimule::Rangees] {};
    QLabel* m_tambour = nullptr;
    QLabel* m_trappe = nullptr;
    QLabel* m_dernierAppel = nullptr;
    QLabel* m_etat = nullptr;
    QTimer* m_minuterie = nullptr;
};
