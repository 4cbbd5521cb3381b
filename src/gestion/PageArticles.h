#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/PageGestion.h"

// Articles et stock: the articles with family, size, warehouse quantity and
// alert level; a storekeeper adjusts the warehouse quantity by a signed
// amount with a reason, each adjustment in the audit trail (who, when, the
// quantity before and after, why); and sends the article's picture, stored
// in ImageProduit under the article's image name, which the station shows.
class PageArticles : public PageGestion
{
public:
    explicit PageArticles(ContexteGestion& contexte);

    static constexpr int AjustementMax = 100000;
    static constexpr int LongueurMaxMotif = 200;

    QString chemin() const override { return QStringLiteral("/articles"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    QHttpServerResponse liste(const Sessions::Session& session);
    QHttpServerResponse fiche(qint64 article, const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse ajuster(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse envoyerImage(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse image(qint64 article, const Sessions::Session& session);

    ContexteGestion& m_contexte;
};
