#pragma once

#include "peripherals/SourceTrames.h"

#include <QElapsedTimer>
#include <QTest>

// Polls a reader as the service loop does, every 20 ms, until it gives a
// frame; empty when none came within `ms`.
inline QString attendreTrame(SourceTrames& lecteur, int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < ms) {
        const QString trame = lecteur.lireTrame();
        if (!trame.isEmpty())
            return trame;
        QTest::qWait(20);
    }
    return {};
}
