/*
 * Reads a keyboard-emulation badge reader through a Linux input device named in the ini file and
 * gives one decoded badge per poll. initialiser reads the path, the end key and the gap, builds
 * the decoder and opens the device. Each lireTrame reopens a lost device after NouvelEssaiMs,
 * drains the readable bytes into the decoder, and on the same interval checks that the path still
 * names the open device. m_depuisEssai times the retries and the checks, m_perdu logs a loss once
 * until the device is found again, and badges queue in m_badges.
 */
#include "peripherals/LecteurClavierHid.h"

#include "core/Diagnostic.h"
#include "core/FnVeradav.h"
#include "core/Station.h"

#include <QFile>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QString Contexte = QStringLiteral("LecteurClavierHid");
constexpr int TailleLecture = 4096;

QString texteErrno(int erreur)
{
    return QString::fromLocal8Bit(std::strerror(erreur));
}

} // namespace

// Default behaviour: polled every 100 ms, and the badge as typed is the number.
ComportementLecteur LecteurClavierHid::comportement()
{
    return ComportementLecteur {};
}

LecteurClavierHid::LecteurClavierHid(Station& station)
    : m_station(station)
{
}

LecteurClavierHid::~LecteurClavierHid()
{
    fermer();
}

bool LecteurClavierHid::initialiser()
{
    const QString ini = m_station.cheminIni();
    const JournalErreurs* journal = &m_station.journal();
    m_chemin = FnVeradav::LireIniString(ini, QStringLiteral("Badge"), QStringLiteral("PeripheriqueHID"), QString(), journal);
    const int toucheFin = FnVeradav::LireIniInteger(ini, QStringLiteral("Badge"), QStringLiteral("ToucheFinHID"),
        DecodeurClavierHid::ToucheEntree, journal);
    const int ecartMs = FnVeradav::LireIniInteger(ini, QStringLiteral("Badge"), QStringLiteral("EcartMaxHID"),
        int(DecodeurClavierHid::EcartMaxUsParDefaut / 1000), journal);
    if (m_chemin.isEmpty()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("PeripheriqueHID vide : aucun périphérique à lire"));
        return false;
    }
    // The end key must be a key code from 1 to KEY_MAX, and the gap must be positive.
    if (ecartMs <= 0 || toucheFin <= 0 || toucheFin > KEY_MAX) {
        m_station.journal().EcrireErreur(Contexte,
            QStringLiteral("EcartMaxHID=%1 ou ToucheFinHID=%2 hors limites").arg(ecartMs).arg(toucheFin));
        return false;
    }
    m_decodeur = std::make_unique<DecodeurClavierHid>(toucheFin, int64_t(ecartMs) * 1000);
    if (!ouvrir()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("%1 : %2").arg(m_chemin, texteErrno(errno)));
        return false;
    }
    return true;
}

bool LecteurClavierHid::ouvrir()
{
    m_depuisEssai.start();
    // Non-blocking, so an idle reader makes read fail with EAGAIN instead of holding up the
    // service loop. The timer restarts at every attempt, whether or not the open succeeds.
    m_fd = ::open(QFile::encodeName(m_chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    // The exclusive grab keeps the typed keys from other readers of the device. A refusal is
    // logged once per object, and the device is read anyway.
    if (::ioctl(m_fd, EVIOCGRAB, 1) != 0 && !m_saisieRefuseeSignalee) {
        m_saisieRefuseeSignalee = true;
        m_station.journal().EcrireErreur(Contexte,
            QStringLiteral("%1 refuse la saisie exclusive (%2) : lu quand même").arg(m_chemin, texteErrno(errno)));
    }
    qCInfo(diagPeripheriques).noquote() << "keyboard-emulation reader" << m_chemin;
    return true;
}

QString LecteurClavierHid::lireTrame()
{
    // Reopening needs a closed device, a decoder (fermer drops it) and an elapsed interval.
    // "Found" is logged only after a logged loss, not after a failed first open.
    if (m_fd < 0 && m_decodeur && m_depuisEssai.hasExpired(NouvelEssaiMs) && ouvrir() && m_perdu) {
        m_perdu = false;
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("%1 retrouvé").arg(m_chemin));
    }
    if (m_fd >= 0)
        lire();
    // verifierChemin restarts the timer, so the path is checked at most once per NouvelEssaiMs.
    if (m_fd >= 0 && m_depuisEssai.hasExpired(NouvelEssaiMs))
        verifierChemin();
    // Each poll returns one badge; the rest wait in the queue for the following polls.
    return m_badges.isEmpty() ? QString() : m_badges.takeFirst();
}

// An unplugged reader takes its device and its by-id link away; plugged
// back, the link names a new device: the open one is then a dead end.
void LecteurClavierHid::verifierChemin()
{
    m_depuisEssai.start();
    struct stat ouvert
    {
    };
    struct stat nomme
    {
    };
    // A path that no longer resolves means the reader is gone.
    if (::stat(QFile::encodeName(m_chemin).constData(), &nomme) != 0) {
        perdre(texteErrno(errno));
        return;
    }
    // A different device number or inode means the path now names another device.
    if (::fstat(m_fd, &ouvert) == 0 && (ouvert.st_dev != nomme.st_dev || ouvert.st_ino != nomme.st_ino))
        perdre(QStringLiteral("remplacé"));
}

void LecteurClavierHid::lire()
{
    char octets[TailleLecture];
    for (;;) {
        // Reads again after each chunk until no data is left, so a burst larger than 4096 bytes is
        // taken in one poll.
        const ssize_t lus = ::read(m_fd, octets, sizeof octets);
        if (lus > 0) {
            m_badges += m_decodeur->ajouter(QByteArray(octets, lus));
            continue;
        }
        // Nothing more now; a FIFO without a writer reads as an end of file.
        if (lus == 0 || errno == EAGAIN || errno == EINTR)
            return;
        // Any other error closes the device as lost.
        perdre(texteErrno(errno));
        return;
    }
}

void LecteurClavierHid::perdre(const QString& raison)
{
    ::close(m_fd);
    m_fd = -1;
    m_depuisEssai.start();
    // A loss is logged once until lireTrame finds the device again.
    if (m_perdu)
        return;
    m_perdu = true;
    m_station.journal().EcrireErreur(Contexte, QStringLiteral("%1 perdu : %2").arg(m_chemin, raison));
}

void LecteurClavierHid::fermer()
{
    // A closed reader is not looked for again.
    m_decodeur.reset();
    // With no open device only the decoder is dropped; otherwise the grab is released before the
    // descriptor is closed.
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, EVIOCGRAB, 0);
    ::close(m_fd);
    m_fd = -1;
}
