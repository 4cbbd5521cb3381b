#pragma once

#include "gestion/ComptesGestion.h"
#include "gestion/JournalAudit.h"
#include "gestion/Limiteur.h"
#include "gestion/Sessions.h"

class Base;
class Horloge;

// What the pages of the back office share: the database, the clock, the
// accounts, sessions, log-in throttling and the audit trail.
struct ContexteGestion
{
    ContexteGestion(Base& base_, const Horloge& horloge_, qint64 inactiviteS = Sessions::InactiviteParDefautS)
        : base(base_)
        , horloge(horloge_)
        , comptes(base_, horloge_)
        , sessions(horloge_, inactiviteS)
        , limiteur(horloge_)
        , audit(base_, horloge_)
    {
    }

    Base& base;
    const Horloge& horloge;
    ComptesGestion comptes;
    Sessions sessions;
    Limiteur limiteur;
    JournalAudit audit;
};
