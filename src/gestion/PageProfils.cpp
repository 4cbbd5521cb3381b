/*
 * Serves the quota-profile pages under /profils: a list of profiles with their quota counts, a
 * detail page per profile, and three POST actions that create a profile, write a quota and remove
 * one. afficher and modifier choose the handler from the exact request path. Each action checks
 * its fields, then changes the tables inside a Transaction, records an audit entry whose before
 * and after texts come from quota, and commits. A success redirects to the profile page with ok=1,
 * which afficher turns into the saved message; a failure re-renders liste or fiche with the error
 * and a matching status code.
 */
#include "gestion/PageProfils.h"

#include "data/Base.h"
#include "data/Transaction.h"
#include "gestion/Gabarit.h"

namespace {

using Statut = QHttpServerResponse::StatusCode;

// A whole number from 1 to `max`; nothing otherwise.
std::optional<int> entier(const QString& texte, int max)
{
    // Trimming first lets " 7 " through. toInt fails on "7j" or on an empty field, so both give
    // nullopt, and so does 0 because the floor is 1. With max 3660, "3661" is refused.
    bool ok = false;
    const int valeur = texte.trimmed().toInt(&ok);
    if (!ok || valeur < 1 || valeur > max)
        return std::nullopt;
    return valeur;
}

// Text of one quota for the audit trail, one key per line: quota(12, 7, 2) gives
// "Article=12\nPeriodeJours=7\nQuantite=2". The before and after texts of both quota actions are
// built by it.
QString quota(qint64 article, int periode, int quantite)
{
    return QStringLiteral("Article=%1\nPeriodeJours=%2\nQuantite=%3").arg(article).arg(periode).arg(quantite);
}

} // namespace

PageProfils::PageProfils(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

// GET handler: /profils/fiche shows one profile, and any other path of this page shows the list. A
// missing or non-numeric no becomes 0 through toInt, and fiche then answers 404 unless a profile
// numbered 0 exists.
QHttpServerResponse PageProfils::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    const bool enregistre = requete.champ(QStringLiteral("ok")) == QLatin1String("1");
    const QString message = enregistre ? QStringLiteral("Enregistré.") : QString();
    if (requete.chemin == QLatin1String("/profils/fiche"))
        return fiche(requete.champ(QStringLiteral("no")).toInt(), session, message, false);
    return liste(session, message, false);
}

// POST actions are matched on the exact path, and any other path gets a 404 refusal instead of the
// list.
QHttpServerResponse PageProfils::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    if (requete.chemin == QLatin1String("/profils/creer"))
        return creer(requete, session);
    if (requete.chemin == QLatin1String("/profils/quota"))
        return ecrireQuota(requete, session);
    if (requete.chemin == QLatin1String("/profils/supprimer-quota"))
        return supprimerQuota(requete, session);
    return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageProfils::liste(const Sessions::Session& session, const QString& message, bool erreur, Statut statut)
{
    // The LEFT OUTER JOIN keeps profiles that have no quotas; they count 0 because COUNT on the
    // joined column skips NULLs. Grouping by number as well as name keeps two profiles with the
    // same name apart.
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT ProfileQuota.NoQuota, ProfileQuota.Profile, COUNT(Quota.RefArticle) FROM ProfileQuota "
                       "LEFT OUTER JOIN Quota ON Quota.NoQota = ProfileQuota.NoQuota "
                       "GROUP BY ProfileQuota.NoQuota, ProfileQuota.Profile ORDER BY ProfileQuota.Profile"),
        {});
    Html lignes;
    // If the query failed, isActive() is false and the loop adds nothing; the error is then shown
    // above the table through echec.
    while (q.isActive() && q.next())
        lignes += Html::format("<tr><td><a href=\"/profils/fiche?no=%1\">%2</a></td><td>%3</td></tr>", q.value(0).toInt(),
            q.value(1).toString(), q.value(2).toInt());
    const Html echec = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    q.finish();
    Html creation;
    // The creation form appears only for roles that may modify the Salaries domain, which is the
    // domain this page declares.
    if (Roles::peutModifier(session.role, Domaine::Salaries))
        creation = Html::format("<h2>Nouveau profil</h2><form method=\"post\" action=\"/profils/creer\" class=\"fiche\">%1"
                                "<label>Nom du profil <input name=\"nom\" required maxlength=\"%2\"></label>"
                                "<button type=\"submit\">Créer</button></form>",
            Gabarit::champCsrf(session), LongueurMaxNom);
    const Html corps = Html::format("%1%2<table id=\"profils\"><thead><tr><th>Profil</th><th>Quotas</th></tr></thead>"
                                    "<tbody>%3</tbody></table>%4",
        Gabarit::message(message, erreur), echec, lignes, creation);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Profils et quotas"), session, corps), statut);
}

