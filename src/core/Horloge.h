#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class Minuterie;

// The station's clock and every wait. Waits keep the event loop running so
// that keys, timers and sockets are served while a dialog waits; tests swap
// in HorlogeVirtuelle to make minutes of waiting pass in an instant.
class Horloge : public QObject
{
    Q_OBJECT

public:
    using Predicat = std::function<bool()>;

    explicit Horloge(QObject* parent = nullptr);

    virtual QDateTime maintenant() const = 0;
    int secondesDepuisMinuit() const;

    // Waits until the predicate holds or delaiMs has passed; true when the
    // predicate held. Events are processed meanwhile.
    virtual bool attendreQue(const Predicat& predicat, qint64 delaiMs) = 0;

    // Waits until at least `secondes` have passed on the whole-second clock.
    void AttendreSecondes(double secondes);
    void attendreMs(qint64 delaiMs);

    // A timer driven by this clock; owned by `parent`.
    virtual Minuterie* creerMinuterie(QObject* parent) = 0;

public slots:
    // Lets a wait re-check its predicate at once (a key arrived, a frame was read).
    virtual void reveiller() {}
};
