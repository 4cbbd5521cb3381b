/*
 * Drives the locker module's digital outputs through the driver library, which is loaded on the
 * first InitUSB_4761 call. Initialisation picks the listed device whose name contains "4761",
 * opens it (first closing any handle already held) and caches two device properties. A single
 * output is changed by reading port 0's current byte, changing one bit and writing the byte back,
 * whereas mettreAuRepos writes 0 to the whole port. The handle m_poignee is the shared state: 0
 * means not open. FermerUSB4761, also run by the destructor, releases it.
 */
#include "hardware/CarteUSB4761Adsapi.h"

#include "core/Station.h"

#include <QString>

#include <vector>

namespace {

const QString ContexteInit = QStringLiteral("InitUSB_4761");
const QString ContexteEcriture = QStringLiteral("WriteSortieUSB4761");
const QString ContexteRepos = QStringLiteral("InitUSB_4761");

// Capacity of the buffer handed to DRV_DeviceGetList, small enough for the driver's int16_t
// maximum.
constexpr int MaxPeripheriques = 255;
// Only the first entries of the driver's list are looked at.
constexpr int EntreesExaminees = 11;

} // namespace

CarteUSB4761Adsapi::CarteUSB4761Adsapi(const Station& station)
    : m_journal(station.journal())
    , m_bibliotheque(station.dossier(), QLatin1String(NomFichier), ADSAPI_ABI_VERSION)
{
}

CarteUSB4761Adsapi::~CarteUSB4761Adsapi()
{
    FermerUSB4761();
}

bool CarteUSB4761Adsapi::charger()
{
    // Loading succeeds at most once; later InitUSB_4761 calls reuse the resolved pointers.
    if (m_charge)
        return true;
    // The && chain stops at the first missing symbol, so one error is logged per attempt. m_charge
    // stays false, so the next InitUSB_4761 goes through this path again.
    const bool complet = m_bibliotheque.charger()
        && m_bibliotheque.resoudre("DRV_DeviceGetNumOfList", m_DRV_DeviceGetNumOfList)
        && m_bibliotheque.resoudre("DRV_DeviceGetList", m_DRV_DeviceGetList)
        && m_bibliotheque.resoudre("DRV_DeviceOpen", m_DRV_DeviceOpen)
        && m_bibliotheque.resoudre("DRV_DeviceClose", m_DRV_DeviceClose)
        && m_bibliotheque.resoudre("DRV_DeviceGetProperty", m_DRV_DeviceGetProperty)
        && m_bibliotheque.resoudre("AdxDioGetCurrentDoPortsState", m_AdxDioGetCurrentDoPortsState)
        && m_bibliotheque.resoudre("AdxDioWriteDoPorts", m_AdxDioWriteDoPorts);
    if (!complet) {
        m_journal.EcrireErreur(ContexteInit, m_bibliotheque.erreur());
        return false;
    }
    m_charge = true;
    return true;
}

// The device number of the first module whose name holds "4761" among the
// first entries of the driver's list; -1 when there is none (or the driver
// fails), so that no other device is ever opened in its place.
int CarteUSB4761Adsapi::numeroDuModule()
{
    int16_t nombre = 0;
    if (m_DRV_DeviceGetNumOfList(&nombre) != 0)
        return -1;
    // Counts outside 1..255 are refused, since the list buffer below holds 255 entries.
    if (nombre >= 256) {
        m_journal.EcrireErreur(ContexteInit, QStringLiteral("Too many devices to run the program! "));
        return -1;
    }
    if (nombre <= 0) {
        m_journal.EcrireErreur(ContexteInit, QStringLiteral("Please install a device first! "));
        return -1;
    }
    std::vector<AdsPeripherique> liste(MaxPeripheriques);
    int16_t lues = 0;
    if (m_DRV_DeviceGetList(liste.data(), MaxPeripheriques, &lues) != 0)
        return -1;
    // Capped at EntreesExaminees: with 30 devices listed only the first 11 are checked, so a 4761
    // listed later is not found.
    const int examinees = qMin<int>(lues, EntreesExaminees);
    for (int i = 0; i < examinees; ++i) {
        // nom may lack a terminating zero, so its length is bounded by the 50-byte field.
        const QByteArray nom(liste[i].nom, qstrnlen(liste[i].nom, sizeof liste[i].nom));
        if (nom.contains("4761"))
            return liste[i].numero;
    }
    m_journal.EcrireErreur(ContexteInit, QStringLiteral("Aucun module 4761 dans la liste des périphériques"));
    return -1;
}

