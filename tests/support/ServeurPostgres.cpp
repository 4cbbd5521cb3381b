/*
 * Runs a private PostgreSQL cluster for tests by driving the server's own programs as child
 * processes. demarrer finds initdb and pg_ctl, hands the temporary folder to nobody when running
 * as root, creates the cluster, picks a free port, starts the server through relancer and creates
 * the station's login role. arreter stops the server, and the destructor calls it. executer opens
 * a short-lived superuser connection over the Unix socket in the folder for each statement. geler
 * and degeler find the postmaster and its direct children through postmaster.pid and /proc, then
 * send them SIGSTOP or SIGCONT.
 */
#include "ServeurPostgres.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// When the effective user is root, lancer runs every server program as this account, and demarrer
// gives it the temporary folder first.
const char* const CompteSansDroits = "nobody";

// A TCP port nobody listens on right now, chosen by the kernel.
int portLibre()
{
    // sin_port stays 0 from the zero initialiser, so bind lets the kernel pick an unused port,
    // which getsockname reads back; the socket is closed before returning so the server can bind
    // that number, and 0 comes back if any step fails.
    const int prise = ::socket(AF_INET, SOCK_STREAM, 0);
    if (prise < 0)
        return 0;
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof adresse;
    int port = 0;
    if (::bind(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0
        && ::getsockname(prise, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0)
        port = ntohs(adresse.sin_port);
    ::close(prise);
    return port;
}

bool estRoot()
{
    // PostgreSQL's programs refuse to run as root, hence the switch to nobody in lancer and
    // demarrer.
    return ::geteuid() == 0;
}

} // namespace

QString ServeurPostgres::dossierProgrammes()
{
    const QDir serveurs(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = serveurs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Highest version first: the numeric compare puts "16" before "9", which a text sort would
    // not; a name that is not a number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString bin = serveurs.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    // Without a versioned folder holding both programs, falls back to initdb on PATH, or empty
    // when there is none.
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

ServeurPostgres::~ServeurPostgres()
{
    arreter();
}

bool ServeurPostgres::lancer(const QString& programme, const QStringList& arguments, QString& erreur) const
{
    QProcess processus;
    processus.setProcessChannelMode(QProcess::MergedChannels);
    const QString chemin = m_programmes + QLatin1Char('/') + programme;
    // runuser -u nobody -- program arguments runs the program as the unprivileged account;
    // otherwise it runs directly.
    if (estRoot())
        processus.start(QStringLiteral("runuser"), QStringList { QStringLiteral("-u"), QLatin1String(CompteSansDroits), QStringLiteral("--"), chemin } + arguments);
    else
        processus.start(chemin, arguments);
    // One minute at most; a timeout, a crash or a non-zero exit all fail, with the program's
    // merged output and QProcess's error text in erreur.
    if (!processus.waitForFinished(60000) || processus.exitStatus() != QProcess::NormalExit || processus.exitCode() != 0) {
        erreur = programme + QStringLiteral(" : ") + QString::fromLocal8Bit(processus.readAll()) + processus.errorString();
        return false;
    }
    return true;
}

bool ServeurPostgres::demarrer(QString& erreur)
{
    m_programmes = dossierProgrammes();
    // An invalid m_dossier means the temporary folder could not be created.
    if (m_programmes.isEmpty() || !m_dossier.isValid()) {
        erreur = QStringLiteral("serveur PostgreSQL absent");
        return false;
    }
    if (estRoot()) {
        const passwd* compte = ::getpwnam(CompteSansDroits);
        // Ownership lets nobody create the data folder and the socket inside it.
        if (!compte || ::chown(QFile::encodeName(m_dossier.path()).constData(), compte->pw_uid, compte->pw_gid) != 0) {
            erreur = QStringLiteral("impossible de confier le dossier du serveur à nobody");
            return false;
        }
    }
    const QString fichierMotDePasse = m_dossier.filePath(QStringLiteral("motdepasse"));
    // Trust on the socket lets executer connect as postgres without a password, while TCP clients
    // need a scram-sha-256 password, which the station's role gets; --no-sync skips flushing the
    // new cluster to disk.
    if (!lancer(QStringLiteral("initdb"),
            { QStringLiteral("-D"), m_dossier.filePath(QStringLiteral("data")), QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync") },
            erreur))
        return false;
    // The port must be set before relancer, which passes it to the server; it is 0 if portLibre
    // failed.
    m_port = portLibre();
    if (!relancer()) {
        // On a failed start the server's log holds the only useful detail.
        QFile journal(fichierJournal());
        erreur = QStringLiteral("le serveur ne démarre pas : ")
            + (journal.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(journal.readAll()) : journal.errorString());
        return false;
    }
    // The station role is created last, over the socket, once the server answers.
    return executer(QStringLiteral("postgres"),
        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(QLatin1String(Utilisateur), QLatin1String(MotDePasse)),
        erreur);
}

bool ServeurPostgres::relancer()
{
    QString erreur;
    // -k puts the Unix socket in the temporary folder, -p gives the port used for both the socket
    // name and TCP, and listen_addresses keeps TCP on loopback.
    QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1").arg(m_port).arg(m_dossier.path());
    if (m_durabilite == Durabilite::Essais)
        options += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // -w makes pg_ctl wait until the server accepts connections, so true means usable; the result
    // is kept for arreter, and a later relancer reuses the same port and data.
    m_demarre = lancer(QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), m_dossier.filePath(QStringLiteral("data")), QStringLiteral("-l"),
            fichierJournal(), QStringLiteral("-w"), QStringLiteral("-o"), options,
            QStringLiteral("start") },
        erreur);
    return m_demarre;
}

bool ServeurPostgres::arreter()
{
    // Nothing started, nothing to stop.
    if (!m_demarre)
        return true;
    // A frozen server would never stop.
    degeler();
    QString erreur;
    // Fast mode disconnects open sessions instead of waiting for clients to leave.
    const bool ok = lancer(QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), m_dossier.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
            QStringLiteral("-w"), QStringLiteral("stop") },
        erreur);
    // Stays marked as started when the stop failed, so a later arreter or the destructor tries
    // again.
    m_demarre = !ok;
    return ok;
}

