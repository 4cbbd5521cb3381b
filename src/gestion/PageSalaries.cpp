/*
 * Manages employee records in Utilisateurs: a searchable list, a form that creates or edits one
 * employee, and a deactivation action. Rows go through the shared Colonnes list and lireLigne into
 * a Salarie, whose description text gives the before and after values of audit entries.
 * enregistrer parses the form, verifier checks it, and ecrire writes the row and its audit entry
 * inside one Transaction. desactiver either clears the authorised cabinets or deletes the row,
 * depending on whether any sales refer to the employee. Successful POSTs redirect, and failures
 * re-render the form with the values that were entered.
 */
#include "gestion/PageSalaries.h"

#include "data/Base.h"
#include "data/Transaction.h"
#include "gestion/Gabarit.h"

namespace {

// Upper bound for the four text fields, matching the maxlength of the form inputs.
constexpr int LongueurMaxTexte = 50;

// One column list serves both the search and the single-row read. lireLigne reads by position, so
// its indexes must follow this order.
const QString Colonnes = QStringLiteral(
    "NoUtilisateur, Nom, Prenom, MatriculeSalarie, NoBadge, Quota, Service, TailleChaussure, TailleMain, MachineAutorise");

PageSalaries::Salarie lireLigne(const QSqlQuery& q)
{
    PageSalaries::Salarie s;
    s.numero = q.value(0).toLongLong();
    s.nom = q.value(1).toString();
    s.prenom = q.value(2).toString();
    s.matricule = q.value(3).toString();
    s.badge = q.value(4).toString();
    s.profil = q.value(5).toInt();
    s.service = q.value(6).toInt();
    s.chaussure = q.value(7);
    s.main = q.value(8);
    // MachineAutorise holds a comma-separated list: "1,3," gives ["1","3"], and an empty value
    // gives an empty list, which the list view shows as désactivé.
    s.machines = q.value(9).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    return s;
}

// A size field: empty, or a whole number from 0 to 99.
bool lireTaille(const QString& texte, QVariant& taille)
{
    // An empty field is valid and means no size, stored as a null QVariant. " 42 " gives 42, while
    // "100", "-1" or "4a" return false and leave taille unchanged.
    if (texte.trimmed().isEmpty()) {
        taille = QVariant();
        return true;
    }
    bool ok = false;
    const int valeur = texte.trimmed().toInt(&ok);
    if (!ok || valeur < 0 || valeur > 99)
        return false;
    taille = valeur;
    return true;
}

QString texteTaille(const QVariant& taille)
{
    // Inverse of lireTaille for display and audit text: a null size becomes an empty string.
    return taille.isNull() ? QString() : QString::number(taille.toInt());
}

} // namespace

QString PageSalaries::Salarie::description() const
{
    // Audit text with one field per line. Profile and service are written as numbers, sizes go
    // through texteTaille, and cabinets are joined with commas as they are stored.
    return QStringLiteral("Nom=%1\nPrenom=%2\nMatricule=%3\nBadge=%4\nProfil=%5\nService=%6\nChaussure=%7\nMain=%8\nArmoires=%9")
        .arg(nom, prenom, matricule, badge, QString::number(profil), QString::number(service), texteTaille(chaussure),
            texteTaille(main), machines.join(QLatin1Char(',')));
}

PageSalaries::PageSalaries(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageSalaries::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    // Any path other than /salaries/fiche shows the list. A fiche without no is the blank form for
    // a new employee, and the rest of the page treats its numero 0 as new.
    if (requete.chemin != QLatin1String("/salaries/fiche"))
        return liste(requete, session);
    const QString numero = requete.champ(QStringLiteral("no"));
    if (numero.isEmpty())
        return fiche(Salarie {}, session, QString(), false);
    // A no that is not a number gives 0 through toLongLong; lire then finds no row unless
    // NoUtilisateur 0 exists, and the answer is 404.
    const std::optional<Salarie> salarie = lire(numero.toLongLong());
    if (!salarie)
        return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Salarié inconnu."));
    const bool enregistre = requete.champ(QStringLiteral("ok")) == QLatin1String("1");
    return fiche(*salarie, session, enregistre ? QStringLiteral("Salarié enregistré.") : QString(), false);
}

