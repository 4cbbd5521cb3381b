/*
 * Serves the families-and-sizes page. afficher renders both lists through page, and modifier sends
 * each of the two form paths to enregistrer with a Table descriptor that names the table, its key
 * and name columns, and whether it has an Ordre. Each list can be edited in place only when the
 * session's role may modify the Stock domain; otherwise it shows plain rows. enregistrer checks
 * the form, looks for a duplicate name, picks or checks the number, writes the row and notes the
 * audit line inside one transaction. On success it redirects to /familles?ok=1, so a browser
 * reload does not post the form again.
 */
#include "gestion/PageFamillesTailles.h"

#include "data/Base.h"
#include "data/Transaction.h"
#include "gestion/Gabarit.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

using Statut = QHttpServerResponse::StatusCode;

// Builds the before/after text for the audit trail. The Ordre line appears only when an order is
// given: a family gives "Nom=Gants" and a size gives "Nom=XL\nOrdre=40".
QString ligneAudit(const QString& nom, const QVariant& ordre)
{
    return ordre.isValid() ? QStringLiteral("Nom=%1\nOrdre=%2").arg(nom).arg(ordre.toInt()) : QStringLiteral("Nom=%1").arg(nom);
}

} // namespace

PageFamillesTailles::PageFamillesTailles(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageFamillesTailles::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    // ok=1 comes from the redirect that follows a successful save, and it becomes the confirmation
    // message.
    const bool enregistre = requete.champ(QStringLiteral("ok")) == QLatin1String("1");
    return page(session, enregistre ? QStringLiteral("Enregistré.") : QString(), false);
}

QHttpServerResponse PageFamillesTailles::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    // These column and table names are put into the SQL text with arg() in enregistrer, so they
    // come only from these constants; the user's values go through bound parameters.
    static constexpr Table Familles { "Familles", "NoFamille", "NomFamille", false };
    static constexpr Table Tailles { "Tailles", "NoTaille", "Taille", true };
    if (requete.chemin == QLatin1String("/familles/famille"))
        return enregistrer(Familles, requete, session);
    if (requete.chemin == QLatin1String("/familles/taille"))
        return enregistrer(Tailles, requete, session);
    // Any other post under /familles ends here with a 404.
    return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageFamillesTailles::page(const Sessions::Session& session, const QString& message, bool erreur, Statut statut)
{
    // Both lists are rebuilt on every render, so a refusal message sits above the current rows.
    const Html corps = Html::format("%1<h2>Familles</h2>%2<h2>Tailles</h2>%3"
                                    "<p><a href=\"/articles\">Retour aux articles</a></p>",
        Gabarit::message(message, erreur), familles(session), tailles(session));
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Familles et tailles"), session, corps), statut);
}

Html PageFamillesTailles::familles(const Sessions::Session& session) const
{
    // The same role check also decides whether the add form below is shown.
    const bool modifiable = Roles::peutModifier(session.role, Domaine::Stock);
    // NoFamille breaks ties between equal names, so the row order stays stable.
    QSqlQuery q = m_contexte.base.executer(QStringLiteral("SELECT NoFamille, NomFamille FROM Familles ORDER BY NomFamille, NoFamille"), {});
    Html lignes;
    // If the query failed, isActive is false and the loop is skipped; the error text below is
    // shown instead of rows.
    while (q.isActive() && q.next()) {
        const int numero = q.value(0).toInt();
        // Each editable row is its own form that posts its number, so enregistrer treats it as a
        // rename. Every form carries the CSRF field because the server checks the token on each
        // post.
        lignes += modifiable
            ? Html::format("<tr><td>%1</td><td><form method=\"post\" action=\"/familles/famille\" class=\"en-ligne\">%2"
                           "<input type=\"hidden\" name=\"no\" value=\"%1\"><input name=\"nom\" value=\"%3\" required maxlength=\"%4\">"
                           "<button type=\"submit\">Renommer</button></form></td></tr>",
                numero, Gabarit::champCsrf(session), q.value(1).toString(), LongueurMaxNom)
            : Html::format("<tr><td>%1</td><td>%2</td></tr>", numero, q.value(1).toString());
    }
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    // The add form posts no=0, which enregistrer reads as a request to create a new row.
    const Html ajout = modifiable
        ? Html::format("<form method=\"post\" action=\"/familles/famille\" class=\"fiche\">%1<input type=\"hidden\" name=\"no\" value=\"0\">"
                       "<label>Nouvelle famille <input name=\"nom\" required maxlength=\"%2\"></label>"
                       "<button type=\"submit\">Ajouter</button></form>",
            Gabarit::champCsrf(session), LongueurMaxNom)
        : Html();
    return Html::format("%1<table id=\"familles\"><thead><tr><th>N°</th><th>Famille</th></tr></thead><tbody>%2</tbody></table>%3",
        erreur, lignes, ajout);
}