int CarteUSB4761Adsapi::lirePropriete(int propriete)
{
    int32_t valeur = 0;
    uint32_t longueur = sizeof valeur;
    // A driver failure or a non-positive value both read as 0.
    if (m_DRV_DeviceGetProperty(m_poignee, propriete, &valeur, &longueur) != 0)
        return 0;
    return valeur > 0 ? valeur : 0;
}

int CarteUSB4761Adsapi::InitUSB_4761()
{
    if (!charger())
        return 1;
    const int numero = numeroDuModule();
    if (numero < 0)
        return 1;
    // Re-initialising releases the old handle first. If that fails, the module is reported not
    // ready and the old handle is kept.
    if (m_poignee != 0 && m_DRV_DeviceClose(&m_poignee) != 0) {
        m_journal.EcrireErreur(ContexteInit, QStringLiteral("Fermeture du module impossible"));
        return 1;
    }
    // Reset before opening so that a failed open leaves 0, the not-open marker tested by the
    // write, rest and close methods.
    m_poignee = 0;
    const int32_t resultat = m_DRV_DeviceOpen(numero, &m_poignee);
    if (resultat != 0) {
        m_poignee = 0;
        m_journal.EcrireErreur(ContexteInit, QStringLiteral("Ouverture du module impossible: %1").arg(resultat));
        return 1;
    }
    m_propriete15492 = lirePropriete(ProprieteLue);
    m_propriete18440 = lirePropriete(ProprieteSorties);
    return 0;
}

int CarteUSB4761Adsapi::WriteSortieUSB4761(int bit, int valeur)
{
    // Not ready means no handle, or the outputs property read as 0. This case is logged with an
    // empty message and answers -1 without touching the port.
    if (m_poignee == 0 || m_propriete18440 < 1) {
        m_journal.EcrireErreur(ContexteEcriture, QString());
        return -1;
    }
    if (bit < 0 || bit > 7) {
        m_journal.EcrireErreur(ContexteEcriture, QStringLiteral("Sortie hors limites: %1").arg(bit));
        return -1;
    }
    uint8_t etat = 0;
    const int32_t lecture = m_AdxDioGetCurrentDoPortsState(m_poignee, 0, 1, &etat);
    // Writing without the current state would switch the other lockers.
    if (lecture != 0) {
        m_journal.EcrireErreur(ContexteEcriture, QString::number(lecture));
        return lecture;
    }
    // Eight binary digits, most significant first: bit n is digit 8 - n.
    QString chiffres = QStringLiteral("%1").arg(etat, 8, 2, QLatin1Char('0'));
    // Worked example: state 5 gives "00000101"; with bit 1 and valeur 0, index 6 becomes '1',
    // giving "00000111", i.e. 7. Locker 2 opens while lockers 1 and 3 stay as they were.
    chiffres[7 - bit] = valeur == 0 ? QLatin1Char('1') : QLatin1Char('0');
    const uint8_t nouvel = static_cast<uint8_t>(chiffres.toUInt(nullptr, 2));
    const int32_t resultat = m_AdxDioWriteDoPorts(m_poignee, 0, 1, &nouvel);
    // A failed write is logged and its driver code is returned unchanged.
    if (resultat != 0)
        m_journal.EcrireErreur(ContexteEcriture, QString::number(resultat));
    return resultat;
}

int CarteUSB4761Adsapi::mettreAuRepos()
{
    if (m_poignee == 0) {
        m_journal.EcrireErreur(ContexteRepos, QStringLiteral("module USB-4761 non ouvert : casiers non verrouillés"));
        return -1;
    }
    // Writing 0 to the single port switches all eight outputs off in one write, without reading
    // the current state first.
    const uint8_t repos = 0;
    const int32_t resultat = m_AdxDioWriteDoPorts(m_poignee, 0, 1, &repos);
    if (resultat != 0)
        m_journal.EcrireErreur(ContexteRepos, QStringLiteral("casiers non verrouillés : code %1").arg(resultat));
    return resultat;
}

void CarteUSB4761Adsapi::FermerUSB4761()
{
    // Nothing to release when no handle is held or the library never fully loaded.
    if (m_poignee == 0 || !m_charge)
        return;
    m_DRV_DeviceClose(&m_poignee);
    // Reset here whatever the close returned, so a second call, such as the destructor's after an
    // explicit close, does nothing.
    m_poignee = 0;
}
