/*
 * Serves the cabinet pages: a list of cabinets, a sheet per cabinet with its planogram by loading
 * unit and its slots, and one POST that sets the article of a unit. A change is checked, then
 * written to ConfigMachines together with an audit line in one transaction. On success the POST
 * answers with a 303 to the sheet with ok=1, which afficher turns into a success message. A
 * refused change redraws the sheet with the error and a 4xx or 5xx status.
 */
#include "gestion/PageArmoires.h"

#include "data/Base.h"
#include "data/Transaction.h"
#include "gestion/Gabarit.h"

#include <QMap>

namespace {

using Statut = QHttpServerResponse::StatusCode;

// One planogram row: the configured article and the loaded and total slot counts of one unit.
struct Unite
{
    qint64 article = 0;
    QString designation;
    int charges = 0;
    int emplacements = 0;
};

} // namespace

PageArmoires::PageArmoires(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QString PageArmoires::colonneUnite(const QString& chargement)
{
    // Case and surrounding spaces are ignored: " etage " gives Etage and "Casier" gives NoEmpl.
    // Anything else, including empty, gives Colonne.
    const QString c = chargement.trimmed().toUpper();
    if (c == QLatin1String("ETAGE"))
        return QStringLiteral("Etage");
    if (c == QLatin1String("CASIER"))
        return QStringLiteral("NoEmpl");
    return QStringLiteral("Colonne");
}

QHttpServerResponse PageArmoires::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    // Any GET path other than the sheet shows the list.
    if (requete.chemin != QLatin1String("/armoires/fiche"))
        return liste(session);
    const bool enregistre = requete.champ(QStringLiteral("ok")) == QLatin1String("1");
    // A missing or non-numeric "no" reads as 0 and goes to fiche like any other number.
    return fiche(requete.champ(QStringLiteral("no")).toInt(), session, enregistre ? QStringLiteral("Planogramme enregistré.") : QString(),
        false);
}

QHttpServerResponse PageArmoires::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    if (requete.chemin == QLatin1String("/armoires/planogramme"))
        return changerPlanogramme(requete, session);
    return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageArmoires::liste(const Sessions::Session& session)
{
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT Machines.NoMachine, Machines.Location, Machines.Type, Machines.Chargement, "
                       "COUNT(EmplacementsMachine1.NoEmpl), COUNT(EmplacementsMachine1.Reference) FROM Machines "
                       "LEFT OUTER JOIN EmplacementsMachine1 ON EmplacementsMachine1.NoMachine = Machines.NoMachine "
                       "GROUP BY Machines.NoMachine, Machines.Location, Machines.Type, Machines.Chargement "
                       "ORDER BY Machines.NoMachine"),
        {});
    Html lignes;
    // Counts come as slots then loaded (columns 4 and 5) and show as loaded / slots.
    while (q.isActive() && q.next())
        lignes += Html::format("<tr><td><a href=\"/armoires/fiche?no=%1\">Armoire %1</a></td><td>%2</td><td>%3</td><td>%4</td>"
                               "<td>%5 / %6</td></tr>",
            q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(), q.value(5).toInt(),
            q.value(4).toInt());
    const Html echec = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    const Html corps = Html::format("%1<table id=\"armoires\"><thead><tr><th>Armoire</th><th>Emplacement</th><th>Type</th>"
                                    "<th>Chargement</th><th>Chargés</th></tr></thead><tbody>%2</tbody></table>",
        echec, lignes);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Armoires"), session, corps));
}

