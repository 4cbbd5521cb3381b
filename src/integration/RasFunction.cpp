/*
 * Runs dial-up entries through configurable commands without blocking. ComposerRas starts the dial
 * process and the check timer. When the dial exits, it either succeeds at once or hands over to
 * the link check, which each timer tick retries until the deadline. Success files the entry under
 * a new handle for RaccrocherRas; failure kills any child process, hangs the entry up and emits 0.
 * m_entree holds the entry being dialled and is empty between dials.
 */
#include "integration/RasFunction.h"

#include "core/Horloge.h"
#include "core/Minuterie.h"

#include <QDir>
#include <QProcess>

namespace {

// Disconnected first so that the kill does not run this object's finished or error handlers;
// deleteLater because echec may run from inside this process's own errorOccurred signal.
void arreter(QProcess*& processus, QObject* proprietaire)
{
    if (!processus)
        return;
    processus->disconnect(proprietaire);
    processus->kill();
    processus->waitForFinished(1000);
    processus->deleteLater();
    processus = nullptr;
}

} // namespace

RasFunction::RasFunction(Horloge& horloge, QObject* parent)
    : QObject(parent)
    , m_horloge(horloge)
    , m_verification(horloge.creerMinuterie(this))
{
    m_verification->setInterval(IntervalleVerificationMs);
    // Each tick past the deadline fails the dial; otherwise, once the dial process has exited, it
    // reruns the link check, which does nothing while a check is still running.
    connect(m_verification, &Minuterie::tic, this, [this] {
        if (m_horloge.maintenant() >= m_limite)
            echec();
        else if (!m_numeroteur)
            verifierLien();
    });
}

RasFunction::~RasFunction()
{
    arreter(m_numeroteur, this);
    arreter(m_verificateur, this);
}

QString RasFunction::ChercherEntreeRas(const QString& texte) const
{
    const QString cherche = texte.toUpper();
    QString trouve;
    const QStringList entrees = QDir(m_reglages.annuaire).entryList(QDir::Files, QDir::Name);
    // Each match overwrites the previous one, so with entries a-net and b-net in name order and
    // the text net, b-net is returned.
    for (const QString& entree : entrees) {
        if (entree.toUpper().contains(cherche))
            trouve = entree;
    }
    return trouve;
}

QStringList RasFunction::commande(const QString& modele, const QString& entree) const
{
    // The template is split before substitution, so an entry name with spaces stays one argument:
    // pon {entree} with isp 1 gives pon and isp 1.
    QStringList mots = QProcess::splitCommand(modele);
    for (QString& mot : mots)
        mot.replace(QLatin1String("{entree}"), entree);
    return mots;
}

void RasFunction::ComposerRas(const QString& entree)
{
    QStringList mots = commande(m_reglages.composer, entree);
    // A second dial while one is pending, or an empty command, is refused with 0, queued so that
    // composee never fires before ComposerRas returns.
    if (!m_entree.isEmpty() || mots.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit composee(0); }, Qt::QueuedConnection);
        return;
    }
    m_entree = entree;
    m_limite = m_horloge.maintenant().addSecs(m_reglages.delaiSecondes);
    m_numeroteur = new QProcess(this);
    m_numeroteur->setProgram(mots.takeFirst());
    m_numeroteur->setArguments(mots);
    m_numeroteur->setStandardOutputFile(QProcess::nullDevice());
    m_numeroteur->setStandardErrorFile(QProcess::nullDevice());
    connect(m_numeroteur, &QProcess::finished, this, [this](int code, QProcess::ExitStatus etat) {
        numeroteurTermine(etat == QProcess::NormalExit ? code : -1);
    });
    connect(m_numeroteur, &QProcess::errorOccurred, this, [this](QProcess::ProcessError erreur) {
        if (erreur == QProcess::FailedToStart)
            echec();
    });
    m_verification->start();
    m_numeroteur->start();
}

void RasFunction::numeroteurTermine(int code)
{
    m_numeroteur->deleteLater();
    m_numeroteur = nullptr;
    if (code != 0)
        return echec();
    if (m_reglages.verifierLien.trimmed().isEmpty())
        return reussite();
    verifierLien();
}

void RasFunction::verifierLien()
{
    if (m_verificateur || m_entree.isEmpty())
        return;
    QStringList mots = commande(m_reglages.verifierLien, m_entree);
    if (mots.isEmpty())
        return echec();
    m_verificateur = new QProcess(this);
    m_verificateur->setProgram(mots.takeFirst());
    m_verificateur->setArguments(mots);
    m_verificateur->setStandardOutputFile(QProcess::nullDevice());
    m_verificateur->setStandardErrorFile(QProcess::nullDevice());
    connect(m_verificateur, &QProcess::finished, this, [this](int code, QProcess::ExitStatus etat) {
        m_verificateur->deleteLater();
        m_verificateur = nullptr;
        // A failed check is only dropped: the next tick starts another one until the deadline.
        if (etat == QProcess::NormalExit && code == 0)
            reussite();
    });
    connect(m_verificateur, &QProcess::errorOccurred, this, [this](QProcess::ProcessError erreur) {
        if (erreur == QProcess::FailedToStart)
            echec();
    });
    m_verificateur->start();
}

void RasFunction::echec()
{
    m_verification->stop();
    arreter(m_numeroteur, this);
    arreter(m_verificateur, this);
    const QString entree = m_entree;
    m_entree.clear();
    if (!entree.isEmpty())
        lancerDetache(m_reglages.raccrocher, entree);
    emit composee(0);
}

void RasFunction::reussite()
{
    m_verification->stop();
    // Pre-increment keeps 0 free for failure: the first handle is 1.
    const int connexion = ++m_dernierHandle;
    m_connexions.insert(connexion, m_entree);
    m_entree.clear();
    emit composee(connexion);
}

bool RasFunction::RaccrocherRas(int connexion)
{
    // take removes the handle even when the hang-up command then fails to start.
    const QString entree = m_connexions.take(connexion);
    return !entree.isEmpty() && lancerDetache(m_reglages.raccrocher, entree);
}

bool RasFunction::lancerDetache(const QString& modele, const QString& entree) const
{
    QStringList mots = commande(modele, entree);
    if (mots.isEmpty())
        return false;
    QProcess processus;
    processus.setProgram(mots.takeFirst());
    processus.setArguments(mots);
    processus.setStandardOutputFile(QProcess::nullDevice());
    processus.setStandardErrorFile(QProcess::nullDevice());
    return processus.startDetached();
}
