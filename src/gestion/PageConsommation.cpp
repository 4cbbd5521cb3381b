/*
 * Reports what was withdrawn over a date range, summed by service, employee, article or cabinet,
 * either as an HTML table with a bar chart or as a CSV download. lireChoix turns the request into
 * a Choix with defaults. lire runs one grouped query over Ventes and DetailVente into Ligne rows,
 * which afficher or csv then format. The grouping code from the request only selects among fixed
 * column lists, so the request never supplies SQL text. POST requests are refused.
 */
#include "gestion/PageConsommation.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "gestion/Gabarit.h"

#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace {

using Statut = QHttpServerResponse::StatusCode;

struct Regroupement
{
    const char* code;
    const char* titre;
    // Fixed texts of the program, never a value of the request.
    const char* colonnes;
};

// The request's par value is matched against code. colonnes is both selected and grouped on, and
// lire counts its commas to know how many key columns come before the two sums.
constexpr std::array<Regroupement, 4> Regroupements { {
    { "service", "Service", "DetailVente.NomService" },
    { "salarie", "Salarié", "Ventes.Nom, Ventes.Prenom" },
    { "article", "Article", "DetailVente.Reference, DetailVente.Designation" },
    { "armoire", "Armoire", "DetailVente.NoMachine" },
} };

// An unknown or empty code falls back to the first entry, grouping by service.
const Regroupement& regroupement(const QString& code)
{
    for (const Regroupement& r : Regroupements) {
        if (code == QLatin1String(r.code))
            return r;
    }
    return Regroupements.front();
}

// Builds the row label from the key columns: "Nom Prenom" for employees (trimmed when one part is
// empty), "Designation (Reference)" for articles, and "Armoire n" for cabinets.
QString libelle(const QSqlQuery& q, const QString& par)
{
    if (par == QLatin1String("salarie"))
        return (q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString()).trimmed();
    if (par == QLatin1String("article"))
        return q.value(1).toString() + QStringLiteral(" (") + q.value(0).toString() + QLatin1Char(')');
    if (par == QLatin1String("armoire"))
        return QStringLiteral("Armoire ") + q.value(0).toString();
    return q.value(0).toString();
}

QString montant(double valeur)
{
    // Two decimals with a dot; csv swaps the dot for a comma.
    return QString::number(valeur, 'f', 2);
}

} // namespace

PageConsommation::PageConsommation(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

PageConsommation::Choix PageConsommation::lireChoix(const RequeteGestion& requete) const
{
    const QDate aujourdhui = m_contexte.horloge.maintenant().date();
    Choix choix;
    choix.du = QDate::fromString(requete.champ(QStringLiteral("du")), Qt::ISODate);
    choix.au = QDate::fromString(requete.champ(QStringLiteral("au")), Qt::ISODate);
    // By default the range runs from the first of the current month to today. A missing end, or an
    // end before the start, becomes today, or the start itself when the start is after today.
    if (!choix.du.isValid())
        choix.du = QDate(aujourdhui.year(), aujourdhui.month(), 1);
    if (!choix.au.isValid() || choix.au < choix.du)
        choix.au = std::max(aujourdhui, choix.du);
    // Storing the matched code rather than the raw value keeps the form, the links and the file
    // name limited to known codes.
    choix.par = QString::fromLatin1(regroupement(requete.champ(QStringLiteral("par"))).code);
    return choix;
}

bool PageConsommation::lire(const Choix& choix, QList<Ligne>& lignes, QString& erreur) const
{
    Base& base = m_contexte.base;
    const QString colonnes = QString::fromLatin1(regroupement(choix.par).colonnes);
    // The end bound is exclusive at the start of the day after au, so sales on the whole last day
    // count.
    QSqlQuery q = base.executer(QStringLiteral("SELECT ") + colonnes
            + QStringLiteral(", SUM(DetailVente.Quantite), SUM(DetailVente.Quantite * DetailVente.PrixAchatUnit) "
                             "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
                             "WHERE Ventes.LaDate >= ? AND Ventes.LaDate < ? GROUP BY ")
            + colonnes + QStringLiteral(" ORDER BY 1"),
        { base.date(choix.du.startOfDay()), base.date(choix.au.addDays(1).startOfDay()) });
    if (!q.isActive()) {
        erreur = q.lastError().text();
        return false;
    }
    // There is one key column plus one per comma. For salarie, "Ventes.Nom, Ventes.Prenom" gives
    // 2, so the quantity is column 2 and the value column 3.
    const int colonnesCle = static_cast<int>(colonnes.count(QLatin1Char(','))) + 1;
    while (q.next())
        lignes.append({ libelle(q, choix.par), q.value(colonnesCle).toLongLong(), q.value(colonnesCle + 1).toDouble() });
    return true;
}

QHttpServerResponse PageConsommation::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    const Choix choix = lireChoix(requete);
    if (requete.chemin == QLatin1String("/consommation/csv"))
        return csv(choix, session);
    QList<Ligne> lignes;
    QString erreur;
    // A failed query leaves lignes empty and erreur set, and the error is shown as a message above
    // an empty table.
    lire(choix, lignes, erreur);
    Html tableau;
    qint64 quantite = 0;
    double valeur = 0;
    for (const Ligne& l : lignes) {
        tableau += Html::format("<tr><td>%1</td><td class=\"nombre\">%2</td><td class=\"nombre\">%3</td></tr>", l.libelle,
            l.quantite, montant(l.valeur));
        quantite += l.quantite;
        valeur += l.valeur;
    }
    Html options;
    for (const Regroupement& r : Regroupements) {
        const QString code = QString::fromLatin1(r.code);
        options += code == choix.par ? Html::format("<option value=\"%1\" selected>%2</option>", code, QString::fromUtf8(r.titre))
                                     : Html::format("<option value=\"%1\">%2</option>", code, QString::fromUtf8(r.titre));
    }
    // The CSV link repeats the current choice, encoded, so the file matches the table on screen.
    QUrlQuery lien;
    lien.addQueryItem(QStringLiteral("du"), choix.du.toString(Qt::ISODate));
    lien.addQueryItem(QStringLiteral("au"), choix.au.toString(Qt::ISODate));
    lien.addQueryItem(QStringLiteral("par"), choix.par);
    const Html corps = Html::format(
        "%1<form method=\"get\" action=\"/consommation\" class=\"recherche\">"
        "<label>Du <input type=\"date\" name=\"du\" value=\"%2\"></label>"
        "<label>Au <input type=\"date\" name=\"au\" value=\"%3\"></label>"
        "<label>Par <select name=\"par\">%4</select></label><button type=\"submit\">Afficher</button></form>"
        "<p><a class=\"bouton\" href=\"/consommation/csv?%5\">Télécharger en CSV</a></p>%6"
        "<table id=\"consommation\"><thead><tr><th>%7</th><th>Quantité</th><th>Valeur (€)</th></tr></thead>"
        "<tbody>%8</tbody><tfoot><tr><th>Total</th><th class=\"nombre\">%9</th><th class=\"nombre\">%10</th></tr></tfoot></table>",
        Gabarit::message(erreur, true), choix.du.toString(Qt::ISODate), choix.au.toString(Qt::ISODate), options,
        lien.toString(QUrl::FullyEncoded), graphique(lignes), QString::fromUtf8(regroupement(choix.par).titre), tableau,
        quantite, montant(valeur));
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Consommation"), session, corps));
}

