/*
 * Simulates one kind of badge reader for the demo. The constructor builds only the member that
 * matches the kind; other kinds build nothing. The PC/SC kind starts a private pcscd and makes the
 * virtual card only once it runs, and the keyboard-emulation kind makes a FIFO in a temporary
 * folder. The accessors ask whichever simulated reader exists and fall back to m_erreur.
 */
#include "demo/LecteurDemo.h"

#include "demo/PresentateurBadges.h"
#include "peripherals/DecodeurClavierHid.h"
#include "peripherals/LecteurClavierHid.h"
#include "peripherals/LecteurPcsc.h"
#include "simulation/CarteVirtuellePcsc.h"
#include "simulation/CleEuroKeySimulee.h"
#include "simulation/LecteurCartesSimule.h"
#include "simulation/PcscdPrive.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A reader types fast: well within the reader's gap between characters.
constexpr int64_t EcartFrappeUs = 5000;

} // namespace

// Errors of the PC/SC and FIFO setup are kept in m_erreur, and kinds with nothing to build report
// open with no device.
LecteurDemo::LecteurDemo(TypeLecteur type)
    : m_type(type)
{
    if (estLecteurSerie(type)) {
        m_presentateur = std::make_unique<PresentateurBadges>();
    } else if (type == TypeLecteur::Cle) {
        m_cle = std::make_unique<CleEuroKeySimulee>();
    } else if (type == TypeLecteur::CarteMotorisee) {
        m_cartes = std::make_unique<LecteurCartesSimule>();
    } else if (type == LecteurPcsc::Type) {
        m_pcscd = std::make_unique<PcscdPrive>();
        if (m_pcscd->demarrer(m_erreur))
            m_cartePcsc = std::make_unique<CarteVirtuellePcsc>(m_pcscd->port());
    } else if (type == LecteurClavierHid::Type) {
        m_fifo = m_dossierFifo.filePath(QStringLiteral("lecteur-badges"));
        // Mode 0600 keeps the FIFO to the current user.
        if (!m_dossierFifo.isValid() || ::mkfifo(QFile::encodeName(m_fifo).constData(), 0600) != 0)
            m_erreur = QStringLiteral("cannot make the FIFO of the keyboard-emulation reader: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
}

LecteurDemo::~LecteurDemo()
{
    if (m_ecrivainFifo >= 0)
        ::close(m_ecrivainFifo);
}

// Text that is not a number yields null; a number is looked up by FabriqueLecteurBadge::genre.
const FabriqueLecteurBadge::Genre* LecteurDemo::genreDemande(const QString& option)
{
    bool nombre = false;
    const int numero = option.trimmed().toInt(&nombre);
    return nombre ? FabriqueLecteurBadge::genre(numero) : nullptr;
}

QString LecteurDemo::peripherique() const
{
    if (m_presentateur)
        return m_presentateur->peripherique();
    if (m_cle)
        return m_cle->peripherique();
    return m_cartes ? m_cartes->peripherique() : QString();
}

QMap<QString, QString> LecteurDemo::reglagesBadge() const
{
    if (m_pcscd)
        return { { QStringLiteral("LecteurPCSC"), QStringLiteral("Virtual PCD 00 00") } };
    if (!m_fifo.isEmpty())
        return { { QStringLiteral("PeripheriqueHID"), m_fifo } };
    return {};
}

bool LecteurDemo::estOuvert() const
{
    if (m_presentateur)
        return m_presentateur->estOuvert();
    if (m_cle)
        return m_cle->estOuvert();
    if (m_cartes)
        return m_cartes->estOuvert();
    return m_erreur.isEmpty();
}

QString LecteurDemo::erreur() const
{
    if (m_presentateur)
        return m_presentateur->erreur();
    if (m_cle)
        return m_cle->erreur();
    return m_cartes ? m_cartes->erreur() : m_erreur;
}

// The write end is opened lazily and non-blocking, which fails while no reader holds the FIFO, and
// m_ecrivainFifo then stays -1 so the next call retries. Key events start at the current time in
// microseconds, 5000 µs apart, and a short write counts as failure.
bool LecteurDemo::taper(const QString& badge)
{
    // The station holds the FIFO open for reading from its start-up on.
    if (m_ecrivainFifo < 0)
        m_ecrivainFifo = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_ecrivainFifo < 0)
        return false;
    const QByteArray evenements = DecodeurClavierHid::frappes(badge + QLatin1Char('\n'), QDateTime::currentMSecsSinceEpoch() * 1000, EcartFrappeUs);
    return ::write(m_ecrivainFifo, evenements.constData(), size_t(evenements.size())) == evenements.size();
}
