#pragma once

#include "peripherals/EcranLCDSimule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class Base;
class PresentateurBadges;
class QLabel;
class Station;
class QTimer;

// The demo's window onto the simulated cabinet, beside the station's own
// window: the LCD as the bytes written to its port (lcd.bin) drive it, the
// drum and the hatch as the simulated automaton leaves them
// (etat_automate.ini), and one button per demo badge, which sends its frame
// into the station's serial badge reader. Once given the station, it also
// shows how full each of its cabinets is, read on a connection of its own.
class PanneauSimulateur : public QWidget
{
    Q_OBJECT

public:
    using Badge = QPair<QString, QString>; // caption, frame

    static constexpr int IntervalleMs = 200;

    PanneauSimulateur(const QString& dossierStation, PresentateurBadges& presentateur, const QList<Badge>& badges,
        QWidget* parent = nullptr);
    ~PanneauSimulateur() override;

    QString ligneLCD(int index) const { return m_ecranLCD.ligne(index); }
    // Reads what the simulators wrote since the last look.
    void actualiser();
    void fermerTrappe();

    void suivreRemplissage(const Station& station);
    QString texteRemplissage() const;
    // One line per cabinet: loaded slots over all slots, and the fill rate.
    static QString texteRemplissage(const Base& base, const QList<int>& armoires);

private:
    QWidget* construireLCD();
    QWidget* construireArmoire();
    QWidget* construireBadges(const QList<Badge>& badges);
    void lireLCD();
    void lireArmoire();
    void lireRemplissage();

    QString m_dossier;
    PresentateurBadges& m_presentateur;
    EcranLCDSimule m_ecranLCD;
    QLabel* m_lcd[EcranLCDSimule::Rangees] {};
    QLabel* m_tambour = nullptr;
    QLabel* m_trappe = nullptr;
    QLabel* m_dernierAppel = nullptr;
    QLabel* m_etat = nullptr;
    QLabel* m_remplissage = nullptr;
    const Station* m_station = nullptr;
    std::unique_ptr<Base> m_base;
    QTimer* m_minuterie = nullptr;
};
