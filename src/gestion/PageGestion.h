#pragma once

#include "gestion/RequeteGestion.h"
#include "gestion/Role.h"
#include "gestion/Sessions.h"

#include <QHttpServerResponse>

// One page (or group of pages under one path) of the back office. The
// server has checked, before calling it, that the visitor is logged in and,
// for a form, that its CSRF token is right and the role may change the
// page's domain.
class PageGestion
{
public:
    virtual ~PageGestion() = default;
    // "/salaries" serves "/salaries" and "/salaries/...".
    virtual QString chemin() const = 0;
    virtual Domaine domaine() const = 0;
    virtual QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) = 0;
    virtual QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) = 0;
};
