#pragma once

#include "simulation/EcranLCDSimule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class Base;
class LecteurDemo;
class PresentateurBadges;
class QLabel;
class Station;
class QTimer;

// The demo's window onto the simulated cabinet, beside the station's own
// window: the LCD as the bytes written to its port (lcd.bin) drive it, the
// drum and the hatch as the simulated automaton leaves them
// (etat_automate.ini), and one button per demo badge, which presents it to
// the demo's reader: its frame into the serial badge reader, a key into the
// key reader, a card into the card reader, a tag into a tag reader's field;
// the readers that hold a badge have a button to take it back.
// Once given the station, it also shows how full each of its cabinets is,
// read on a connection of its own.
class PanneauSimulateur : public QWidget
{
    Q_OBJECT

public:
    using Badge = QPair<QString, QString>; // caption, what the reader gives

    static constexpr int IntervalleMs = 200;

    PanneauSimulateur(const QString& dossierStation, LecteurDemo& lecteur, const QList<Badge>& badges,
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
    // Presents a badge to the demo's reader; an empty value takes it back.
    bool presenter(const QString& valeur);
    bool presenterCarte(const QString& uid);
    void lireLCD();
    void lireArmoire();
    void lireRemplissage();

    QString m_dossier;
    LecteurDemo& m_lecteur;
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
