/*
 * Declares the page mounted at /profils. It belongs to the Salaries domain for role checks and
 * handles GET through afficher and POST through modifier, while private helpers render the list
 * and detail views and carry out the three actions.
 */
#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

// Profils et quotas: the quota profiles, and per profile its quotas
// (article, period in days, quantity allowed) read through the same
// procedure as the station's quota check (SelectionQuotaArticleStock).
class PageProfils : public PageGestion
{
public:
    explicit PageProfils(ContexteGestion& contexte);

    // LongueurMaxNom is enforced by creer and also sets the form's maxlength. The period and
    // quantity limits are the upper bounds passed to entier, whose floor is 1.
    static constexpr int LongueurMaxNom = 50;
    static constexpr int PeriodeMaxJours = 3660;
    static constexpr int QuantiteMax = 9999;

    QString chemin() const override { return QStringLiteral("/profils"); }
    Domaine domaine() const override { return Domaine::Salaries; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    // statut defaults to 200, so the normal views and the error re-renders share one builder.
    QHttpServerResponse liste(const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse fiche(int profil, const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse creer(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse ecrireQuota(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse supprimerQuota(const RequeteGestion& requete, const Sessions::Session& session);
    std::optional<QString> nomProfil(int profil) const;
    Html choixArticles() const;

    ContexteGestion& m_contexte;
};
