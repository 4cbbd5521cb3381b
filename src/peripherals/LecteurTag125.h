#pragma once

#include "peripherals/BibliothequePlateforme.h"
#include "peripherals/ComportementLecteur.h"
#include "peripherals/SourceTrames.h"
#include "peripherals/abi/t4w.h"

#include <QByteArray>

class Station;

// The 125 kHz tag reader (reader kind 5) through the library libt4w.so of
// the station folder, on the serial port "COM" + PortLecteurBadge + ":".
// A read selects the tag in the field with the tags' password (MotDePasseTag125
// of [Badge], 8 hexadecimal digits; a default when unset) and reads its
// 16 data bytes; the service loop keeps only texts beginning with "FF".
class LecteurTag125 : public SourceTrames
{
public:
    static constexpr const char* NomFichier = "libt4w.so";
    static constexpr uint8_t PiloteTag = 16;
    static constexpr int SecondesErreur = 1;

    explicit LecteurTag125(Station& station);
    ~LecteurTag125() override;

    // The badge number is cut out with the badge format; a text that does
    // not begin with "FF" is no tag.
    static ComportementLecteur comportement();

    // Loads the library and sets the reader up; false (and logged) when any
    // step fails.
    bool InitLecteurTag125();
    bool initialiser() { return InitLecteurTag125(); }
    // The tag's text, empty after a failed read (shown for a second).
    QString LireTag125();
    QString lireTrame() override { return LireTag125(); }
    // Releases the reader (T4DeInit) once.
    void fermer() override;

    // The text of 16 data bytes: each byte in upper-case hexadecimal, bytes
    // below 10 with a leading 0 and bytes 10 to 15 as a single letter, as
    // the badge numbers already stored for these tags were written.
    static QString texteTag(const QByteArray& donnees);

private:
    bool charger();

    Station& m_station;
    BibliothequePlateforme m_bibliotheque;
    bool m_initialise = false;
    // MotDePasseTag125 of [Badge], 4 bytes.
    QByteArray m_motDePasse;

    decltype(&::T4Init) m_T4Init = nullptr;
    decltype(&::T4ConfigurationReset) m_T4ConfigurationReset = nullptr;
    decltype(&::T4SetTagDriver) m_T4SetTagDriver = nullptr;
    decltype(&::T4SelectTagPW) m_T4SelectTagPW = nullptr;
    decltype(&::T4ReadData) m_T4ReadData = nullptr;
    decltype(&::T4DeInit) m_T4DeInit = nullptr;
};
