#pragma once

#include "demo/PanneauSimulateur.h"

#include <QList>
#include <QString>

class PresentateurBadges;

// What a demo run adds to its station folder before the station starts:
// the simulator libraries of the build next to automat.ini, the badge
// reader on the simulator panel's pseudo-terminal (COM1), badge enrolment
// on, and a blank LCD record. A touch-screen demo runs the product list
// with pictures and has a fault manual; a keypad demo has neither.
class PreparationDemo
{
public:
    static const QStringList& bibliotheques();

    // `dossierProgramme` holds the simulator libraries (the build's bin folder).
    static bool preparer(const QString& dossier, const QString& dossierProgramme, const PresentateurBadges& presentateur,
        QString& erreur, bool tactile = false);

    // The badges of the panel: a known employee, one without access to
    // this cabinet, a new badge, the maintenance badge and a visitor whose
    // quota allows one pair of glasses a day.
    static QList<PanneauSimulateur::Badge> badges();
};
