/*
 * Runs the workbook reader as a child process and turns its outcome into rows or a one-line error.
 * lireFeuille checks that the program exists and starts it with the Reglages limits, which limiter
 * applies between fork and exec. It collects standard output whole and standard error up to a
 * bound, waiting through the station's Horloge in one-second slices so events keep being served.
 * The wait ends when the child exits, its output passes the size bound, the duration runs out or
 * the station stops, and a child still running then is killed. Only an exit with code 0 hands the
 * output to EchangeClasseur::decoder; any other end is described by fin.
 */
#include "integration/LecteurClasseurIsole.h"

#include "core/Horloge.h"
#include "integration/EchangeClasseur.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <sys/resource.h>

namespace {

// Defaults of parDefaut: 1 GiB of address space, 60 s of processor time and 120 s of wall-clock
// time; the memory figure also gives the sanitizer build its resident limit, 1024 MB.
constexpr qint64 MemoireParDefaut = 1024LL * 1024 * 1024;
constexpr int ProcesseurParDefautSecondes = 60;
constexpr qint64 DureeParDefautMs = 120 * 1000;
// Of its standard error only the start is kept, for the error log.
constexpr qsizetype ErreurGardee = 4096;
// A wait on the child is cut in slices this long, each rechecking the clock.
constexpr qint64 TrancheMs = 1000;
// How long waitForFinished may wait after kill before lireFeuille reports anyway.
constexpr int DelaiFinMs = 2000;

// Runs in the child between fork and exec: system calls only.
void limiter(const LecteurClasseurIsole::Reglages& r)
{
    const auto fixer = [](int ressource, rlim_t souple, rlim_t dure) {
        const rlimit limite { souple, dure };
        setrlimit(ressource, &limite);
    };
    // A zero or negative setting leaves that limit unset, while core dumps and file writes are
    // forbidden whatever the settings.
    if (r.memoireOctets > 0)
        fixer(RLIMIT_AS, static_cast<rlim_t>(r.memoireOctets), static_cast<rlim_t>(r.memoireOctets));
    // SIGXCPU at the limit, SIGKILL a second later.
    if (r.processeurSecondes > 0)
        fixer(RLIMIT_CPU, static_cast<rlim_t>(r.processeurSecondes), static_cast<rlim_t>(r.processeurSecondes + 1));
    fixer(RLIMIT_CORE, 0, 0);
    fixer(RLIMIT_FSIZE, 0, 0);
}

// Resolves the running program's own path through /proc/self/exe, so the reader is found beside
// the executable whatever the current directory.
QString programmeVoisin(const QString& nom)
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() + QLatin1Char('/') + nom;
}

// The first line that says something (a sanitizer report opens with a rule of "=").
QString premiereLigne(const QByteArray& texte)
{
    // Lines with no word character, such as blanks or a rule of "=", are skipped; the first other
    // line is returned cut to 200 characters, and the result is empty when there is none.
    for (const QByteArray& ligne : texte.split('\n')) {
        const QString lue = QString::fromUtf8(ligne).trimmed();
        if (lue.contains(QRegularExpression(QStringLiteral("\\w"))))
            return lue.left(200);
    }
    return {};
}

QString fin(const QProcess& enfant, const QByteArray& erreurs)
{
    // For a crash the exit code is reported as a signal, with a hint about processor time for
    // SIGXCPU or SIGKILL, the signals the RLIMIT_CPU pair sends.
    if (enfant.exitStatus() == QProcess::CrashExit) {
        const int signal = enfant.exitCode();
        QString texte = QStringLiteral("lecteur de classeurs arrêté par le signal %1").arg(signal);
        if (signal == SIGXCPU || signal == SIGKILL)
            texte += QStringLiteral(" (temps processeur épuisé ?)");
        const QString detail = premiereLigne(erreurs);
        return detail.isEmpty() ? texte : texte + QStringLiteral(" : ") + detail;
    }
    const QString detail = premiereLigne(erreurs);
    // Exit code 1 with a readable first line is taken as the reader's own refusal and returned as
    // is; any other code is reported with its number.
    if (enfant.exitCode() == 1 && !detail.isEmpty())
        return detail;
    return QStringLiteral("lecteur de classeurs sorti avec le code %1 : %2").arg(enfant.exitCode()).arg(detail);
}

} // namespace

LecteurClasseurIsole::Reglages LecteurClasseurIsole::Reglages::parDefaut()
{
    Reglages r;
    r.programme = programmeVoisin(QStringLiteral("vovizude-classeur"));
#if defined(__SANITIZE_ADDRESS__)
    // No RLIMIT_AS under the address sanitizer; lireFeuille bounds memory through ASAN_OPTIONS
    // instead.
    r.memoireOctets = 0;
#else
    r.memoireOctets = MemoireParDefaut;
#endif
    r.processeurSecondes = ProcesseurParDefautSecondes;
    r.dureeMs = DureeParDefautMs;
    return r;
}

