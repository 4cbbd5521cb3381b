#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

#include <QDate>

// Mouvements: over a period, the stock movements of the maintenance
// (refills and emptying, table MouvementMaintenance), the sales, and the
// back office's own changes (audit trail), latest first.
class PageMouvements : public PageGestion
{
public:
    explicit PageMouvements(ContexteGestion& contexte);

    static constexpr int LignesMax = 200;

    QString chemin() const override { return QStringLiteral("/mouvements"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    Html maintenance(const QDate& du, const QDate& au) const;
    Html ventes(const QDate& du, const QDate& au) const;
    Html audit(const QDate& du, const QDate& au) const;

    ContexteGestion& m_contexte;
};
