/*
 * Runs a watcher thread that owns the PC/SC context. The thread waits for reader state changes,
 * reads the UID of each newly presented card with GET DATA, and queues the formatted number.
 * lireTrame runs on the caller's thread and, under m_mutex, drains that queue and the queued log
 * messages. initialiser must succeed before the thread starts. fermer sets m_arret, cancels a
 * pending SCardGetStatusChange, wakes patienter, joins the thread and releases the context. A lost
 * daemon or reader is reported once through perdu and retrouve, and the context is rebuilt only
 * when the error means the service is gone.
 */
#include "peripherals/LecteurPcsc.h"

#include "core/Diagnostic.h"
#include "core/FnVeradav.h"
#include "core/Station.h"

#include <PCSC/winscard.h>

#include <cstring>

namespace {

const QString Contexte = QStringLiteral("LecteurPcsc");
const BYTE GetData[] = { 0xFF, 0xCA, 0x00, 0x00, 0x00 };
// Room for up to 256 data bytes plus the two status bytes.
constexpr DWORD TailleReponseMax = 258;

QString texteCode(LONG code)
{
    // The library's text for the code, followed by its value as 8 lower-case hexadecimal digits.
    return QStringLiteral("%1 (0x%2)").arg(QString::fromLatin1(pcsc_stringify_error(code))).arg(ulong(code), 8, 16, QLatin1Char('0'));
}

// The daemon is gone (stopped, restarted): the context must be made anew.
bool serviceParti(LONG code)
{
    return code == SCARD_E_NO_SERVICE || code == SCARD_E_SERVICE_STOPPED || code == SCARD_F_COMM_ERROR
        || code == SCARD_E_INVALID_HANDLE;
}

} // namespace

ComportementLecteur LecteurPcsc::comportement()
{
    return ComportementLecteur {};
}

LecteurPcsc::LecteurPcsc(Station& station)
    : m_station(station)
{
}

LecteurPcsc::~LecteurPcsc()
{
    // Stops and joins the thread before the members it uses are destroyed.
    fermer();
}

bool LecteurPcsc::initialiser()
{
    const QString ini = m_station.cheminIni();
    const JournalErreurs* journal = &m_station.journal();
    // An empty LecteurPCSC matches every reader, since any name contains the empty string.
    m_nom = FnVeradav::LireIniString(ini, QStringLiteral("Badge"), QStringLiteral("LecteurPCSC"), QString(), journal);
    const QString forme = FnVeradav::LireIniString(ini, QStringLiteral("Badge"), QStringLiteral("FormeUID"), QStringLiteral("HEX"), journal);
    // The form is checked before pcscd is contacted, so a bad setting fails without opening a
    // context.
    if (!NumeroUid::lireForme(forme, m_forme)) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("FormeUID=%1 : forme inconnue (HEX, HEXINV ou DECINV)").arg(forme));
        return false;
    }
    if (!etablirContexte()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("pcscd ne répond pas"));
        return false;
    }
    std::vector<std::string> noms;
    long code = SCARD_S_SUCCESS;
    if (!lecteurs(noms, code)) {
        // The context is released on failure, so no handle stays open when initialiser returns
        // false.
        libererContexte();
        m_station.journal().EcrireErreur(Contexte,
            QStringLiteral("aucun lecteur PC/SC \"%1\" : %2").arg(m_nom, texteCode(code)));
        return false;
    }
    // Only the first match is logged, but the thread watches every matching reader.
    qCInfo(diagPeripheriques).noquote() << "PC/SC reader" << QString::fromStdString(noms.front());
    // From here on the thread alone uses m_etats, m_cartes and m_perdu.
    m_fil = std::thread(&LecteurPcsc::surveiller, this);
    return true;
}

QString LecteurPcsc::lireTrame()
{
    std::deque<QString> messages;
    QString numero;
    {
        const std::lock_guard<std::mutex> verrou(m_mutex);
        // Messages are taken out under the lock and logged after it is released, so logging never
        // holds up the thread. Numbers are handed out one per call, in the order the cards were
        // read.
        messages.swap(m_messages);
        if (!m_numeros.empty()) {
            numero = m_numeros.front();
            m_numeros.pop_front();
        }
    }
    for (const QString& message : messages) {
        qCInfo(diagPeripheriques).noquote() << message;
        m_station.journal().EcrireErreur(Contexte, message);
    }
    return numero;
}