Html PageFamillesTailles::tailles(const Sessions::Session& session) const
{
    const bool modifiable = Roles::peutModifier(session.role, Domaine::Stock);
    // Sizes are listed by their Ordre, with the number breaking ties.
    QSqlQuery q = m_contexte.base.executer(QStringLiteral("SELECT NoTaille, Taille, Ordre FROM Tailles ORDER BY Ordre, NoTaille"), {});
    Html lignes;
    while (q.isActive() && q.next()) {
        const int numero = q.value(0).toInt();
        // A NULL Ordre shows as an empty field. That field is required, so saving the row forces
        // an order to be entered.
        const QString ordre = q.value(2).isNull() ? QString() : QString::number(q.value(2).toInt());
        lignes += modifiable
            ? Html::format("<tr><td>%1</td><td colspan=\"2\"><form method=\"post\" action=\"/familles/taille\" class=\"en-ligne\">%2"
                           "<input type=\"hidden\" name=\"no\" value=\"%1\"><input name=\"nom\" value=\"%3\" required maxlength=\"%4\">"
                           "<input name=\"ordre\" value=\"%5\" inputmode=\"numeric\" required>"
                           "<button type=\"submit\">Enregistrer</button></form></td></tr>",
                numero, Gabarit::champCsrf(session), q.value(1).toString(), LongueurMaxNom, ordre)
            : Html::format("<tr><td>%1</td><td>%2</td><td>%3</td></tr>", numero, q.value(1).toString(), ordre);
    }
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    const Html ajout = modifiable
        ? Html::format("<form method=\"post\" action=\"/familles/taille\" class=\"fiche\">%1<input type=\"hidden\" name=\"no\" value=\"0\">"
                       "<label>Nouvelle taille <input name=\"nom\" required maxlength=\"%2\"></label>"
                       "<label>Ordre <input name=\"ordre\" inputmode=\"numeric\" required></label>"
                       "<button type=\"submit\">Ajouter</button></form>",
            Gabarit::champCsrf(session), LongueurMaxNom)
        : Html();
    return Html::format("%1<table id=\"tailles\"><thead><tr><th>N°</th><th>Taille</th><th>Ordre</th></tr></thead>"
                        "<tbody>%2</tbody></table>%3",
        erreur, lignes, ajout);
}

