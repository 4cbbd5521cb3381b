#pragma once

#include "peripherals/BibliothequePlateforme.h"
#include "peripherals/ComportementLecteur.h"
#include "peripherals/SourceTrames.h"
#include "peripherals/abi/acr120.h"

class Station;

// The contactless reader (reader kind 6) through the library libacr120.so
// of the station folder. The reader is looked for on reader ports 0 to 7; a
// read lists the tags in the field and answers the serial number of the
// last one listed, in upper-case hexadecimal.
class LecteurACR120 : public SourceTrames
{
public:
    static constexpr const char* NomFichier = "libacr120.so";
    static inline const QString Ok = QStringLiteral("OK");

    static constexpr int IntervalleMs = 500;

    explicit LecteurACR120(Station& station);
    ~LecteurACR120() override;

    // Polled every 500 ms; the badge number is cut out with the badge format.
    static ComportementLecteur comportement();

    // "OK" once a port answers, otherwise the error text of the last port
    // tried (port 7), or the loader's error when the library is unusable.
    QString OuvrirACR120();
    bool initialiser() { return OuvrirACR120() == Ok; }
    QString LireTagACR120();
    QString lireTrame() override { return LireTagACR120(); }
    // Closes the reader once.
    void fermer() override;

    static QString TexteErreurACR120(int code);
    // The serial number of the last tag of a listing; the count and the
    // lengths are taken only as far as the tables go.
    static QString texteDernierTag(int nombre, const uint8_t* longueurs, const uint8_t* numeros);

private:
    bool charger();

    Station& m_station;
    BibliothequePlateforme m_bibliotheque;
    int16_t m_poignee = -1;

    decltype(&::ACR120_Open) m_ACR120_Open = nullptr;
    decltype(&::ACR120_Close) m_ACR120_Close = nullptr;
    decltype(&::ACR120_ListTags) m_ACR120_ListTags = nullptr;
};