QHttpServerResponse PageArmoires::fiche(int armoire, const Sessions::Session& session, const QString& message, bool erreur,
    Statut statut)
{
    // The cabinet is looked up first; an unknown number answers 404 with no sheet.
    QSqlQuery machine = m_contexte.base.executer(
        QStringLiteral("SELECT Location, Chargement FROM Machines WHERE NoMachine = ?"), { armoire });
    if (!machine.isActive() || !machine.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Armoire inconnue."));
    const QString lieu = machine.value(0).toString();
    const QString colonne = colonneUnite(machine.value(1).toString());
    // Released before planogramme and emplacements run their own queries.
    machine.finish();
    const Html corps = Html::format("%1<h2>Planogramme (par %2)</h2>%3<h2>Emplacements</h2>%4"
                                    "<p><a href=\"/armoires\">Retour aux armoires</a></p>",
        Gabarit::message(message, erreur),
        colonne == QLatin1String("Etage")        ? QStringLiteral("étage")
            : colonne == QLatin1String("NoEmpl") ? QStringLiteral("casier")
                                                 : QStringLiteral("colonne"),
        planogramme(armoire, colonne, session), emplacements(armoire));
    // The title passes through arg and then page, which escapes it as text, so a location
    // containing < or & shows as written.
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Armoire %1 %2").arg(armoire).arg(lieu), session, corps), statut);
}

Html PageArmoires::planogramme(int armoire, const QString& colonne, const Sessions::Session& session) const
{
    Base& base = m_contexte.base;
    // The QMap keeps units in ascending order and merges two sources by unit number: the
    // configured articles and the slot counts. A unit found in only one source still gets a row; a
    // configured unit without slots shows 0 / 0, and slots without a configuration show "—".
    QMap<int, Unite> unites;
    QSqlQuery plan = base.executer(
        QStringLiteral("SELECT ConfigMachines.Etage, ConfigMachines.ReferenceArticle, ArticleEnStock.Designation FROM ConfigMachines "
                       "LEFT OUTER JOIN ArticleEnStock ON ArticleEnStock.Reference = ConfigMachines.ReferenceArticle "
                       "WHERE ConfigMachines.NoMachine = ?"),
        { armoire });
    while (plan.isActive() && plan.next()) {
        // ConfigMachines numbers units in its Etage column whatever the loading mode; a NULL
        // ReferenceArticle reads as 0 and shows as an empty unit.
        Unite& u = unites[plan.value(0).toInt()];
        u.article = plan.value(1).toLongLong();
        u.designation = plan.value(2).toString();
    }
    plan.finish();
    // `colonne` is one of three fixed names (colonneUnite), never a value of the request.
    QSqlQuery etat = base.executer(QStringLiteral("SELECT %1, COUNT(NoEmpl), COUNT(Reference) FROM EmplacementsMachine1 "
                                                  "WHERE NoMachine = ? GROUP BY %1")
                                       .arg(colonne),
        { armoire });
    // Slots are grouped by the unit column, so with Colonne each column of the cabinet is one
    // unit, filling the same map entries as the configuration.
    while (etat.isActive() && etat.next()) {
        Unite& u = unites[etat.value(0).toInt()];
        u.emplacements = etat.value(1).toInt();
        u.charges = etat.value(2).toInt();
    }
    etat.finish();
    // Only a role allowed to change stock gets a form per unit; other roles see the table without
    // forms.
    const bool modifiable = Roles::peutModifier(session.role, Domaine::Stock);
    Html lignes;
    for (auto it = unites.cbegin(); it != unites.cend(); ++it) {
        // Each form names the cabinet and unit in hidden fields and carries the CSRF field;
        // changerPlanogramme checks both numbers again.
        const Html choix = modifiable
            ? Html::format("<form method=\"post\" action=\"/armoires/planogramme\" class=\"ligne\">%1"
                           "<input type=\"hidden\" name=\"no\" value=\"%2\"><input type=\"hidden\" name=\"unite\" value=\"%3\">"
                           "<select name=\"article\" aria-label=\"Article de l'unité %3\">%4</select>"
                           "<button type=\"submit\">Changer</button></form>",
                Gabarit::champCsrf(session), armoire, it.key(), choixArticles(it->article))
            : Html();
        lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3 / %4</td><td>%5</td></tr>", it.key(),
            it->article == 0 ? QStringLiteral("—") : it->designation, it->charges, it->emplacements, choix);
    }
    return Html::format("<table id=\"planogramme\"><thead><tr><th>Unité</th><th>Article</th><th>Chargés</th><th></th></tr>"
                        "</thead><tbody>%1</tbody></table>",
        lignes);
}

Html PageArmoires::emplacements(int armoire) const
{
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT EmplacementsMachine1.NoEmpl, EmplacementsMachine1.Etage, EmplacementsMachine1.Colonne, "
                       "ArticleEnStock.Designation, EmplacementsMachine1.Reference, EmplacementsMachine1.DateChargement "
                       "FROM EmplacementsMachine1 LEFT OUTER JOIN ArticleEnStock "
                       "ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
                       "WHERE EmplacementsMachine1.NoMachine = ? ORDER BY EmplacementsMachine1.NoEmpl"),
        { armoire });
    Html lignes;
    while (q.isActive() && q.next()) {
        // A slot is empty when its Reference is NULL; the row class, the article shown and the
        // load date all follow from that.
        const bool vide = q.value(4).isNull();
        lignes += Html::format("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>",
            vide ? QStringLiteral("vide") : QStringLiteral("charge"), q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
            vide ? QStringLiteral("vide") : q.value(3).toString(),
            vide ? QString() : q.value(5).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    }
    return Html::format("<table id=\"emplacements\"><thead><tr><th>N°</th><th>Étage</th><th>Colonne</th><th>Article</th>"
                        "<th>Chargé le</th></tr></thead><tbody>%1</tbody></table>",
        lignes);
}

