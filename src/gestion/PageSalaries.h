#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/Html.h"
#include "gestion/PageGestion.h"

#include <QStringList>

// Salariés: search by name, staff number or badge; create and edit an
// employee (badge, profile, service, sizes, allowed cabinets); an employee
// with sales is deactivated (no cabinet allowed), one without is deleted.
class PageSalaries : public PageGestion
{
public:
    explicit PageSalaries(ContexteGestion& contexte);

    static constexpr int LignesMax = 200;

    QString chemin() const override { return QStringLiteral("/salaries"); }
    Domaine domaine() const override { return Domaine::Salaries; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

    struct Salarie
    {
        qint64 numero = 0; // 0: not stored yet
        QString nom;
        QString prenom;
        QString matricule;
        QString badge;
        int profil = 0;
        int service = 0;
        QVariant chaussure;
        QVariant main;
        QStringList machines;
        QString description() const;
    };

private:
    QHttpServerResponse liste(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse fiche(const Salarie& salarie, const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse enregistrer(const RequeteGestion& requete, const Sessions::Session& session);
    QHttpServerResponse desactiver(const RequeteGestion& requete, const Sessions::Session& session);
    std::optional<Salarie> lire(qint64 numero) const;
    // Why the employee cannot be stored as it is; empty when it can.
    QString verifier(const Salarie& salarie) const;
    bool ecrire(Salarie& salarie, const QString& compte, QString& erreur);
    Html choix(const QString& nom, const QString& requete, int choisi) const;
    Html casesMachines(const QStringList& choisies) const;

    ContexteGestion& m_contexte;
};
