#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

// Vue d'ensemble: each cabinet with its fill rate and what its station last
// said (in service or not, when), the articles under their
// alert level (view AlertStock), today's withdrawals, the latest lines of
// the station's error log.
class PageAccueil : public PageGestion
{
public:
    static constexpr int LignesJournal = 10;
    // A station silent for longer is shown "sans nouvelles": it writes its
    // row every minute, but a delivery holds it up to about two.
    static constexpr int SilenceMaxS = 180;

    // `dossier`: the station folder, whose error log (MAINTEN.MDB) is shown.
    PageAccueil(ContexteGestion& contexte, const QString& dossier = {});

    QString chemin() const override { return QStringLiteral("/"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

private:
    Html armoires() const;
    Html etat(const QDateTime& dernier, bool enService) const;
    Html alertes() const;
    Html journal() const;

    ContexteGestion& m_contexte;
    QString m_dossier;
};
