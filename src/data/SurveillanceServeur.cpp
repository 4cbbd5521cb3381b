/*
 * Probes a database server from a thread owned by the object. The constructor copies the
 * connection's driver and settings; the thread then makes its own Qt connection, loops in veiller
 * over sonder and attendre, and removes the connection on exit. Each result goes out through etat,
 * and a silent server cuts the shared link of the watched Base. The destructor wakes the wait,
 * cuts any probe in flight and joins the thread, so it blocks until the current probe returns.
 */
#include "data/SurveillanceServeur.h"

#include "core/Diagnostic.h"
#include "data/Base.h"
#include "data/ChienDeGarde.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlQuery>

SurveillanceServeur::SurveillanceServeur(const Base& base, int intervalleMs, qint64 delaiSondeMs, QObject* parent)
    : QObject(parent)
    , m_dialecte(base.partageDialecte())
    , m_lien(base.lien())
    , m_lienSonde(std::make_shared<LienServeur>())
    , m_intervalleMs(intervalleMs)
    , m_delaiSondeMs(delaiSondeMs)
{
    const QSqlDatabase db = base.connexion();
    m_pilote = db.driverName();
    m_serveur = { db.hostName(), db.port(), db.databaseName(), db.userName(), db.password(), db.connectOptions() };
    // A Qt SQL connection is used only by the thread that made it: the
    // probe's connection is made, used and removed by the watch's thread.
    m_fil = std::thread([this] {
        static QAtomicInteger<quint64> compteur;
        // Qt connection names are process-wide, so the counter gives each watch a name of its own.
        const QString nom = QStringLiteral("vovizude-surveillance-%1").arg(++compteur);
        {
            // This handle lives only inside the block, so no copy is left when removeDatabase runs
            // at the end, which Qt expects.
            QSqlDatabase sonde = QSqlDatabase::addDatabase(m_pilote, nom);
            sonde.setDatabaseName(m_serveur.nomBase);
            sonde.setConnectOptions(m_serveur.options);
            sonde.setHostName(m_serveur.hote);
            sonde.setPort(m_serveur.port);
            sonde.setUserName(m_serveur.utilisateur);
            sonde.setPassword(m_serveur.motDePasse);
        }
        veiller(nom);
        QSqlDatabase::database(nom, false).close();
        QSqlDatabase::removeDatabase(nom);
    });
}

SurveillanceServeur::~SurveillanceServeur()
{
    {
        // m_fin is set under the mutex so the wait's predicate cannot miss it.
        const std::lock_guard verrou(m_mutex);
        m_fin = true;
    }
    m_arret = true;
    m_reveil.notify_all();
    m_lienSonde->couper();
    m_fil.join();
}

bool SurveillanceServeur::surveille(const Base& base) const
{
    return base.lien() == m_lien;
}

void SurveillanceServeur::veiller(const QString& nomConnexion)
{
    // Starts as answering, so a first silence is logged but a first answer is not.
    bool repondait = true;
    do {
        const bool repond = sonder(nomConnexion);
        if (!repond) {
            // Calls of the station still waiting on the silent server end now.
            m_lien->couper();
            QSqlDatabase::database(nomConnexion, false).close();
        }
        if (repond != repondait)
            qCInfo(diagData) << (repond ? "database server answers again" : "database server silent");
        repondait = repond;
        emit etat(repond);
    } while (attendre());
}

bool SurveillanceServeur::sonder(const QString& nomConnexion) const
{
    if (const std::optional<bool> repond = m_dialecte->sonderServeur(m_serveur, m_delaiSondeMs, m_arret))
        return *repond;
    QSqlDatabase sonde = QSqlDatabase::database(nomConnexion, false);
    // The log-in is bounded by the client library's own time-out.
    if (!sonde.isOpen() && !sonde.open())
        return false;
    m_lienSonde->retablir();
    QSqlQuery requete(sonde);
    const ChienDeGarde::Surveillance garde(m_dialecte->prise(sonde), m_delaiSondeMs, m_lienSonde.get());
    // A SELECT 1 that returns after the watchdog cut it still counts as silence.
    return requete.exec(QStringLiteral("SELECT 1")) && !garde.coupee();
}

bool SurveillanceServeur::attendre()
{
    std::unique_lock verrou(m_mutex);
    m_reveil.wait_for(verrou, std::chrono::milliseconds(m_intervalleMs), [this] { return m_fin; });
    return !m_fin;
}
