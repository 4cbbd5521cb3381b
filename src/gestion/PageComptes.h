#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/PageGestion.h"

// Comptes: the back office's accounts and their roles (administrators
// create them), and the latest lines of the audit trail.
class PageComptes : public PageGestion
{
public:
    explicit PageComptes(ContexteGestion& contexte);

    QString chemin() const override { return QStringLiteral("/comptes"); }
    Domaine domaine() const override { return Domaine::Comptes; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    QHttpServerResponse page(const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);

    ContexteGestion& m_contexte;
};