QHttpServerResponse PageSalaries::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    if (requete.chemin == QLatin1String("/salaries/enregistrer"))
        return enregistrer(requete, session);
    if (requete.chemin == QLatin1String("/salaries/desactiver"))
        return desactiver(requete, session);
    return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageSalaries::liste(const RequeteGestion& requete, const Sessions::Session& session)
{
    const QString recherche = requete.champ(QStringLiteral("q")).trimmed();
    // Prefix match: "Du" becomes "Du%" on name, first name, matricule and badge. An empty search
    // gives "%", which matches every row with a non-NULL value in one of those columns.
    const QString motif = recherche + QLatin1Char('%');
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT ") + Colonnes
            + QStringLiteral(" FROM Utilisateurs WHERE Nom LIKE ? OR Prenom LIKE ? OR MatriculeSalarie LIKE ? "
                             "OR NoBadge LIKE ? ORDER BY Nom, Prenom, NoUtilisateur"),
        { motif, motif, motif, motif });
    Html lignes;
    int nombre = 0;
    // nombre is tested before q.next(), so the loop never consumes a row beyond LignesMax.
    while (q.isActive() && nombre < LignesMax && q.next()) {
        const Salarie s = lireLigne(q);
        ++nombre;
        lignes += Html::format("<tr><td><a href=\"/salaries/fiche?no=%1\">%2</a></td><td>%3</td><td>%4</td>"
                               "<td>%5</td><td>%6</td></tr>",
            s.numero, s.nom, s.prenom, s.matricule, s.badge,
            s.machines.isEmpty() ? QStringLiteral("désactivé") : s.machines.join(QStringLiteral(", ")));
    }
    // One extra next() after a full page tells whether more rows exist. With fewer rows than
    // LignesMax the list is complete, and the count is shown instead.
    const bool tronquee = q.isActive() && nombre == LignesMax && q.next();
    q.finish();
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    const Html suite = tronquee
        ? Html::format("<p>Les %1 premiers seulement : précisez la recherche.</p>", LignesMax)
        : Html::format("<p>%1 salarié(s).</p>", nombre);
    const Html corps = Html::format(
        "%1<form method=\"get\" action=\"/salaries\" class=\"recherche\"><label>Nom, matricule ou badge "
        "<input name=\"q\" value=\"%2\" autofocus></label><button type=\"submit\">Chercher</button></form>"
        "<p><a class=\"bouton\" href=\"/salaries/fiche\">Nouveau salarié</a> <a class=\"bouton\" href=\"/import\">Importer un classeur des RH</a></p>"
        "<table id=\"salaries\"><thead><tr><th>Nom</th><th>Prénom</th><th>Matricule</th><th>Badge</th>"
        "<th>Armoires</th></tr></thead><tbody>%3</tbody></table>%4",
        erreur, recherche, lignes, suite);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Salariés"), session, corps));
}

