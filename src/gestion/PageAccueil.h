#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/PageGestion.h"

// Vue d'ensemble: each cabinet with its fill rate, today's withdrawals.
class PageAccueil : public PageGestion
{
public:
    explicit PageAccueil(ContexteGestion& contexte);

    QString chemin() const override { return QStringLiteral("/"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    ContexteGestion& m_contexte;
};