bool ServeurPostgres::executer(const QString& base, const QString& sql, QString& erreur) const
{
    // A process-wide atomic counter gives each call its own connection name, so calls never clash
    // with another connection.
    static QAtomicInteger<int> compteur;
    const QString nom = QStringLiteral("serveur-postgres-%1").arg(++compteur);
    bool ok = false;
    {
        // db lives in this inner block so no QSqlDatabase copy remains when removeDatabase drops
        // the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nom);
        // A host that is a folder path makes libpq use the Unix socket in it, where trust admits
        // postgres without a password.
        db.setHostName(m_dossier.path());
        db.setPort(m_port);
        db.setDatabaseName(base);
        db.setUserName(QStringLiteral("postgres"));
        if (!db.open()) {
            erreur = db.lastError().text();
        } else {
            QSqlQuery requete(db);
            ok = requete.exec(sql);
            if (!ok)
                erreur = requete.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(nom);
    return ok;
}

bool ServeurPostgres::creerBase(const QString& nom, QString& erreur) const
{
    // The name is quoted as an identifier, so it keeps its case.
    return executer(QStringLiteral("postgres"),
        QStringLiteral("CREATE DATABASE \"%1\" OWNER %2").arg(nom, QLatin1String(Utilisateur)), erreur);
}

QList<pid_t> ServeurPostgres::processus() const
{
    QList<pid_t> pids;
    // The first line of postmaster.pid holds the postmaster's pid.
    QFile fichierPid(m_dossier.filePath(QStringLiteral("data/postmaster.pid")));
    if (!fichierPid.open(QIODevice::ReadOnly))
        return pids;
    const pid_t maitre = QString::fromLatin1(fichierPid.readLine()).trimmed().toInt();
    // A missing or non-numeric pid gives an empty list, which makes signaler fail.
    if (maitre <= 0)
        return pids;
    pids.append(maitre);
    // Its children: the backends of the open sessions and the auxiliary processes.
    const QStringList entrees = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Only direct children, whose parent pid equals the postmaster's, are collected.
    for (const QString& entree : entrees) {
        bool nombre = false;
        const pid_t pid = entree.toInt(&nombre);
        if (!nombre)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the last ')' ends it.
        const QByteArray texte = stat.readAll();
        // +2 skips ") ", leaving "state ppid ...", so field 1 is the parent pid; "812 (postgres:
        // wal writer) S 800 ..." gives "S", "800", ..., and 812 is kept when the postmaster is
        // 800.
        const QList<QByteArray> champs = texte.mid(texte.lastIndexOf(')') + 2).split(' ');
        if (champs.size() > 1 && champs.at(1).toInt() == maitre)
            pids.append(pid);
    }
    return pids;
}

bool ServeurPostgres::signaler(int signal) const
{
    const QList<pid_t> pids = processus();
    // The postmaster goes first; if it cannot be signalled, the children are not tried.
    if (pids.isEmpty() || ::kill(pids.first(), signal) != 0)
        return false;
    // A child that had ended (a session closed just before a freeze) is
    // reaped by the server as soon as it runs again: gone, not a failure.
    bool ok = true;
    for (const pid_t pid : pids.mid(1))
        ok = (::kill(pid, signal) == 0 || errno == ESRCH) && ok;
    return ok;
}

bool ServeurPostgres::geler() const
{
    // Twice: a child forked while the first pass ran is stopped by the second.
    return signaler(SIGSTOP) && signaler(SIGSTOP);
}

bool ServeurPostgres::degeler() const
{
    return signaler(SIGCONT);
}