QHttpServerResponse PageSalaries::fiche(const Salarie& s, const Sessions::Session& session, const QString& message,
    bool erreur, QHttpServerResponse::StatusCode statut)
{
    const bool modifiable = Roles::peutModifier(session.role, Domaine::Salaries);
    Html desactivation;
    // Only an existing record can be deactivated, and only by a role allowed to modify this
    // domain.
    if (s.numero != 0 && modifiable)
        desactivation = Html::format("<form method=\"post\" action=\"/salaries/desactiver\">%1"
                                     "<input type=\"hidden\" name=\"no\" value=\"%2\">"
                                     "<button type=\"submit\" class=\"danger\">Désactiver ou supprimer</button></form>",
            Gabarit::champCsrf(session), s.numero);
    // The form is shown to every role, but only roles that may modify get the submit button. The
    // hidden no carries 0 for a new employee.
    const Html corps = Html::format(
        "%1<form method=\"post\" action=\"/salaries/enregistrer\" class=\"fiche\">%2"
        "<input type=\"hidden\" name=\"no\" value=\"%3\">"
        "<label>Nom <input name=\"nom\" value=\"%4\" required maxlength=\"50\"></label>"
        "<label>Prénom <input name=\"prenom\" value=\"%5\" maxlength=\"50\"></label>"
        "<label>Matricule <input name=\"matricule\" value=\"%6\" maxlength=\"50\"></label>"
        "<label>Badge <input name=\"badge\" value=\"%7\" maxlength=\"50\"></label>"
        "<label>Profil de quota %8</label><label>Service %9</label>"
        "<label>Taille de chaussure <input name=\"chaussure\" value=\"%10\" inputmode=\"numeric\"></label>"
        "<label>Taille de main <input name=\"main\" value=\"%11\" inputmode=\"numeric\"></label>"
        "<fieldset><legend>Armoires autorisées</legend>%12</fieldset>"
        "%13</form>%14<p><a href=\"/salaries\">Retour à la liste</a></p>",
        Gabarit::message(message, erreur), Gabarit::champCsrf(session), s.numero, s.nom, s.prenom, s.matricule, s.badge,
        choix(QStringLiteral("profil"), QStringLiteral("SELECT NoQuota, Profile FROM ProfileQuota ORDER BY Profile"), s.profil),
        choix(QStringLiteral("service"), QStringLiteral("SELECT NoService, NomService FROM Services ORDER BY NomService"),
            s.service),
        texteTaille(s.chaussure), texteTaille(s.main), casesMachines(s.machines),
        modifiable ? Html("<button type=\"submit\">Enregistrer</button>") : Html(), desactivation);
    const QString titre = s.numero == 0 ? QStringLiteral("Nouveau salarié") : s.nom + QLatin1Char(' ') + s.prenom;
    return Gabarit::reponse(Gabarit::page(titre, session, corps), statut);
}

Html PageSalaries::choix(const QString& nom, const QString& requete, int choisi) const
{
    // Value 0 stands for no choice. When choisi matches no row, no option carries selected and the
    // browser shows this first one.
    Html options = Html::format("<option value=\"0\">—</option>");
    QSqlQuery q = m_contexte.base.executer(requete, {});
    while (q.isActive() && q.next()) {
        const int numero = q.value(0).toInt();
        options += numero == choisi ? Html::format("<option value=\"%1\" selected>%2</option>", numero, q.value(1).toString())
                                    : Html::format("<option value=\"%1\">%2</option>", numero, q.value(1).toString());
    }
    return Html::format("<select name=\"%1\">%2</select>", nom, options);
}

Html PageSalaries::casesMachines(const QStringList& choisies) const
{
    Html cases;
    // Machine numbers are compared as strings, the form they take in MachineAutorise, so "3"
    // checks the box of machine 3.
    QSqlQuery q = m_contexte.base.executer(QStringLiteral("SELECT NoMachine, Location FROM Machines ORDER BY NoMachine"), {});
    while (q.isActive() && q.next()) {
        const QString numero = q.value(0).toString();
        cases += Html::format("<label class=\"case\"><input type=\"checkbox\" name=\"machines\" value=\"%1\"%2> "
                              "Armoire %1 %3</label>",
            numero, choisies.contains(numero) ? Html(" checked") : Html(), q.value(1).toString());
    }
    return cases;
}

// Returns nullopt for an unknown number and for a failed query alike; verifier and ecrire use it
// to tell an edit from a creation.
std::optional<PageSalaries::Salarie> PageSalaries::lire(qint64 numero) const
{
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT ") + Colonnes + QStringLiteral(" FROM Utilisateurs WHERE NoUtilisateur = ?"), { numero });
    if (!q.isActive() || !q.next())
        return std::nullopt;
    return lireLigne(q);
}

