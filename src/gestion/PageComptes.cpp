/*
 * Serves the accounts page: the list of back-office accounts, a form to create one, and the latest
 * audit lines. afficher only renders. modifier checks the role, asks the shared account store to
 * create the account, records it in the audit trail and redirects back with ok=1, which afficher
 * turns into the confirmation. Validation and store errors render the page again with a 400 or 500
 * status.
 */
#include "gestion/PageComptes.h"

#include "data/Base.h"
#include "gestion/Gabarit.h"

namespace {

// How many audit lines the page shows, newest first.
constexpr int LignesAudit = 50;

} // namespace

PageComptes::PageComptes(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageComptes::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    const bool cree = requete.champ(QStringLiteral("ok")) == QLatin1String("1");
    return page(session, cree ? QStringLiteral("Compte créé.") : QString(), false);
}

QHttpServerResponse PageComptes::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    const QString nom = requete.champ(QStringLiteral("nom")).trimmed();
    // depuisCode gives no value for an unknown or missing code, which is answered with 400 before
    // the store is touched.
    const std::optional<Role> role = Roles::depuisCode(requete.champ(QStringLiteral("role")));
    if (!role)
        return page(session, QStringLiteral("Rôle inconnu."), true, QHttpServerResponse::StatusCode::BadRequest);
    QString erreur;
    // The name is trimmed here, but the password is passed as typed; the store's own checks fill
    // erreur when it refuses.
    if (!m_contexte.comptes.creer(nom, requete.champ(QStringLiteral("motdepasse")), *role, erreur))
        return page(session, erreur, true, QHttpServerResponse::StatusCode::BadRequest);
    // The audit line holds the account name and role, never the password. If this write fails, the
    // account has already been created.
    if (!m_contexte.audit.noter(session.compte, QStringLiteral("compte créé"), QStringLiteral("CompteGestion ") + nom,
            QString(), QStringLiteral("Role=") + Roles::code(*role)))
        return page(session, m_contexte.audit.erreur(), true, QHttpServerResponse::StatusCode::InternalServerError);
    return Gabarit::redirection(QStringLiteral("/comptes?ok=1"));
}

QHttpServerResponse PageComptes::page(const Sessions::Session& session, const QString& message, bool erreur,
    QHttpServerResponse::StatusCode statut)
{
    Html comptes;
    for (const CompteGestion& c : m_contexte.comptes.liste())
        comptes += Html::format("<tr><td>%1</td><td>%2</td><td>%3</td></tr>", c.nom, Roles::libelle(c.role),
            c.actif ? QStringLiteral("actif") : QStringLiteral("inactif"));
    Html roles;
    // The options list the four roles in a fixed order.
    for (const Role r : { Role::Lecteur, Role::Magasinier, Role::RessourcesHumaines, Role::Administrateur })
        roles += Html::format("<option value=\"%1\">%2</option>", Roles::code(r), Roles::libelle(r));
    Html creation;
    // Only roles that may modify accounts get the creation form; minlength repeats the store's
    // minimum password length.
    if (Roles::peutModifier(session.role, Domaine::Comptes))
        creation = Html::format("<h2>Nouveau compte</h2><form method=\"post\" action=\"/comptes\" class=\"fiche\">%1"
                                "<label>Nom <input name=\"nom\" required maxlength=\"100\"></label>"
                                "<label>Mot de passe <input name=\"motdepasse\" type=\"password\" minlength=\"%2\" "
                                "autocomplete=\"new-password\" required></label>"
                                "<label>Rôle <select name=\"role\">%3</select></label>"
                                "<button type=\"submit\">Créer</button></form>",
            Gabarit::champCsrf(session), ComptesGestion::LongueurMinMotDePasse, roles);
    Html audit;
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT Quand, Compte, Action, Objet FROM AuditGestion ORDER BY NoAudit DESC"), {});
    // The loop stops after LignesAudit rows or at the end of the result; ordering by NoAudit
    // descending puts the newest first.
    for (int n = 0; n < LignesAudit && q.isActive() && q.next(); ++n)
        audit += Html::format("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>",
            q.value(0).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), q.value(1).toString(),
            q.value(2).toString(), q.value(3).toString());
    q.finish();
    const Html corps = Html::format("%1<table id=\"comptes\"><thead><tr><th>Nom</th><th>Rôle</th><th>État</th></tr>"
                                    "</thead><tbody>%2</tbody></table>%3<h2>Dernières modifications</h2>"
                                    "<table id=\"audit\"><thead><tr><th>Quand</th><th>Compte</th><th>Action</th>"
                                    "<th>Objet</th></tr></thead><tbody>%4</tbody></table>",
        Gabarit::message(message, erreur), comptes, creation, audit);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Comptes"), session, corps), statut);
}
