/*
 * Shows a read-only page of movements over a date range. afficher reads du and au from the query
 * string, fills in defaults, and builds three tables: maintenance fills and emptyings, withdrawals
 * from the sales tables, and back-office audit entries. Each table lists the newest rows first and
 * stops at LignesMax rows. The helpers lignes and tableau turn a query into HTML rows, showing the
 * first column as a date and placing any SQL error above its table. modifier answers every post
 * with a 404.
 */
#include "gestion/PageMouvements.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "gestion/Gabarit.h"
#include "gestion/TablesGestion.h"

namespace {

// Rows of `q` as table lines of `colonnes` cells, at most `maximum`; the
// first column is a date.
Html lignes(QSqlQuery& q, int colonnes, int maximum)
{
    Html resultat;
    // Each query sorts newest first, so stopping after maximum rows keeps the most recent ones.
    for (int n = 0; n < maximum && q.isActive() && q.next(); ++n) {
        Html cellules;
        for (int c = 0; c < colonnes; ++c) {
            const QVariant valeur = q.value(c);
            // Dates come as date-times or, from the embedded engine, as ISO texts.
            const QDateTime date = valeur.typeId() == QMetaType::QDateTime
                ? valeur.toDateTime()
                : QDateTime::fromString(valeur.toString(), Qt::ISODateWithMs);
            // Only column 0 is reformatted. A first column that does not parse as a date falls
            // back to its plain text.
            const QString texte = c == 0 && date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : valeur.toString();
            cellules += Html::format("<td>%1</td>", texte);
        }
        resultat += Html::format("<tr>%1</tr>", cellules);
    }
    return resultat;
}

Html tableau(const char* id, const Html& entetes, QSqlQuery& q, int colonnes, int maximum)
{
    const Html corps = lignes(q, colonnes, maximum);
    // The error is checked after the rows are read, so a failed query shows its message above an
    // empty table.
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    return Html::format("%1<table id=\"%2\"><thead><tr>%3</tr></thead><tbody>%4</tbody></table>", erreur, QString::fromLatin1(id),
        entetes, corps);
}

} // namespace

PageMouvements::PageMouvements(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageMouvements::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    const QDate aujourdhui = m_contexte.horloge.maintenant().date();
    QDate du = QDate::fromString(requete.champ(QStringLiteral("du")), Qt::ISODate);
    QDate au = QDate::fromString(requete.champ(QStringLiteral("au")), Qt::ISODate);
    // With no parameters on day D, the range runs from D−7 to D.
    if (!du.isValid())
        du = aujourdhui.addDays(-7);
    // When au is missing or earlier than du, it becomes the later of today and du, so a du in the
    // future gives a one-day range.
    if (!au.isValid() || au < du)
        au = std::max(aujourdhui, du);
    const Html corps = Html::format("<form method=\"get\" action=\"/mouvements\" class=\"recherche\">"
                                    "<label>Du <input type=\"date\" name=\"du\" value=\"%1\"></label>"
                                    "<label>Au <input type=\"date\" name=\"au\" value=\"%2\"></label>"
                                    "<button type=\"submit\">Afficher</button></form>"
                                    "<h2>Remplissages et vidages</h2>%3<h2>Retraits</h2>%4<h2>Modifications du back office</h2>%5"
                                    "<p>Les %6 plus récents de chaque liste.</p>",
        du.toString(Qt::ISODate), au.toString(Qt::ISODate), maintenance(du, au), ventes(du, au), audit(du, au), LignesMax);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Mouvements"), session, corps));
}

QHttpServerResponse PageMouvements::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Action inconnue."));
}

// The maintenance writes its dates as text "yyyy-MM-dd HH:mm:ss", which sorts as it reads.
Html PageMouvements::maintenance(const QDate& du, const QDate& au) const
{
    bool present = false;
    QString erreur;
    // existe returning false means the check itself failed; a table that is simply absent is
    // reported through present.
    if (!TablesGestion::existe(m_contexte.base, QStringLiteral("MouvementMaintenance"), present, erreur))
        return Gabarit::message(erreur, true);
    if (!present)
        return Html("<p>Aucun remplissage ni vidage enregistré.</p>");
    // The range is half-open, up to au plus one day. The bare date text sorts before any time
    // written on that day, so the whole of the last day is included.
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT MouvementMaintenance.LaDate, MouvementMaintenance.Badge, MouvementMaintenance.Operation, "
                       "MouvementMaintenance.NoMachine, MouvementMaintenance.TypeUnite, MouvementMaintenance.Unite, "
                       "ArticleEnStock.Designation, MouvementMaintenance.Charges, MouvementMaintenance.Vides "
                       "FROM MouvementMaintenance LEFT OUTER JOIN ArticleEnStock ON ArticleEnStock.Reference = MouvementMaintenance.Reference "
                       "WHERE MouvementMaintenance.LaDate >= ? AND MouvementMaintenance.LaDate < ? "
                       "ORDER BY MouvementMaintenance.LaDate DESC"),
        { du.toString(Qt::ISODate), au.addDays(1).toString(Qt::ISODate) });
    return tableau("maintenance",
        Html("<th>Date</th><th>Badge</th><th>Opération</th><th>Armoire</th><th>Unité</th><th>N°</th><th>Article</th>"
             "<th>Chargés</th><th>Vidés</th>"),
        q, 9, LignesMax);
}

Html PageMouvements::ventes(const QDate& du, const QDate& au) const
{
    Base& base = m_contexte.base;
    // Unlike the maintenance text dates, these bounds are day starts converted by base.date for
    // this engine, again ending at the start of the day after au.
    QSqlQuery q = base.executer(
        QStringLiteral("SELECT Ventes.LaDate, Ventes.Nom, Ventes.Prenom, DetailVente.Designation, DetailVente.Quantite, "
                       "DetailVente.NoMachine FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                       "WHERE Ventes.LaDate >= ? AND Ventes.LaDate < ? ORDER BY Ventes.LaDate DESC, Ventes.NumVente DESC"),
        { base.date(du.startOfDay()), base.date(au.addDays(1).startOfDay()) });
    return tableau("ventes",
        Html("<th>Date</th><th>Nom</th><th>Prénom</th><th>Article</th><th>Quantité</th><th>Armoire</th>"), q, 6, LignesMax);
}

Html PageMouvements::audit(const QDate& du, const QDate& au) const
{
    Base& base = m_contexte.base;
    // Audit rows are sorted by NoAudit rather than by Quand, so entries with the same time keep
    // the order in which they were written.
    QSqlQuery q = base.executer(
        QStringLiteral("SELECT Quand, Compte, Action, Objet, Avant, Apres FROM AuditGestion WHERE Quand >= ? AND Quand < ? "
                       "ORDER BY NoAudit DESC"),
        { base.date(du.startOfDay()), base.date(au.addDays(1).startOfDay()) });
    return tableau("audit", Html("<th>Date</th><th>Compte</th><th>Action</th><th>Objet</th><th>Avant</th><th>Après</th>"), q, 6,
        LignesMax);
}
