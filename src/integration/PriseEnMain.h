#pragma once

#include <QString>

class HotePriseEnMain;
class Station;

// Starts the remote-control host so that a technician can take over the
// cabinet, unless one already runs.
class PriseEnMain
{
public:
    // The [machine] keys of the Linux host (see HoteCommandeLinux).
    static constexpr const char* CleCommande = "CommandePriseEnMain";
    static constexpr const char* CleFichierHote = "FichierHotePriseEnMain";
    static constexpr const char* CleProcessus = "ProcessusPriseEnMain";
    static constexpr const char* FichierHoteParDefaut = "priseenmain.rc";

    // With `hote` null the host is the command of automat.ini.
    PriseEnMain(Station& station, HotePriseEnMain* hote = nullptr);

    void LancerPcAnywhere();

    // The host file of automat.ini, relative paths taken from the station folder.
    QString fichierHote() const;

private:
    Station& m_station;
    HotePriseEnMain* m_hote;
};
