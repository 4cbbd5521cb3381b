#pragma once

#include <QDateTime>
#include <QString>

class Base;

// A complete demo station: settings for the embedded database, a seeded
// database and an empty error log. Two cabinets of different types and
// loading units with their slots and planograms, some thirty articles in
// families (gloves by size among them), fifty employees with badges, sites,
// services, quota profiles including the unlimited one, a maintenance
// badge, loaded slots and three months of sales.
class DonneesDemo
{
public:
    static constexpr const char* BadgeMaintenance = "0499999999";

    // Creates `dossier` as a demo station folder. Refuses a folder that
    // already holds a station (automat.ini); on failure nothing is left
    // that would pass for a station, and `erreur` tells why.
    static bool creerDossier(const QString& dossier, QString* erreur = nullptr,
        const QDateTime& maintenant = QDateTime::currentDateTime());

    // Seeds a fresh database (schema made, no business rows) in one transaction.
    static bool remplir(Base& base, const QDateTime& maintenant, QString& erreur);

    // The badge number of demo employee i (1-based).
    static QString badge(int employe);
};
