#include "app/TachesStation.h"

#include "core/Afficheur.h"
#include "core/Diagnostic.h"
#include "core/HorlogeSysteme.h"
#include "core/JetonArret.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/ExportConsommation.h"
#include "integration/ImportSalaries.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QThread>

namespace {

// The worker's clock: wall time as the station's clock gave it when the job
// started, so that a job names its files after the station's day. The job's
// stop token stops its waits too (the workbook reader's child is ended).
class HorlogeTravail : public HorlogeSysteme
{
public:
    HorlogeTravail(const QDateTime& depart, const JetonArret& arret)
        : m_depart(depart)
        , m_arret(arret)
    {
        m_ecoule.start();
    }

    QDateTime maintenant() const override { return m_depart.addMSecs(m_ecoule.elapsed()); }

    bool attendreQue(const Predicat& predicat, qint64 delaiMs) override
    {
        const bool atteint = HorlogeSysteme::attendreQue(predicat, delaiMs);
        if (m_arret.demande())
            demanderArret();
        return atteint;
    }

private:
    QDateTime m_depart;
    QElapsedTimer m_ecoule;
    const JetonArret& m_arret;
};

// A worker still running when the station ended: kept reachable, never
// destroyed while it runs; the process ends around it.
QThread* filAbandonne = nullptr;

// Thrown from an import's progress report once the station stops: the
// import's transaction rolls back and the job is not done.
struct Interruption
{
};

struct Issue
{
    bool reussi = false;
    QString raison;
};

// What the worker needs of the station, copied before it starts.
struct Contexte
{
    QString dossier;
    Parametres parametres;
    QString chaineConnexion;
    int profilIllimite = 0;
    QDateTime depart;
};

QString voirJournal(const QString& tache)
{
    return QStringLiteral("échec, détail dans le journal d'erreurs sous « %1 »").arg(tache);
}

Issue executer(TachesQuotidiennes::Tache tache, const Contexte& contexte, const JetonArret& arret)
{
    using Tache = TachesQuotidiennes::Tache;
    HorlogeTravail horloge(contexte.depart, arret);
    Afficheur afficheur;
    Station station(contexte.dossier, horloge, afficheur);
    station.parametres = contexte.parametres;
    station.ChaineConnexion = contexte.chaineConnexion;
    station.ProfilIllimite = contexte.profilIllimite;
    const QString nom = TachesQuotidiennes::nom(tache);
    std::unique_ptr<Base> base = Base::ouvrir(station, nom);
    if (!base->estOuverte())
        return { false, QStringLiteral("base de données : ") + base->erreurOuverture().text() };
    station.setBase(base.get());
    Issue issue;
    if (tache == Tache::ExportConsommationMeridiane || tache == Tache::TransfertSAPValdorian) {
        ExportConsommation export_(station);
        export_.setArret(&arret);
        issue.reussi = tache == Tache::TransfertSAPValdorian ? export_.TransfertSAPValdorian() : export_.ExportConsommationMeridiane();
        issue.raison = issue.reussi ? QString() : export_.derniereErreur();
    } else {
        ImportSalaries importation(station);
        importation.setProgression([&arret](qint64, qint64) {
            if (arret.demande())
                throw Interruption {};
        });
        issue.reussi = tache == Tache::ImportSalarieSAP ? importation.ImportSalarieSAP() : importation.ImportSalarieMeridiane();
        issue.raison = issue.reussi ? QString() : voirJournal(nom);
    }
    station.setBase(nullptr);
    return issue;
}

} // namespace

TachesStation::TachesStation(Station& station, std::function<void()> alerteStock)
    : m_station(station)
    , m_alerteStock(std::move(alerteStock))
{
}

TachesStation::~TachesStation()
{
    arreter();
}

bool TachesStation::occupe() const
{
    return m_fil != nullptr;
}

void TachesStation::lancer(Tache tache, Fin fin)
{
    if (tache == Tache::VerifierAlertStock) {
        m_alerteStock();
        fin(true, {});
        return;
    }
    demarrerTravail(tache, std::move(fin));
}

void TachesStation::demarrerTravail(Tache tache, Fin fin)
{
    if (m_fil) {
        fin(false, QStringLiteral("une autre tâche est en cours"));
        return;
    }
    Contexte contexte { m_station.dossier(), m_station.parametres, m_station.ChaineConnexion, m_station.ProfilIllimite,
        m_station.horloge().maintenant() };
    auto arret = std::make_shared<JetonArret>();
    m_arret = arret;
    m_fil.reset(QThread::create([this, tache, contexte, arret, fin] {
        Issue issue;
        try {
            issue = executer(tache, contexte, *arret);
        } catch (const Interruption&) {
            return;
        } catch (const std::exception& exception) {
            issue = { false, QStringLiteral("exception : ") + QString::fromLocal8Bit(exception.what()) };
        } catch (...) {
            issue = { false, QStringLiteral("exception inconnue") };
        }
        if (arret->demande())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, fin, issue] {
                m_fil->wait();
                m_fil.reset();
                fin(issue.reussi, issue.raison);
            },
            Qt::QueuedConnection);
    }));
    m_fil->setObjectName(nom(tache));
    m_fil->start();
}

void TachesStation::arreter()
{
    if (!m_fil)
        return;
    m_arret->demander();
    if (m_fil->wait(AttenteArretMs)) {
        m_fil.reset();
        return;
    }
    // The job holds on past its deadlines: the process ends without it
    // rather than wait; its record says it did not end.
    qCWarning(diagApp).noquote() << "daily job" << m_fil->objectName() << "still running at the stop; left behind";
    filAbandonne = m_fil.release();
}