// A new row takes the next number (the engines' keys here are plain
// integers, not identities); a name already used is refused, as the station
// finds families and sizes by name in its imports.
QHttpServerResponse PageFamillesTailles::enregistrer(const Table& table, const RequeteGestion& requete, const Sessions::Session& session)
{
    const QString nomTable = QLatin1String(table.nom);
    const QString numero = QLatin1String(table.numero);
    const QString libelle = QLatin1String(table.libelle);
    // A missing or non-numeric "no" converts to 0, which means a new row.
    const int no = requete.champ(QStringLiteral("no")).toInt();
    // The name is trimmed before both the length check and the duplicate check, so " XL " is
    // handled as "XL".
    const QString nom = requete.champ(QStringLiteral("nom")).trimmed();
    if (nom.isEmpty() || nom.size() > LongueurMaxNom)
        return page(session, QStringLiteral("Le nom est obligatoire (%1 caractères au plus).").arg(LongueurMaxNom), true, Statut::BadRequest);
    QVariant ordre;
    if (table.ordre) {
        bool lu = false;
        const int valeur = requete.champ(QStringLiteral("ordre")).trimmed().toInt(&lu);
        // Only 0 to OrdreMax is accepted. Values such as "abc" or "-1" fail here with a 400 before
        // any database work.
        if (!lu || valeur < 0 || valeur > OrdreMax)
            return page(session, QStringLiteral("L'ordre est un nombre entier de 0 à %1.").arg(OrdreMax), true, Statut::BadRequest);
        ordre = valeur;
    }
    Base& base = m_contexte.base;
    // The duplicate check, the numbering, the write and the audit line all run inside this
    // transaction, and valider is reached only once all of them have succeeded.
    Transaction transaction(base);
    if (!transaction.active())
        return page(session, base.connexion().lastError().text(), true, Statut::InternalServerError);
    // The comparison ignores case, and the row's own number is excluded. Renaming family 3 from
    // "Gants" to "GANTS" finds no other row and passes, while adding "gants" with no=0 finds row 3
    // and gets a 409.
    QSqlQuery doublon = base.executer(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPPER(%2) = UPPER(?) AND %3 <> ?").arg(nomTable, libelle, numero),
        { nom, no });
    if (!doublon.isActive() || !doublon.next())
        return page(session, doublon.lastError().text(), true, Statut::InternalServerError);
    if (doublon.value(0).toInt() > 0)
        return page(session, QStringLiteral("« %1 » existe déjà.").arg(nom), true, Statut::Conflict);
    // The result set is released before the next statement runs on the same connection.
    doublon.finish();
    QString avant;
    int numeroEcrit = no;
    bool ecrit = false;
    if (no == 0) {
        // The next number is the highest plus one. With keys 1, 2 and 5 the new row gets 6, an
        // empty table gives 1, and gaps are never reused.
        QSqlQuery suivant = base.executer(QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(numero, nomTable), {});
        if (!suivant.isActive() || !suivant.next())
            return page(session, suivant.lastError().text(), true, Statut::InternalServerError);
        numeroEcrit = suivant.value(0).toInt();
        suivant.finish();
        ecrit = table.ordre
            ? base.executer(QStringLiteral("INSERT INTO Tailles (NoTaille, Taille, Ordre) VALUES (?, ?, ?)"), { numeroEcrit, nom, ordre }).isActive()
            : base.executer(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (?, ?)"), { numeroEcrit, nom }).isActive();
    } else {
        // For Tailles this reads "SELECT Taille, Ordre FROM Tailles WHERE NoTaille = ?". The old
        // values become the audit's "before" text, and an unknown number gets a 404 before
        // anything is written.
        QSqlQuery ancien = base.executer(QStringLiteral("SELECT %1%2 FROM %3 WHERE %4 = ?")
                                             .arg(libelle, table.ordre ? QStringLiteral(", Ordre") : QString(), nomTable, numero),
            { no });
        if (!ancien.isActive() || !ancien.next())
            return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Numéro inconnu."));
        avant = ligneAudit(ancien.value(0).toString(), table.ordre ? ancien.value(1) : QVariant());
        ancien.finish();
        ecrit = table.ordre
            ? base.executer(QStringLiteral("UPDATE Tailles SET Taille = ?, Ordre = ? WHERE NoTaille = ?"), { nom, ordre, no }).isActive()
            : base.executer(QStringLiteral("UPDATE Familles SET NomFamille = ? WHERE NoFamille = ?"), { nom, no }).isActive();
    }
    // The chain of && means the audit is noted only if the write worked, and the commit happens
    // only if the audit was noted; any false gives a 500. The object reads like "Tailles 6", and
    // for an addition it uses the new number with an empty "before".
    ecrit = ecrit
        && m_contexte.audit.noter(session.compte, no == 0 ? QStringLiteral("ajout") : QStringLiteral("modification"),
            QStringLiteral("%1 %2").arg(nomTable).arg(numeroEcrit), avant, ligneAudit(nom, ordre))
        && transaction.valider();
    if (!ecrit)
        return page(session, QStringLiteral("La modification n'a pas pu être enregistrée."), true, Statut::InternalServerError);
    return Gabarit::redirection(QStringLiteral("/familles?ok=1"));
}
