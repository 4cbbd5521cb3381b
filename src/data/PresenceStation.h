#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlError>
#include <QString>

class Base;
class Horloge;

// Each station's sign of life in the shared database, for the people who
// run the cabinets: one row per cabinet number with when the station last
// wrote it, whether it was serving then and the computer it runs on. The
// station rewrites its row at most once a minute; the table is created on
// the first use on a database that lacks it.
class PresenceStation
{
public:
    static constexpr const char* Table = "PresenceStation";
    // Plain SQL every engine of the station takes; the date is text
    // "yyyy-MM-dd HH:mm:ss" (the station's local time), which sorts as it reads.
    static constexpr const char* Creation = "CREATE TABLE PresenceStation (NoMachine INTEGER NOT NULL PRIMARY KEY, "
                                            "DernierSignal VARCHAR(19) NOT NULL, EnService INTEGER NOT NULL, "
                                            "Poste VARCHAR(100) NULL)";
    static constexpr int IntervalleS = 60;
    static constexpr const char* FormatDate = "yyyy-MM-dd HH:mm:ss";

    struct Signal
    {
        int machine = 0;
        QDateTime dernier;
        bool enService = false;
        QString poste;
    };

    enum class Issue
    {
        PasEncore, // a write was tried in the last minute
        Ecrite,
        Refusee, // `erreur` says why
    };

    PresenceStation(Horloge& horloge, const QString& poste);

    // Writes the rows of the `nombre` cabinets from `premiere` on (those the
    // station drives) unless a write was tried in the last minute: a
    // database out of reach costs one try a minute, not one per call.
    Issue signaler(Base& base, int premiere, int nombre, bool enService, QSqlError& erreur);

    // Every station's row, by cabinet number; empty when no station ever
    // wrote one. False with `erreur` set when the engine refuses.
    static bool lire(Base& base, QList<Signal>& signaux, QSqlError& erreur);

private:
    bool preparer(Base& base, QSqlError& erreur);
    bool ecrire(Base& base, int machine, bool enService, QSqlError& erreur) const;

    Horloge& m_horloge;
    const QString m_poste;
    QDateTime m_dernierEssai;
    bool m_tablePrete = false;
};