void LecteurPcsc::fermer()
{
    {
        const std::lock_guard<std::mutex> verrou(m_mutex);
        m_arret = true;
        // Ends the thread's wait for a change of the readers at once.
        if (m_contexteValide)
            SCardCancel(m_contexte);
    }
    m_reveil.notify_all();
    if (m_fil.joinable())
        m_fil.join();
    // The context is released after the join, when no other thread can use it.
    libererContexte();
}

bool LecteurPcsc::etablirContexte()
{
    SCARDCONTEXT contexte = 0;
    // The context is established outside the lock because the call may wait on the daemon. Only
    // the resulting handle is published under m_mutex, so that fermer can cancel it.
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &contexte) != SCARD_S_SUCCESS)
        return false;
    const std::lock_guard<std::mutex> verrou(m_mutex);
    m_contexte = contexte;
    m_contexteValide = true;
    return true;
}

void LecteurPcsc::libererContexte()
{
    const std::lock_guard<std::mutex> verrou(m_mutex);
    if (!m_contexteValide)
        return;
    SCardReleaseContext(m_contexte);
    m_contexteValide = false;
    // A new daemon counts its events afresh.
    m_etats.clear();
    for (auto& [nom, carte] : m_cartes)
        carte.compteurConnu = false;
}

bool LecteurPcsc::lecteurs(std::vector<std::string>& noms, long& code)
{
    DWORD taille = 0;
    // The first call, with a null buffer, only asks for the size of the list.
    code = SCardListReaders(m_contexte, nullptr, nullptr, &taille);
    if (code != SCARD_S_SUCCESS)
        return false;
    std::vector<char> liste(taille);
    code = SCardListReaders(m_contexte, nullptr, liste.data(), &taille);
    if (code != SCARD_S_SUCCESS)
        return false;
    // Names one after the other, each ended by a NUL, the list by another.
    for (const char* nom = liste.data(); nom < liste.data() + liste.size() && *nom; nom += std::strlen(nom) + 1) {
        if (QString::fromUtf8(nom).contains(m_nom, Qt::CaseInsensitive))
            noms.emplace_back(nom);
    }
    // An empty match is reported as SCARD_E_UNKNOWN_READER, so the caller still has a reason to
    // log when the listing itself succeeded.
    code = noms.empty() ? SCARD_E_UNKNOWN_READER : SCARD_S_SUCCESS;
    return !noms.empty();
}

void LecteurPcsc::surveiller()
{
    for (;;) {
        {
            const std::lock_guard<std::mutex> verrou(m_mutex);
            if (m_arret)
                return;
        }
        // After the daemon went away, the context is rebuilt here, with each retry NouvelEssaiMs
        // apart.
        if (!m_contexteValide && !etablirContexte()) {
            perdu(QStringLiteral("pcscd ne répond pas"));
            patienter(NouvelEssaiMs);
            continue;
        }
        std::vector<std::string> noms;
        long code = SCARD_S_SUCCESS;
        if (!lecteurs(noms, code)) {
            // Only errors meaning the daemon is gone drop the context. A missing reader keeps the
            // context and is simply listed again.
            if (serviceParti(code))
                libererContexte();
            perdu(texteCode(code));
            patienter(NouvelEssaiMs);
            continue;
        }
        retrouve();
        std::vector<SCARD_READERSTATE> etats(noms.size());
        for (size_t i = 0; i < noms.size(); ++i) {
            etats[i].szReader = noms[i].c_str();
            const auto connu = m_etats.find(noms[i]);
            // A reader not seen since the context was made starts as SCARD_STATE_UNAWARE, so the
            // call returns at once with its current state. A known reader passes its last state,
            // and the call waits until that state changes or AttenteEtatMs runs out.
            etats[i].dwCurrentState = connu == m_etats.end() ? SCARD_STATE_UNAWARE : connu->second;
        }
        code = SCardGetStatusChange(m_contexte, AttenteEtatMs, etats.data(), static_cast<DWORD>(etats.size()));
        // A timeout, or a cancellation from fermer, loops back so that m_arret is checked and the
        // readers are listed again.
        if (code == SCARD_E_TIMEOUT || code == SCARD_E_CANCELLED)
            continue;
        if (code != SCARD_S_SUCCESS) {
            if (serviceParti(code))
                libererContexte();
            perdu(texteCode(code));
            patienter(NouvelEssaiMs);
            continue;
        }
        for (size_t i = 0; i < noms.size(); ++i) {
            const DWORD etat = etats[i].dwEventState;
            // The CHANGED flag is dropped before the state is stored, so the next call waits for a
            // real change.
            m_etats[noms[i]] = etat & ~SCARD_STATE_CHANGED;
            if (!nouvelleCarte(m_cartes[noms[i]], etat))
                continue;
            // The card is read outside the lock, since talking to it can take time.
            const QByteArray uid = lireUid(noms[i]);
            if (uid.isEmpty())
                continue;
            const std::lock_guard<std::mutex> verrou(m_mutex);
            m_numeros.push_back(NumeroUid::texte(uid, m_forme));
        }
    }
}