QHttpServerResponse PageSalaries::enregistrer(const RequeteGestion& requete, const Sessions::Session& session)
{
    Salarie s;
    // Every field is parsed before any check, so a refused form is re-rendered with what was
    // typed; champs collects every checked machine box.
    s.numero = requete.champ(QStringLiteral("no")).toLongLong();
    s.nom = requete.champ(QStringLiteral("nom")).trimmed();
    s.prenom = requete.champ(QStringLiteral("prenom")).trimmed();
    s.matricule = requete.champ(QStringLiteral("matricule")).trimmed();
    s.badge = requete.champ(QStringLiteral("badge")).trimmed();
    s.profil = requete.champ(QStringLiteral("profil")).toInt();
    s.service = requete.champ(QStringLiteral("service")).toInt();
    s.machines = requete.champs(QStringLiteral("machines"));
    QString erreur;
    // The size error comes first. verifier runs only when both sizes parsed, and ecrire runs only
    // when verifier returned an empty string.
    if (!lireTaille(requete.champ(QStringLiteral("chaussure")), s.chaussure)
        || !lireTaille(requete.champ(QStringLiteral("main")), s.main))
        erreur = QStringLiteral("Une taille est un nombre entier de 0 à 99.");
    if (erreur.isEmpty())
        erreur = verifier(s);
    if (erreur.isEmpty() && ecrire(s, session.compte, erreur))
        return Gabarit::redirection(QStringLiteral("/salaries/fiche?no=%1&ok=1").arg(s.numero));
    return fiche(s, session, erreur, true, QHttpServerResponse::StatusCode::BadRequest);
}

QString PageSalaries::verifier(const Salarie& s) const
{
    if (s.nom.isEmpty())
        return QStringLiteral("Le nom est obligatoire.");
    // The checks run in a fixed order, and the message of the first failure is the one returned.
    for (const QString& texte : { s.nom, s.prenom, s.matricule, s.badge }) {
        if (texte.size() > LongueurMaxTexte)
            return QStringLiteral("Un champ dépasse %1 caractères.").arg(LongueurMaxTexte);
    }
    // An edit of a row deleted in the meantime is refused here; otherwise ecrire, finding no row
    // through lire, would insert it.
    if (s.numero != 0 && !lire(s.numero))
        return QStringLiteral("Ce salarié n'existe plus.");
    if (!s.badge.isEmpty()) {
        // Badge uniqueness excludes the record's own row; a new employee has numero 0. An empty
        // badge skips the check, and ecrire stores it as NULL.
        QSqlQuery q = m_contexte.base.executer(
            QStringLiteral("SELECT Nom, Prenom FROM Utilisateurs WHERE NoBadge = ? AND NoUtilisateur <> ?"), { s.badge, s.numero });
        if (!q.isActive())
            return q.lastError().text();
        if (q.next())
            return QStringLiteral("Le badge %1 est déjà celui de %2 %3.").arg(s.badge, q.value(0).toString(), q.value(1).toString());
    }
    // Every submitted cabinet must match a known NoMachine, compared as text.
    QSqlQuery machines = m_contexte.base.executer(QStringLiteral("SELECT NoMachine FROM Machines"), {});
    QStringList connues;
    while (machines.isActive() && machines.next())
        connues << machines.value(0).toString();
    for (const QString& m : s.machines) {
        if (!connues.contains(m))
            return QStringLiteral("L'armoire %1 n'existe pas.").arg(m);
    }
    return QString();
}

