#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

#include <QDate>
#include <QList>

// Consommation: the withdrawals of a period grouped by service, employee,
// article or cabinet, with totals, a bar chart drawn by the server as SVG,
// and the same table as a CSV download (/consommation/csv).
class PageConsommation : public PageGestion
{
public:
    explicit PageConsommation(ContexteGestion& contexte);

    static constexpr int BarresMax = 30;

    QString chemin() const override { return QStringLiteral("/consommation"); }
    Domaine domaine() const override { return Domaine::Stock; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

    struct Ligne
    {
        QString libelle;
        qint64 quantite = 0;
        double valeur = 0;
    };
    struct Choix
    {
        QDate du;
        QDate au;
        QString par; // service, salarie, article, armoire
    };

    // A cell of the CSV: quoted, and a text a spreadsheet would run as a
    // formula (= + - @ first) kept as text.
    static QString celluleCsv(const QString& texte);
    static Html graphique(const QList<Ligne>& lignes);

private:
    Choix lireChoix(const RequeteGestion& requete) const;
    bool lire(const Choix& choix, QList<Ligne>& lignes, QString& erreur) const;
    QHttpServerResponse csv(const Choix& choix, const Sessions::Session& session) const;

    ContexteGestion& m_contexte;
};