// One read per presentation: a card stays read until it is taken away.
bool LecteurPcsc::nouvelleCarte(Carte& carte, unsigned long etat)
{
    // The upper half of the state counts the reader's card events.
    const unsigned long compteur = etat >> 16;
    // Example: a card read at count 3 and left on still shows count 3, so autre is false and the
    // card is not read again. If it is lifted and another card put on between two looks, PRESENT
    // stays set but the count changes, so the new card is read.
    const bool autre = carte.compteurConnu && compteur != carte.compteur;
    carte.compteur = compteur;
    carte.compteurConnu = true;
    // No card on the reader clears lue, so the next card counts as new.
    if (!(etat & SCARD_STATE_PRESENT)) {
        carte.lue = false;
        return false;
    }
    // A mute card is skipped without being marked read, so it is tried again at the next state
    // change.
    if ((etat & SCARD_STATE_MUTE) || (carte.lue && !autre))
        return false;
    carte.lue = true;
    return true;
}

QByteArray LecteurPcsc::lireUid(const std::string& lecteur)
{
    SCARDHANDLE carte = 0;
    DWORD protocole = 0;
    // Shared mode leaves the card open to other applications. Either T=0 or T=1 is accepted, and
    // the protocol chosen picks the request header used below.
    LONG code = SCardConnect(m_contexte, lecteur.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &carte, &protocole);
    if (code != SCARD_S_SUCCESS) {
        publier(QStringLiteral("carte illisible sur %1 : %2").arg(QString::fromStdString(lecteur), texteCode(code)));
        return {};
    }
    BYTE reponse[TailleReponseMax];
    // taille goes in as the buffer size and comes back as the length of the answer.
    DWORD taille = sizeof reponse;
    const SCARD_IO_REQUEST* pci = protocole == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    code = SCardTransmit(carte, pci, GetData, sizeof GetData, nullptr, reponse, &taille);
    // The card is disconnected before the result is checked, so the handle is released on both
    // paths, without resetting the card.
    SCardDisconnect(carte, SCARD_LEAVE_CARD);
    if (code != SCARD_S_SUCCESS) {
        publier(QStringLiteral("carte illisible sur %1 : %2").arg(QString::fromStdString(lecteur), texteCode(code)));
        return {};
    }
    const QByteArray brute(reinterpret_cast<const char*>(reponse), static_cast<qsizetype>(taille));
    const QByteArray uid = NumeroUid::uid(brute);
    // When the answer ends in a status other than 90 00, the raw answer is logged as
    // space-separated hexadecimal.
    if (uid.isEmpty())
        publier(QStringLiteral("GET DATA refusé sur %1 : %2").arg(QString::fromStdString(lecteur), QString::fromLatin1(brute.toHex(' '))));
    return uid;
}

void LecteurPcsc::perdu(const QString& raison)
{
    // Only the first failure of a run is logged; retrouve re-arms the report.
    if (m_perdu)
        return;
    m_perdu = true;
    publier(QStringLiteral("lecteur PC/SC perdu : ") + raison);
}

void LecteurPcsc::retrouve()
{
    if (!m_perdu)
        return;
    m_perdu = false;
    publier(QStringLiteral("lecteur PC/SC retrouvé"));
}

void LecteurPcsc::publier(const QString& message)
{
    const std::lock_guard<std::mutex> verrou(m_mutex);
    m_messages.push_back(message);
}

void LecteurPcsc::patienter(int ms)
{
    std::unique_lock<std::mutex> verrou(m_mutex);
    // Returns early once fermer sets m_arret. The predicate also covers spurious wake-ups.
    m_reveil.wait_for(verrou, std::chrono::milliseconds(ms), [this] { return m_arret; });
}
