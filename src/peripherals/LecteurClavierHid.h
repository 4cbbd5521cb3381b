#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/ComportementLecteur.h"
#include "peripherals/DecodeurClavierHid.h"
#include "peripherals/SourceTrames.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

class Station;

// The keyboard-emulation reader (reader kind 9): a USB reader that types
// the badge number as key presses, read from its own input device
// (PeripheriqueHID of [Badge], /dev/input/by-id/...-event-kbd). The device
// is grabbed, so its digits never reach the station's keypad nor any
// window; a device that refuses the grab (any other file of input events)
// is logged once and read all the same. A device that goes away is looked
// for again every second and logged once when lost and once when back.
class LecteurClavierHid : public SourceTrames
{
public:
    static constexpr TypeLecteur Type = static_cast<TypeLecteur>(9);
    static constexpr int NouvelEssaiMs = 1000;

    explicit LecteurClavierHid(Station& station);
    ~LecteurClavierHid() override;

    // Polled every 100 ms; the characters typed are the badge number.
    static ComportementLecteur comportement();

    // Reads the settings and opens the device; false (and logged) when the
    // settings are wrong or the device cannot be opened.
    bool initialiser();
    QString lireTrame() override;
    void fermer() override;

private:
    bool ouvrir();
    void lire();
    void verifierChemin();
    void perdre(const QString& raison);

    Station& m_station;
    QString m_chemin;
    std::unique_ptr<DecodeurClavierHid> m_decodeur;
    int m_fd = -1;
    bool m_perdu = false;
    bool m_saisieRefuseeSignalee = false;
    QElapsedTimer m_depuisEssai;
    QStringList m_badges;
};