QHttpServerResponse PageProfils::fiche(int profil, const Sessions::Session& session, const QString& message, bool erreur,
    Statut statut)
{
    // Checked first, so an unknown number answers 404 before any quota query runs.
    const std::optional<QString> nom = nomProfil(profil);
    if (!nom)
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Profil inconnu."));
    const bool modifiable = Roles::peutModifier(session.role, Domaine::Salaries);
    // Columns are read by name because the row shape comes from SelectionQuotaArticleStock and not
    // from a query written here.
    QSqlQuery q = m_contexte.base.SelectionQuotaArticleStock(profil);
    Html lignes;
    while (q.isActive() && q.next()) {
        const qint64 article = q.value(QStringLiteral("RefArticle")).toLongLong();
        // Each row carries its own form that posts the profile and article, the pair
        // supprimerQuota uses as its key.
        const Html suppression = modifiable
            ? Html::format("<form method=\"post\" action=\"/profils/supprimer-quota\">%1"
                           "<input type=\"hidden\" name=\"no\" value=\"%2\"><input type=\"hidden\" name=\"article\" value=\"%3\">"
                           "<button type=\"submit\" class=\"danger\">Retirer</button></form>",
                Gabarit::champCsrf(session), profil, article)
            : Html();
        lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>",
            q.value(QStringLiteral("CodeArticle")).toString(), q.value(QStringLiteral("Designation")).toString(),
            q.value(QStringLiteral("Periodicite")).toInt(), q.value(QStringLiteral("QtePermise")).toInt(), suppression);
    }
    const Html echec = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    q.finish();
    Html ajout;
    // One form serves for both adding and changing, since ecrireQuota replaces any row with the
    // same profile and article. The defaults 7 and 1 mean one unit per week.
    if (modifiable)
        ajout = Html::format("<h2>Ajouter ou changer un quota</h2><form method=\"post\" action=\"/profils/quota\" class=\"fiche\">%1"
                             "<input type=\"hidden\" name=\"no\" value=\"%2\">"
                             "<label>Article <select name=\"article\">%3</select></label>"
                             "<label>Période (jours : 1 par jour, 7 par semaine, 30 par mois) "
                             "<input name=\"periode\" value=\"7\" inputmode=\"numeric\" required></label>"
                             "<label>Quantité permise <input name=\"quantite\" value=\"1\" inputmode=\"numeric\" required></label>"
                             "<button type=\"submit\">Enregistrer le quota</button></form>",
            Gabarit::champCsrf(session), profil, choixArticles());
    const Html corps = Html::format("%1%2<table id=\"quotas\"><thead><tr><th>Code</th><th>Article</th><th>Période (jours)</th>"
                                    "<th>Quantité</th><th></th></tr></thead><tbody>%3</tbody></table>%4"
                                    "<p><a href=\"/profils\">Retour aux profils</a></p>",
        Gabarit::message(message, erreur), echec, lignes, ajout);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Profil ") + *nom, session, corps), statut);
}

