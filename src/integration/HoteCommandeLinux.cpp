/*
 * Runs a remote-control host as a detached command and tells whether one already runs, by scanning
 * /proc for a process name and asking FenetresBureau for window titles.
 */
#include "integration/HoteCommandeLinux.h"

#include "integration/FenetresBureau.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The kernel's limit on a process name (TASK_COMM_LEN less the final zero).
constexpr int LongueurNomProcessus = 15;

} // namespace

HoteCommandeLinux::HoteCommandeLinux(const QString& commande, const QString& processus)
    : m_commande(commande)
    , m_processus(processus)
{
    // Without a configured process name, the command's first word minus its folder is used:
    // "/usr/bin/x11vnc -forever" gives "x11vnc".
    if (m_processus.isEmpty()) {
        const QStringList mots = QProcess::splitCommand(commande);
        if (!mots.isEmpty())
            m_processus = QFileInfo(mots.first()).fileName();
    }
}

bool HoteCommandeLinux::estActif() const
{
    if (!m_processus.isEmpty() && processusEnCours(m_processus))
        return true;
    if (FenetresBureau::titreContient(QStringLiteral("pcAnywhere")))
        return true;
    // A window title naming the process counts too. pcAnywhere is checked even when there is no
    // process name.
    return !m_processus.isEmpty() && FenetresBureau::titreContient(m_processus);
}

bool HoteCommandeLinux::Launch(const QString& fichierHote)
{
    QStringList arguments = QProcess::splitCommand(m_commande);
    if (arguments.isEmpty())
        return false;
    // {hote} is replaced after splitting, so a host path with spaces stays one argument.
    for (QString& argument : arguments)
        argument.replace(QLatin1String("{hote}"), fichierHote);
    QProcess processus;
    processus.setProgram(arguments.takeFirst());
    processus.setArguments(arguments);
    processus.setStandardOutputFile(QProcess::nullDevice());
    processus.setStandardErrorFile(QProcess::nullDevice());
    // Runs detached with its output discarded, so true only means the program started.
    return processus.startDetached();
}

bool HoteCommandeLinux::processusEnCours(const QString& nom)
{
    // Names are cut to the kernel's 15 characters before comparison, since comm holds no more.
    const QString cherche = nom.left(LongueurNomProcessus);
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        // Only numeric entries of /proc are processes. One that vanished before its comm was read
        // is skipped.
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString lu = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (lu.compare(cherche, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