Html PageArmoires::choixArticles(qint64 choisi) const
{
    // Value 0 is the "no article" choice, which changerPlanogramme stores as a NULL reference; it
    // is preselected when the unit has no article.
    Html options = choisi == 0 ? Html("<option value=\"0\" selected>—</option>") : Html("<option value=\"0\">—</option>");
    // Reads the full article list on each call, that is once per unit row of the sheet.
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT Reference, CodeArticle, Designation FROM ArticleEnStock ORDER BY Designation, Reference"), {});
    while (q.isActive() && q.next()) {
        const qint64 reference = q.value(0).toLongLong();
        options += reference == choisi
            ? Html::format("<option value=\"%1\" selected>%2 — %3</option>", reference, q.value(1).toString(), q.value(2).toString())
            : Html::format("<option value=\"%1\">%2 — %3</option>", reference, q.value(1).toString(), q.value(2).toString());
    }
    return options;
}

QHttpServerResponse PageArmoires::changerPlanogramme(const RequeteGestion& requete, const Sessions::Session& session)
{
    Base& base = m_contexte.base;
    const int armoire = requete.champ(QStringLiteral("no")).toInt();
    bool uniteLue = false;
    const int unite = requete.champ(QStringLiteral("unite")).toInt(&uniteLue);
    const qint64 article = requete.champ(QStringLiteral("article")).toLongLong();
    // Checks the cabinet first, so an unknown one gets 404 rather than a sheet.
    QSqlQuery machine = base.executer(QStringLiteral("SELECT COUNT(*) FROM Machines WHERE NoMachine = ?"), { armoire });
    if (!machine.isActive() || !machine.next() || machine.value(0).toInt() == 0)
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Armoire inconnue."));
    machine.finish();
    // toInt(&uniteLue) tells "0" apart from text that is not a number; units are limited to 0
    // through 999.
    if (!uniteLue || unite < 0 || unite > 999)
        return fiche(armoire, session, QStringLiteral("Unité de chargement invalide."), true, Statut::BadRequest);
    QVariant code;
    QString designation;
    // A nonzero article must exist, and its CodeArticle is copied with the reference into
    // ConfigMachines; with 0 both stay NULL.
    if (article != 0) {
        QSqlQuery q = base.executer(QStringLiteral("SELECT CodeArticle, Designation FROM ArticleEnStock WHERE Reference = ?"), { article });
        if (!q.isActive() || !q.next())
            return fiche(armoire, session, QStringLiteral("Article inconnu."), true, Statut::BadRequest);
        code = q.value(0);
        designation = q.value(1).toString();
    }
    // Reading the old value, the write and the audit line all run inside this one transaction.
    Transaction transaction(base);
    if (!transaction.active())
        return fiche(armoire, session, base.connexion().lastError().text(), true, Statut::InternalServerError);
    QSqlQuery avant = base.executer(QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = ? AND Etage = ?"),
        { armoire, unite });
    const bool existe = avant.isActive() && avant.next();
    // The old article feeds the audit as "Article=17", or as empty text when the unit has no row
    // yet.
    const QString texteAvant = existe ? QStringLiteral("Article=%1").arg(avant.value(0).toLongLong()) : QString();
    avant.finish();
    const QVariant reference = article == 0 ? QVariant() : QVariant(article);
    // Updates the unit's row when it exists, inserts one otherwise.
    const QSqlQuery ecriture = existe
        ? base.executer(QStringLiteral("UPDATE ConfigMachines SET ReferenceArticle = ?, CodeArticle = ? WHERE NoMachine = ? AND Etage = ?"),
            { reference, code, armoire, unite })
        : base.executer(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
            { armoire, unite, reference, code });
    // The && chain stops at the first failure: no audit line is written if the write failed, and
    // there is no commit unless the audit line was written. The after text reads "Article=42
    // Gants", or "Article=0" when cleared, trimmed of the space an empty designation leaves.
    const bool ecrit = ecriture.isActive()
        && m_contexte.audit.noter(session.compte, QStringLiteral("planogramme modifié"),
            QStringLiteral("ConfigMachines %1/%2").arg(armoire).arg(unite), texteAvant,
            QStringLiteral("Article=%1 %2").arg(article).arg(designation).trimmed())
        && transaction.valider();
    if (!ecrit)
        return fiche(armoire, session, QStringLiteral("Le planogramme n'a pas pu être changé : %1").arg(ecriture.lastError().text()), true,
            Statut::InternalServerError);
    // Post/Redirect/Get: reloading the sheet does not resend the form.
    return Gabarit::redirection(QStringLiteral("/armoires/fiche?no=%1&ok=1").arg(armoire));
}
