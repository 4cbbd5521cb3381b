/*
 * Decides whether the current user may take one more unit of an article. It first scans the user's
 * quota profile for the article's row and takes its period and permitted quantity from it. It then
 * builds the date window for that period and sums the quantities the user consumed in it.
 * Consumption is queried by name, per article or per family, and if that query does not run, by
 * badge. A closed database or a failed query is logged and gives Echec.
 */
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
    // The profile query returns every article of the user's profile. The loop keeps the first row
    // whose RefArticle matches and stops, so a second row for the same article is never read.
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
    // Releases the profile's result set before the consumption queries run on the same connection.
    profil.finish();
    // An article missing from the profile is refused at once, with no consumption query.
    if (!trouve)
        return NonPermis;

    const FenetreQuota fenetre = FenetreQuota::calculer(
        m_station.horloge().maintenant().date(), periodicite, m_station.parametres.QuotaWeekEnd);
    // An inactive name-based query is retried with the badge form. Only if that one fails too is
    // an error logged, and the error logged is the badge query's.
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
    // Reaching the limit already counts as exceeded. With qtePermise 3, a sum of 2 gives Autorise
    // and a sum of 3 gives Depasse. A permitted quantity of 0 gives Depasse even when nothing was
    // taken.
    return somme >= qtePermise ? Depasse : Autorise;
}

QSqlQuery VerificationQuota::consommation(const FenetreQuota& fenetre, qint64 reference, int famille) const
{
    const Utilisateur& u = m_station.UtilisateurCourant;
    const Base& base = *m_station.base();
    // When TypeSelectionQuota is set, only this article's reference counts, narrowed to int.
    // Otherwise the whole family counts.
    if (m_station.parametres.TypeSelectionQuota)
        return base.SelectionQuotaConso(fenetre.debut, fenetre.fin, u.Nom, u.Prenom, static_cast<int>(reference));
    return base.SelectionQuotaConsoParFamille(fenetre.debut, fenetre.fin, u.Nom, u.Prenom, famille);
}

// Old databases count consumption by badge number: their procedures take
// the badge in place of the two names, and their sales carry no names.
QSqlQuery VerificationQuota::consommationParBadge(const FenetreQuota& fenetre, qint64 reference, int famille) const
{
    // The same setting picks the id passed in. The last argument tells the procedure that the id
    // is a family.
    const bool parArticle = m_station.parametres.TypeSelectionQuota;
    return m_station.base()->SelectionQuotaConsoParBadge(fenetre.debut, fenetre.fin, m_station.UtilisateurCourant.NoBadge,
        parArticle ? reference : famille, !parArticle);
}
