#include "core/HorlogeSysteme.h"

#include "core/Minuterie.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// A Minuterie on a QTimer.
class MinuterieSysteme : public Minuterie
{
public:
    explicit MinuterieSysteme(QObject* parent)
        : Minuterie(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { declencher(); });
    }

    void setInterval(int ms) override
    {
        Minuterie::setInterval(ms);
        m_timer.setInterval(ms);
    }

    void start() override
    {
        Minuterie::start();
        m_timer.start();
    }

    void stop() override
    {
        Minuterie::stop();
        m_timer.stop();
    }

private:
    QTimer m_timer;
};

// Longest sleep between two looks at the predicate; wake-ups come earlier
// through reveiller().
constexpr qint64 PasMaxMs = 50;

} // namespace

QDateTime HorlogeSysteme::maintenant() const
{
    return QDateTime::currentDateTime();
}

bool HorlogeSysteme::attendreQue(const Predicat& predicat, qint64 delaiMs)
{
    const Profondeur profondeur(*this);
    QElapsedTimer ecoule;
    ecoule.start();
    QEventLoop boucle;
    QTimer pas;
    pas.setSingleShot(true);
    connect(&pas, &QTimer::timeout, &boucle, &QEventLoop::quit);
    QEventLoop* precedente = m_boucle;
    bool tenu = false;
    while (!(tenu = predicat())) {
        const qint64 reste = delaiMs - ecoule.elapsed();
        if (reste <= 0 || attenteInterrompue())
            break;
        m_boucle = &boucle;
        pas.start(static_cast<int>(qMin(reste, PasMaxMs)));
        const int retour = boucle.exec();
        pas.stop();
        // Once the application is quitting every nested loop returns at
        // once: waiting on would spin until the deadline.
        if (retour < 0)
            break;
    }
    m_boucle = precedente;
    return tenu;
}

void HorlogeSysteme::reveiller()
{
    if (m_boucle)
        m_boucle->quit();
}

Minuterie* HorlogeSysteme::creerMinuterie(QObject* parent)
{
    return new MinuterieSysteme(parent);
}
