#include "distribution/VerificationQuota.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/FenetreQuota.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString Contexte = QStringLiteral("VerifierQuota");

} // namespace

VerificationQuota::VerificationQuota(Station& station)
    : m_station(station)
{
}

int VerificationQuota::VerifierQuota(qint64 reference, int famille) const
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("base de données fermée"));
        return Echec;
    }
    QSqlQuery profil = base->SelectionQuotaArticleStock(m_station.UtilisateurCourant.Quota);
    if (!profil.isActive()) {
        m_station.journal().EnregistrerErreur(Contexte, Base::numeroErreur(profil.lastError()), profil.lastError().text());
        return Echec;
    }
    bool trouve = false;
    int periodicite = 0;
    double qtePermise = 0;
    while (profil.next()) {
        if (profil.value(QStringLiteral("RefArticle")).toLongLong() != reference)
            continue;
        trouve = true;
        periodicite = profil.value(QStringLiteral("Periodicite")).toInt();
        qtePermise = profil.value(QStringLiteral("QtePermise")).toDouble();
        break;
    }
    profil.finish();
    if (!trouve)
        return NonPermis;

    const FenetreQuota fenetre = FenetreQuota::calculer(
        m_station.horloge().maintenant().date(), periodicite, m_station.parametres.QuotaWeekEnd);
    QSqlQuery lignes = consommation(fenetre, reference, famille);
    if (!lignes.isActive())
        lignes = consommationParBadge(fenetre, reference, famille);
    if (!lignes.isActive()) {
        m_station.journal().EnregistrerErreur(Contexte, Base::numeroErreur(lignes.lastError()), lignes.lastError().text());
        return Echec;
    }
    double somme = 0;
    while (lignes.next())
        somme += lignes.value(QStringLiteral("Quantite")).toDouble();
    return somme >= qtePermise ? Depasse : Autorise;
}

QSqlQuery VerificationQuota::consommation(const FenetreQuota& fenetre, qint64 reference, int famille) const
{
    const Utilisateur& u = m_station.UtilisateurCourant;
    const Base& base = *m_station.base();
    if (m_station.parametres.TypeSelectionQuota)
        return base.SelectionQuotaConso(fenetre.debut, fenetre.fin, u.Nom, u.Prenom, static_cast<int>(reference));
    return base.SelectionQuotaConsoParFamille(fenetre.debut, fenetre.fin, u.Nom, u.Prenom, famille);
}

// Old databases count consumption by badge number: their procedures take
// the badge in place of the two names, and their sales carry no names.
QSqlQuery VerificationQuota::consommationParBadge(const FenetreQuota& fenetre, qint64 reference, int famille) const
{
    const Base& base = *m_station.base();
    const bool parArticle = m_station.parametres.TypeSelectionQuota;
    const QVariant cle = parArticle ? QVariant(reference) : QVariant(famille);
    const QString& badge = m_station.UtilisateurCourant.NoBadge;
    if (base.dialecte().proceduresStockees()) {
        const QString procedure = parArticle ? QStringLiteral("SelectionQuotaConso") : QStringLiteral("SelectionQuotaConsoParFamille");
        return base.executer(QStringLiteral("EXEC %1 ?, ?, ?, ?").arg(procedure),
            { FenetreQuota::texte(fenetre.debut), FenetreQuota::texte(fenetre.fin), badge, cle });
    }
    const QString colonne = parArticle ? QStringLiteral("d.Reference") : QStringLiteral("d.NoFamille");
    return base.executer(QStringLiteral("SELECT v.LaDate, v.Utilisateur, d.Reference, d.Quantite, v.NumVente "
                                        "FROM Ventes v INNER JOIN DetailVente d ON v.NumVente = d.NumVente "
                                        "WHERE %1 = ? AND v.LaDate >= ? AND v.LaDate < ? AND v.Utilisateur = ? "
                                        "ORDER BY v.LaDate")
                             .arg(colonne),
        { cle, base.date(fenetre.debut), base.date(fenetre.fin), badge });
}