LecteurClasseurIsole::LecteurClasseurIsole(Horloge& horloge, Reglages reglages)
    : m_horloge(horloge)
    , m_reglages(std::move(reglages))
{
}

bool LecteurClasseurIsole::lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    // Emptied first so that a refusal before decoding leaves no rows from an earlier call.
    lignes.clear();
    if (!QFileInfo(m_reglages.programme).isExecutable()) {
        erreur = QStringLiteral("lecteur de classeurs absent : ") + m_reglages.programme;
        return false;
    }
    QProcess enfant;
    // The modifier runs in the child after fork, so it captures its own copy of the settings.
    const Reglages reglages = m_reglages;
    enfant.setChildProcessModifier([reglages] { limiter(reglages); });
#if defined(__SANITIZE_ADDRESS__)
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    const QString options = environnement.value(QStringLiteral("ASAN_OPTIONS"));
    // Appends to any existing options, e.g. "a=1" becomes "a=1:hard_rss_limit_mb=1024".
    environnement.insert(QStringLiteral("ASAN_OPTIONS"),
        (options.isEmpty() ? QString() : options + QLatin1Char(':'))
            + QStringLiteral("hard_rss_limit_mb=%1").arg(MemoireParDefaut / (1024 * 1024)));
    enfant.setProcessEnvironment(environnement);
#endif
    // Standard input is the null device, so the child can never wait on the station's input.
    enfant.setStandardInputFile(QProcess::nullDevice());
    QByteArray reponse;
    QByteArray erreurs;
    bool tropLong = false;
    QObject::connect(&enfant, &QProcess::readyReadStandardOutput, [&] {
        reponse += enfant.readAllStandardOutput();
        // Once output passes the exchange maximum plus 64 bytes, the flag is set once and the
        // clock woken, so the wait loop ends and the child is killed.
        if (reponse.size() > EchangeClasseur::TailleMax + 64 && !tropLong) {
            tropLong = true;
            m_horloge.reveiller();
        }
    });
    QObject::connect(&enfant, &QProcess::readyReadStandardError, [&] {
        const QByteArray bloc = enfant.readAllStandardError();
        // erreurs never grows past ErreurGardee bytes: the room left, zero once full, bounds each
        // block.
        erreurs += bloc.left(ErreurGardee - erreurs.size());
    });
    // An exit or a start failure wakes the clock so the wait notices at once rather than at the
    // end of a slice.
    QObject::connect(&enfant, &QProcess::finished, &m_horloge, &Horloge::reveiller);
    QObject::connect(&enfant, &QProcess::errorOccurred, &m_horloge, &Horloge::reveiller);
    enfant.start(reglages.programme, reglages.arguments + QStringList { chemin, feuille });

    QElapsedTimer ecoule;
    ecoule.start();
    {
        Horloge::AttenteReelle attente(m_horloge);
        const auto fini = [&] { return enfant.state() == QProcess::NotRunning || tropLong; };
        // Each slice is at most one second or the time left, e.g. with 120 000 ms allowed and 119
        // 500 elapsed the last slice is 500 ms.
        while (!fini() && ecoule.elapsed() < reglages.dureeMs && !m_horloge.arretDemande())
            m_horloge.attendreQue(fini, qMin(TrancheMs, reglages.dureeMs - ecoule.elapsed()));
    }
    // A child still running means the wait ended on size, stop or duration, and the message tests
    // them in that order.
    if (enfant.state() != QProcess::NotRunning) {
        enfant.kill();
        enfant.waitForFinished(DelaiFinMs);
        erreur = tropLong              ? QStringLiteral("réponse du lecteur de classeurs de plus de %1 octets").arg(EchangeClasseur::TailleMax)
            : m_horloge.arretDemande() ? QStringLiteral("lecture du classeur interrompue : arrêt de la station")
                                       : QStringLiteral("lecteur de classeurs pas fini en %1 s").arg(reglages.dureeMs / 1000);
        return false;
    }
    // A program that failed to start is also NotRunning, so this is tested before the exit status.
    if (enfant.error() == QProcess::FailedToStart) {
        erreur = QStringLiteral("lecteur de classeurs non démarré : ") + enfant.errorString();
        return false;
    }
    if (enfant.exitStatus() != QProcess::NormalExit || enfant.exitCode() != 0) {
        erreur = fin(enfant, erreurs);
        return false;
    }
    // Output still buffered after the last readyRead signal is collected before decoding.
    reponse += enfant.readAllStandardOutput();
    return EchangeClasseur::decoder(reponse, lignes, erreur);
}
