#pragma once

#include "data/Base.h"
#include "support/ServeurPostgres.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// The engine a test program's scenarios run on, chosen by the environment
// variable VOVIZUDE_MOTEUR: "SQLITE" (the default) or "POSTGRESQL". The same
// program is registered once per engine instead of restating its scenarios.
// On PostgreSQL each new database is made on a server of the program's own.
// The test class holds one; its fixtures reach it through courant().
class MoteurEssai
{
public:
    MoteurEssai();
    ~MoteurEssai();
    MoteurEssai(const MoteurEssai&) = delete;
    MoteurEssai& operator=(const MoteurEssai&) = delete;

    // The engine asked for, as the dialects name themselves.
    static QString demande();
    // The instance of the running test program, if it has one.
    static MoteurEssai* courant();

    bool surServeur() const { return m_serveur != nullptr; }
    // Starts the server the engine needs. False with `erreur` set when the
    // engine is unknown or its server does not start; `absent` when its
    // programs are not installed (the program is then skipped).
    bool demarrer(QString& erreur, bool& absent);
    // A new database with the station's full schema on the started server
    // (closed, with `erreur` set, when it cannot be made).
    std::unique_ptr<Base> nouvelleBase(QString& erreur);
    // The database `nom` of the started server, opened again.
    std::unique_ptr<Base> ouvrirBase(const QString& nom, QString& erreur) const;
    // The started server with the test account, on database `nom`.
    ServeurBase serveur(const QString& nom) const;

    // The database a station under test opens: a new one on the running
    // program's server, else the station's own from its settings.
    static std::unique_ptr<Base> basePourStation(const Station& station, const QString& contexte = QStringLiteral("Base"));
    // True when `base` is open on the engine the program was asked to run on.
    static bool surMoteurDemande(const Base* base);
    // The statements of a trigger `nom` that makes `evenement` on `table`
    // ("BEFORE UPDATE OF QteEnStock", say) fail with `message` whenever
    // `condition` holds (an SQL test on OLD or NEW; empty: always), in the
    // dialect of `base`: how a test makes one write of the station fail.
    static QStringList declencheurEnEchec(const Base& base, const QString& nom, const QString& evenement, const QString& table,
        const QString& condition, const QString& message);
    // The statement that drops that trigger again.
    static QString suppressionDeclencheur(const Base& base, const QString& nom, const QString& table);

private:
    std::unique_ptr<ServeurPostgres> m_serveur;
    int m_bases = 0;
};

// In initTestCase: the engine ready, the program skipped when its server
// is not installed.
#define DEMARRER_MOTEUR_ESSAI(moteur)                              \
    do {                                                           \
        QString erreurMoteur;                                      \
        bool absent = false;                                       \
        const bool pret = (moteur).demarrer(erreurMoteur, absent); \
        if (absent)                                                \
            QSKIP(qPrintable(erreurMoteur));                       \
        QVERIFY2(pret, qPrintable(erreurMoteur));                  \
    } while (false)