bool PageSalaries::ecrire(Salarie& s, const QString& compte, QString& erreur)
{
    Base& base = m_contexte.base;
    // The previous state is read before the transaction starts. It decides between UPDATE and
    // INSERT and becomes the audit's before text.
    const std::optional<Salarie> avant = s.numero != 0 ? lire(s.numero) : std::nullopt;
    Transaction transaction(base);
    if (!transaction.active()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    // The values follow the column order of both statements below. An empty badge is written as
    // NULL instead of an empty string.
    const QVariantList valeurs { s.nom, s.prenom, s.matricule, s.badge.isEmpty() ? QVariant() : QVariant(s.badge),
        s.profil, s.service, s.chaussure, s.main, s.machines.join(QLatin1Char(',')) };
    if (avant) {
        QVariantList avecCle = valeurs;
        avecCle << s.numero;
        const QSqlQuery q = base.executer(
            QStringLiteral("UPDATE Utilisateurs SET Nom = ?, Prenom = ?, MatriculeSalarie = ?, NoBadge = ?, Quota = ?, "
                           "Service = ?, TailleChaussure = ?, TailleMain = ?, MachineAutorise = ? WHERE NoUtilisateur = ?"),
            avecCle);
        if (!q.isActive()) {
            erreur = q.lastError().text();
            return false;
        }
    } else {
        QSqlError sqlErreur;
        // On failure an invalid QVariant comes back, with sqlErreur carrying the text; on success
        // the new NoUtilisateur comes back.
        const QVariant numero = base.insererAvecIdentifiant(QStringLiteral("Utilisateurs"),
            { QStringLiteral("Nom"), QStringLiteral("Prenom"), QStringLiteral("MatriculeSalarie"), QStringLiteral("NoBadge"),
                QStringLiteral("Quota"), QStringLiteral("Service"), QStringLiteral("TailleChaussure"),
                QStringLiteral("TailleMain"), QStringLiteral("MachineAutorise") },
            valeurs, QStringLiteral("NoUtilisateur"), sqlErreur);
        if (!numero.isValid()) {
            erreur = sqlErreur.text();
            return false;
        }
        // Written back into s, which is passed by reference, so the audit entry and the caller's
        // redirect use the new number.
        s.numero = numero.toLongLong();
    }
    // The audit entry is written inside the same transaction, before valider, and a failed entry
    // stops the commit.
    if (!m_contexte.audit.noter(compte, avant ? QStringLiteral("salarié modifié") : QStringLiteral("salarié créé"),
            QStringLiteral("Utilisateurs %1").arg(s.numero), avant ? avant->description() : QString(), s.description())) {
        erreur = m_contexte.audit.erreur();
        return false;
    }
    if (!transaction.valider()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    return true;
}

QHttpServerResponse PageSalaries::desactiver(const RequeteGestion& requete, const Sessions::Session& session)
{
    const std::optional<Salarie> salarie = lire(requete.champ(QStringLiteral("no")).toLongLong());
    if (!salarie)
        return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Salarié inconnu."));
    Base& base = m_contexte.base;
    // Sales are matched by badge, skipping an empty one, or by name and first name. Any match
    // means the row is kept and only disabled.
    QSqlQuery ventes = base.executer(QStringLiteral("SELECT COUNT(*) FROM Ventes WHERE (Utilisateur = ? AND Utilisateur <> '') "
                                                    "OR (Nom = ? AND Prenom = ?)"),
        { salarie->badge, salarie->nom, salarie->prenom });
    if (!ventes.isActive() || !ventes.next())
        return fiche(*salarie, session, ventes.lastError().text(), true, QHttpServerResponse::StatusCode::InternalServerError);
    const bool aDesVentes = ventes.value(0).toLongLong() > 0;
    ventes.finish();
    Transaction transaction(base);
    if (!transaction.active())
        return fiche(*salarie, session, base.connexion().lastError().text(), true,
            QHttpServerResponse::StatusCode::InternalServerError);
    // With sales, only MachineAutorise is emptied, and lireLigne reads that back as an empty list;
    // without sales, the row is deleted.
    const QSqlQuery q = aDesVentes
        ? base.executer(QStringLiteral("UPDATE Utilisateurs SET MachineAutorise = ? WHERE NoUtilisateur = ?"),
            { QString(), salarie->numero })
        : base.executer(QStringLiteral("DELETE FROM Utilisateurs WHERE NoUtilisateur = ?"), { salarie->numero });
    // apres mirrors the disabled state for the audit's after text; a deletion has no after text.
    Salarie apres = *salarie;
    apres.machines.clear();
    const bool ecrit = q.isActive()
        && m_contexte.audit.noter(session.compte, aDesVentes ? QStringLiteral("salarié désactivé") : QStringLiteral("salarié supprimé"),
            QStringLiteral("Utilisateurs %1").arg(salarie->numero), salarie->description(),
            aDesVentes ? apres.description() : QString())
        && transaction.valider();
    if (!ecrit)
        return fiche(*salarie, session, QStringLiteral("Modification impossible : %1").arg(q.lastError().text()), true,
            QHttpServerResponse::StatusCode::InternalServerError);
    // After a deletion the record is gone, so only the disabled case can return to its page.
    if (aDesVentes)
        return Gabarit::redirection(QStringLiteral("/salaries/fiche?no=%1&ok=1").arg(salarie->numero));
    return Gabarit::redirection(QStringLiteral("/salaries"));
}