QHttpServerResponse PageConsommation::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageConsommation::csv(const Choix& choix, const Sessions::Session& session) const
{
    QList<Ligne> lignes;
    QString erreur;
    if (!lire(choix, lignes, erreur))
        return Gabarit::refus(session, Statut::InternalServerError, erreur);
    // A byte-order mark: spreadsheets then read the file as UTF-8.
    QString texte = QStringLiteral("\uFEFF%1;Quantité;Valeur\r\n").arg(celluleCsv(QString::fromUtf8(regroupement(choix.par).titre)));
    for (const Ligne& l : lignes)
        texte += celluleCsv(l.libelle) + QLatin1Char(';') + QString::number(l.quantite) + QLatin1Char(';')
            + montant(l.valeur).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral("\r\n");
    // Semicolon separators together with decimal commas keep the two numeric columns apart.
    QHttpServerResponse reponse(QByteArrayLiteral("text/csv; charset=utf-8"), texte.toUtf8());
    reponse.addHeader(QByteArrayLiteral("Content-Disposition"),
        QStringLiteral("attachment; filename=\"consommation-%1-%2-%3.csv\"")
            .arg(choix.par, choix.du.toString(QStringLiteral("yyyyMMdd")), choix.au.toString(QStringLiteral("yyyyMMdd")))
            .toLatin1());
    return reponse;
}

QString PageConsommation::celluleCsv(const QString& texte)
{
    QString cellule = texte;
    // A cell starting with =, +, -, @, tab or CR gets an apostrophe in front, so spreadsheets
    // don't read it as a formula: "-x" becomes "'-x". Inner quotes are doubled and the cell is
    // quoted, so a semicolon inside it stays in one cell.
    if (!cellule.isEmpty() && QStringLiteral("=+-@\t\r").contains(cellule.front()))
        cellule.prepend(QLatin1Char('\''));
    cellule.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cellule + QLatin1Char('"');
}

Html PageConsommation::graphique(const QList<Ligne>& lignes)
{
    if (lignes.isEmpty())
        return Html("<p>Aucun retrait sur la période.</p>");
    QList<Ligne> barres = lignes;
    // Sorts the largest quantities first, and only the first BarresMax rows are drawn. The stable
    // sort keeps the query's label order among equal quantities.
    std::stable_sort(barres.begin(), barres.end(), [](const Ligne& a, const Ligne& b) { return a.quantite > b.quantite; });
    barres = barres.mid(0, BarresMax);
    // The maximum is at least 1, so there is no division by zero when every quantity is zero or
    // negative.
    const qint64 maximum = std::max<qint64>(1, barres.front().quantite);
    constexpr int Hauteur = 22;
    constexpr int Marge = 260;
    constexpr int Largeur = 420;
    Html contenu;
    for (int i = 0; i < barres.size(); ++i) {
        const int y = i * Hauteur;
        // Bars scale to the largest quantity: 50 against a maximum of 200 gives 420 × 50 / 200 =
        // 105 pixels. Negative totals draw no bar.
        const int longueur = static_cast<int>(Largeur * std::max<qint64>(0, barres.at(i).quantite) / maximum);
        contenu += Html::format("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>"
                                "<rect x=\"%4\" y=\"%5\" width=\"%6\" height=\"%7\" fill=\"#1f4e79\"></rect>"
                                "<text x=\"%8\" y=\"%2\">%9</text>",
            Marge - 6, y + 15, barres.at(i).libelle, Marge, y + 3, longueur, Hauteur - 6, Marge + longueur + 4,
            barres.at(i).quantite);
    }
    // The width covers the label margin, the longest bar and room for its number (740 pixels); the
    // height is 22 pixels per bar.
    return Html::format("<svg id=\"graphique\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                        "role=\"img\" aria-label=\"Quantités retirées\" font-size=\"13\">%3</svg>",
        Marge + Largeur + 60, static_cast<int>(barres.size()) * Hauteur, contenu);
}
