/*
 * Declares the libadsapi.so implementation of the locker module. It holds the library loader, one
 * function pointer per driver entry point, the open device handle and two property values read at
 * each successful InitUSB_4761. The accessors expose the handle and those values, which stay 0
 * until the module has been opened and read.
 */
#pragma once

#include "hardware/CarteUSB4761.h"
#include "hardware/abi/adsapi.h"
#include "peripherals/BibliothequePlateforme.h"

class JournalErreurs;
class Station;

// The module reached through the driver library libadsapi.so of the
// station folder (the vendor driver's stand-in or its simulator).
class CarteUSB4761Adsapi : public CarteUSB4761
{
public:
    static constexpr const char* NomFichier = "libadsapi.so";
    // Property read at initialisation; while its value is below 1, WriteSortieUSB4761 refuses to
    // write.
    static constexpr int ProprieteSorties = 18440;
    static constexpr int ProprieteLue = 15492;

    explicit CarteUSB4761Adsapi(const Station& station);
    ~CarteUSB4761Adsapi() override;

    int InitUSB_4761() override;
    int WriteSortieUSB4761(int bit, int valeur) override;
    int mettreAuRepos() override;
    void FermerUSB4761() override;

    int poignee() const { return m_poignee; }
    int propriete15492() const { return m_propriete15492; }
    int propriete18440() const { return m_propriete18440; }

private:
    bool charger();
    int numeroDuModule();
    int lirePropriete(int propriete);

    // A reference into the station, so the station must outlive this module.
    const JournalErreurs& m_journal;
    BibliothequePlateforme m_bibliotheque;
    bool m_charge = false;

    decltype(&::DRV_DeviceGetNumOfList) m_DRV_DeviceGetNumOfList = nullptr;
    decltype(&::DRV_DeviceGetList) m_DRV_DeviceGetList = nullptr;
    decltype(&::DRV_DeviceOpen) m_DRV_DeviceOpen = nullptr;
    decltype(&::DRV_DeviceClose) m_DRV_DeviceClose = nullptr;
    decltype(&::DRV_DeviceGetProperty) m_DRV_DeviceGetProperty = nullptr;
    decltype(&::AdxDioGetCurrentDoPortsState) m_AdxDioGetCurrentDoPortsState = nullptr;
    decltype(&::AdxDioWriteDoPorts) m_AdxDioWriteDoPorts = nullptr;

    // 0 means no module is open. InitUSB_4761, the write, the rest and the close each test it
    // before using the driver.
    int32_t m_poignee = 0;
    int m_propriete15492 = 0;
    int m_propriete18440 = 0;
};
