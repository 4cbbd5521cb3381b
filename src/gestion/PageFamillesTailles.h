#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

// Articles et stock, families and sizes: the article families, and the
// sizes with their order (the order in which the touch screen lists an
// article's sizes). A storekeeper adds and renames them and sets the order;
// each change in the audit trail. None is deleted here: articles, quotas
// and employees refer to them by number.
class PageFamillesTailles : public PageGestion
{
public:
    static constexpr int LongueurMaxNom = 50;
    static constexpr int OrdreMax = 9999;

    explicit PageFamillesTailles(ContexteGestion& contexte);

    QString chemin() const override { return QStringLiteral("/familles"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    struct Table
    {
        const char* nom; // Familles, Tailles
        const char* numero; // its key column
        const char* libelle; // its name column
        bool ordre; // whether it has the Ordre column
    };

    QHttpServerResponse page(const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    Html familles(const Sessions::Session& session) const;
    Html tailles(const Sessions::Session& session) const;
    QHttpServerResponse enregistrer(const Table& table, const RequeteGestion& requete, const Sessions::Session& session);

    ContexteGestion& m_contexte;
};