QHttpServerResponse PageProfils::creer(const RequeteGestion& requete, const Sessions::Session& session)
{
    // The name is trimmed before the length check, so a name made only of spaces is refused as
    // empty.
    const QString nom = requete.champ(QStringLiteral("nom")).trimmed();
    if (nom.isEmpty() || nom.size() > LongueurMaxNom)
        return liste(session, QStringLiteral("Le nom du profil doit avoir de 1 à %1 caractères.").arg(LongueurMaxNom), true,
            Statut::BadRequest);
    Base& base = m_contexte.base;
    Transaction transaction(base);
    if (!transaction.active())
        return liste(session, base.connexion().lastError().text(), true, Statut::InternalServerError);
    // No identity on this table: the next number, inside the transaction.
    QSqlQuery suivant = base.executer(QStringLiteral("SELECT MAX(NoQuota) FROM ProfileQuota"), {});
    // MAX over an empty table gives NULL, whose toInt is 0, so the first profile gets 1; with
    // numbers 1, 2 and 5 the next one is 6. The value 0 is left only when the query fails, and it
    // stops the insert.
    const int numero = suivant.isActive() && suivant.next() ? suivant.value(0).toInt() + 1 : 0;
    suivant.finish();
    const QSqlQuery insertion = numero > 0
        ? base.executer(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (?, ?)"), { numero, nom })
        : QSqlQuery();
    // The chain short-circuits: the audit entry is written only after the insert worked, and
    // valider is reached only when the audit entry was also written.
    if (numero == 0 || !insertion.isActive()
        || !m_contexte.audit.noter(session.compte, QStringLiteral("profil créé"), QStringLiteral("ProfileQuota %1").arg(numero),
            QString(), QStringLiteral("Profile=") + nom)
        || !transaction.valider())
        return liste(session, QStringLiteral("Le profil n'a pas pu être créé : %1").arg(insertion.lastError().text()), true,
            Statut::InternalServerError);
    // Redirect after the POST to the new profile's page; ok=1 makes afficher show the saved
    // message.
    return Gabarit::redirection(QStringLiteral("/profils/fiche?no=%1&ok=1").arg(numero));
}

QHttpServerResponse PageProfils::ecrireQuota(const RequeteGestion& requete, const Sessions::Session& session)
{
    // Profile existence is checked before the numeric fields, so an unknown profile answers 404
    // rather than 400.
    const int profil = requete.champ(QStringLiteral("no")).toInt();
    if (!nomProfil(profil))
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Profil inconnu."));
    // The article is not range-checked here. A non-numeric value gives 0 through toLongLong, and
    // the ArticleEnStock count below refuses it unless a row with that Reference exists.
    const qint64 article = requete.champ(QStringLiteral("article")).toLongLong();
    const std::optional<int> periode = entier(requete.champ(QStringLiteral("periode")), PeriodeMaxJours);
    const std::optional<int> quantite = entier(requete.champ(QStringLiteral("quantite")), QuantiteMax);
    if (!periode || !quantite)
        return fiche(profil, session,
            QStringLiteral("La période est un nombre de jours de 1 à %1, la quantité un nombre de 1 à %2.")
                .arg(PeriodeMaxJours)
                .arg(QuantiteMax),
            true, Statut::BadRequest);
    Base& base = m_contexte.base;
    // A count of 0 answers 400 with "Article inconnu." and renders the profile page again.
    QSqlQuery existe = base.executer(QStringLiteral("SELECT COUNT(*) FROM ArticleEnStock WHERE Reference = ?"), { article });
    if (!existe.isActive() || !existe.next() || existe.value(0).toInt() == 0)
        return fiche(profil, session, QStringLiteral("Article inconnu."), true, Statut::BadRequest);
    existe.finish();

    Transaction transaction(base);
    // Any previous values are read before the delete so the audit entry can hold them. Their
    // absence is also what labels the change "quota créé" instead of "quota modifié".
    QSqlQuery avant = base.executer(QStringLiteral("SELECT Periodicite, QtePermise FROM Quota WHERE NoQota = ? AND RefArticle = ?"),
        { profil, article });
    const QString texteAvant = avant.isActive() && avant.next() ? quota(article, avant.value(0).toInt(), avant.value(1).toInt()) : QString();
    avant.finish();
    // The quota is replaced by a delete and then an insert, so a success leaves exactly one row
    // for this profile and article. Each step runs only if the one before it succeeded, starting
    // with transaction.active().
    const bool ecrit = transaction.active()
        && base.executer(QStringLiteral("DELETE FROM Quota WHERE NoQota = ? AND RefArticle = ?"), { profil, article }).isActive()
        && base.executer(QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (?, ?, ?, ?)"),
                   { profil, article, *periode, *quantite })
               .isActive()
        && m_contexte.audit.noter(session.compte, texteAvant.isEmpty() ? QStringLiteral("quota créé") : QStringLiteral("quota modifié"),
            QStringLiteral("Quota %1").arg(profil), texteAvant, quota(article, *periode, *quantite))
        && transaction.valider();
    if (!ecrit)
        return fiche(profil, session, QStringLiteral("Le quota n'a pas pu être enregistré."), true, Statut::InternalServerError);
    return Gabarit::redirection(QStringLiteral("/profils/fiche?no=%1&ok=1").arg(profil));
}

QHttpServerResponse PageProfils::supprimerQuota(const RequeteGestion& requete, const Sessions::Session& session)
{
    // There is no separate profile check: the lookup of the quota answers 404 when the pair is
    // unknown, and that covers an unknown profile too.
    const int profil = requete.champ(QStringLiteral("no")).toInt();
    const qint64 article = requete.champ(QStringLiteral("article")).toLongLong();
    Base& base = m_contexte.base;
    Transaction transaction(base);
    QSqlQuery avant = base.executer(QStringLiteral("SELECT Periodicite, QtePermise FROM Quota WHERE NoQota = ? AND RefArticle = ?"),
        { profil, article });
    if (!avant.isActive() || !avant.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Quota inconnu."));
    // This becomes the audit's before text; the empty after text passed below marks a removal.
    const QString texteAvant = quota(article, avant.value(0).toInt(), avant.value(1).toInt());
    avant.finish();
    const bool ecrit = transaction.active()
        && base.executer(QStringLiteral("DELETE FROM Quota WHERE NoQota = ? AND RefArticle = ?"), { profil, article }).isActive()
        && m_contexte.audit.noter(session.compte, QStringLiteral("quota retiré"), QStringLiteral("Quota %1").arg(profil), texteAvant,
            QString())
        && transaction.valider();
    if (!ecrit)
        return fiche(profil, session, QStringLiteral("Le quota n'a pas pu être retiré."), true, Statut::InternalServerError);
    return Gabarit::redirection(QStringLiteral("/profils/fiche?no=%1&ok=1").arg(profil));
}

std::optional<QString> PageProfils::nomProfil(int profil) const
{
    // Used both to check a profile number and to build the page title. An unknown number and a
    // failed query both give nullopt.
    QSqlQuery q = m_contexte.base.executer(QStringLiteral("SELECT Profile FROM ProfileQuota WHERE NoQuota = ?"), { profil });
    if (!q.isActive() || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

Html PageProfils::choixArticles() const
{
    Html options;
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT Reference, CodeArticle, Designation FROM ArticleEnStock ORDER BY Designation, Reference"), {});
    // Options are sorted by designation, with Reference as tie-break. The value sent back is the
    // Reference that ecrireQuota checks against ArticleEnStock.
    while (q.isActive() && q.next())
        options += Html::format("<option value=\"%1\">%2 — %3</option>", q.value(0).toLongLong(), q.value(1).toString(),
            q.value(2).toString());
    return options;
}
