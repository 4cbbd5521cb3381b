/*
 * Runs a private pcscd with the vpcd driver as a child process. The constructor points this
 * process's PC/SC clients at a per-process socket folder. demarrer() checks the tools and picks a
 * port pair once. It then writes the reader configuration into a temporary folder and starts pcscd
 * under unshare, with the socket folder bind-mounted on /run/pcscd. Finally it polls until the
 * socket exists and readers are listed. Output is merged into m_journal for failure reports;
 * arreter() stops the process, also from the destructor.
 */
#include "simulation/PcscdPrive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <PCSC/winscard.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool portLibre(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    // The bind is the test: it fails while another socket holds the port. The socket is closed
    // right after either way, so the port stays free for the driver.
    const bool libre = s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0;
    if (s >= 0)
        ::close(s);
    return libre;
}

// Two consecutive free ports: the driver listens on both. Taken from the
// top of the range the system does not hand out by itself.
uint16_t paireDePortsLibre()
{
    // An even start spread by process id, e.g. pid 12345 gives 20000 + 2345 * 2 = 24690. Stepping
    // by two keeps each pair starting on an even port; 0 means no pair was free below 32000.
    const uint16_t depart = static_cast<uint16_t>(20000 + QCoreApplication::applicationPid() % 5000 * 2);
    for (uint16_t port = depart; port < 32000; port += 2) {
        if (portLibre(port) && portLibre(port + 1))
            return port;
    }
    return 0;
}

// The daemon answers and its virtual readers are there.
bool lecteursPrets()
{
    SCARDCONTEXT contexte = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &contexte) != SCARD_S_SUCCESS)
        return false;
    DWORD taille = 0;
    // Asked with no buffer, the call only reports the size of the reader list. That list ends with
    // an extra null, so a size above 1 means at least one reader name.
    const LONG resultat = SCardListReaders(contexte, nullptr, nullptr, &taille);
    SCardReleaseContext(contexte);
    return resultat == SCARD_S_SUCCESS && taille > 1;
}

} // namespace

PcscdPrive::PcscdPrive()
{
    m_processus.setProcessChannelMode(QProcess::MergedChannels);
    // Output is gathered as it arrives, so the log survives the process ending.
    QObject::connect(&m_processus, &QProcess::readyRead, [this] { m_journal += m_processus.readAll(); });
    orienterClients();
}

void PcscdPrive::orienterClients()
{
    qputenv("PCSCLITE_CSOCK_NAME", (dossierSocket() + QStringLiteral("/pcscd.comm")).toLocal8Bit());
}

PcscdPrive::~PcscdPrive()
{
    arreter();
}

QString PcscdPrive::dossierSocket()
{
    return QDir::temp().filePath(QStringLiteral("vovizude-pcscd-%1").arg(QCoreApplication::applicationPid()));
}

QString PcscdPrive::absent()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pcscd"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") }).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("pcscd")).isEmpty())
        return QStringLiteral("pcscd is not installed (Debian package pcscd)");
    if (!QFileInfo::exists(QLatin1String(Pilote)))
        return QStringLiteral("the vpcd driver is not installed (Debian package vsmartcard-vpcd)");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare is not installed (Debian package util-linux)");
    return {};
}

bool PcscdPrive::demarrer(QString& erreur)
{
    erreur = absent();
    if (!erreur.isEmpty())
        return false;
    arreter();
    // The port is picked on the first start only and reused by later restarts.
    if (m_port == 0)
        m_port = paireDePortsLibre();
    const QString socket = dossierSocket();
    QDir().mkpath(socket);
    QFile configuration(m_configuration.filePath(QStringLiteral("vpcd")));
    // The driver's channel is the port in hex, e.g. 24690 gives 0x6072.
    const QByteArray canal = "0x" + QByteArray::number(m_port, 16);
    if (m_port == 0 || !configuration.open(QIODevice::WriteOnly)
        || configuration.write("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:" + canal + "\nLIBPATH " + Pilote
               + "\nCHANNELID " + canal + "\n")
            < 0) {
        erreur = QStringLiteral("cannot write the reader configuration of pcscd");
        return false;
    }
    configuration.close();
    m_journal.clear();
    // The private /run/pcscd is our socket folder, seen from outside.
    const QString script = QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd && exec pcscd -f -c \"$2\"");
    // A user other than root mounts in a user namespace of its own.
    QStringList arguments { QStringLiteral("--mount") };
    if (::geteuid() != 0)
        arguments.prepend(QStringLiteral("--map-root-user"));
    // After the script, the second "sh" becomes $0, so the socket folder is $1 and the
    // configuration folder $2.
    arguments << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << socket << m_configuration.path();
    m_processus.start(QStringLiteral("unshare"), arguments);
    const QDeadlineTimer echeance(AttenteMs);
    // Polls every 50 ms; a process that exits ends the wait at once rather than after AttenteMs.
    while (!echeance.hasExpired() && m_processus.state() != QProcess::NotRunning) {
        if (QFileInfo::exists(socket + QStringLiteral("/pcscd.comm")) && lecteursPrets())
            return true;
        m_processus.waitForReadyRead(50);
    }
    erreur = QStringLiteral("pcscd did not start: ") + journal();
    arreter();
    return false;
}

void PcscdPrive::arreter()
{
    if (m_processus.state() == QProcess::NotRunning)
        return;
    // Asked to end first; killed only if it is still running after AttenteMs.
    m_processus.terminate();
    if (!m_processus.waitForFinished(AttenteMs)) {
        m_processus.kill();
        m_processus.waitForFinished();
    }
}

QString PcscdPrive::journal()
{
    // Picks up output not yet delivered through readyRead.
    m_journal += m_processus.readAll();
    return QString::fromLocal8Bit(m_journal).trimmed();
}
