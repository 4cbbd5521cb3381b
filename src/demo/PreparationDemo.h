#pragma once

#include "core/TypeLecteur.h"
#include "demo/PanneauSimulateur.h"

#include <QList>
#include <QString>

class LecteurDemo;
class Station;

// What a demo run adds to its station folder before the station starts:
// the simulator libraries of the build next to automat.ini, the reader kind
// and, for the serial readers, the simulator panel's pseudo-terminal as the
// badge reader's port (COM1), badge enrolment on, and a blank LCD record.
// A touch-screen demo runs the product list with pictures and has a fault
// manual; a keypad demo has neither.
class PreparationDemo
{
public:
    static const QStringList& bibliotheques();

    // `dossierProgramme` holds the simulator libraries (the build's bin folder).
    static bool preparer(const QString& dossier, const QString& dossierProgramme, const LecteurDemo& lecteur, QString& erreur,
        bool tactile = false);

    // The badges of the panel for a reader kind, as that reader gives them
    // (frame, key number, card number, tag data, tag serial): a known
    // employee, one without access to this cabinet, a new badge, the
    // maintenance badge and a visitor whose quota allows one pair of
    // glasses a day.
    static QList<PanneauSimulateur::Badge> badges(TypeLecteur type = TypeLecteur::Serie);

    // Once the database is open: the demo employees and the maintenance
    // badge get the numbers this reader kind reads from their badges (a key
    // or a card cannot carry the demo's badge numbers).
    static bool attribuerBadges(const Station& station, TypeLecteur type);
};
