#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

// Armoires: the cabinets with their type and fill; per cabinet the
// planogram (the article of each loading unit: floor, column or locker, as
// the refill reads it from ConfigMachines) and the state of every slot.
class PageArmoires : public PageGestion
{
public:
    explicit PageArmoires(ContexteGestion& contexte);

    QString chemin() const override { return QStringLiteral("/armoires"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

    // The slot column that numbers a cabinet's loading units, from
    // Machines.Chargement: "ETAGE" floors, "CASIER" lockers, else columns.
    static QString colonneUnite(const QString& chargement);

private:
    QHttpServerResponse liste(const Sessions::Session& session);
    QHttpServerResponse fiche(int armoire, const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse changerPlanogramme(const RequeteGestion& requete, const Sessions::Session& session);
    Html planogramme(int armoire, const QString& colonne, const Sessions::Session& session) const;
    Html emplacements(int armoire) const;
    Html choixArticles(qint64 choisi) const;

    ContexteGestion& m_contexte;
};
