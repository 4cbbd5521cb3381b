#pragma once

#include "core/Horloge.h"

class QEventLoop;

// The production clock: wall time, waits that sleep in a nested event loop.
class HorlogeSysteme : public Horloge
{
    Q_OBJECT

public:
    using Horloge::Horloge;

    QDateTime maintenant() const override;
    bool attendreQue(const Predicat& predicat, qint64 delaiMs) override;
    Minuterie* creerMinuterie(QObject* parent) override;

public slots:
    void reveiller() override;

private:
    QEventLoop* m_boucle = nullptr;
};
