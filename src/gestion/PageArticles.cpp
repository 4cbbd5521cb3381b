/*
 * Serves the article pages of the back office: a list, a card per article with forms to adjust the
 * warehouse quantity and to send a picture, and the picture itself. GET requests go through
 * afficher and POST requests through modifier, and each dispatches on the request path. Both write
 * paths open a Transaction on the shared Base, change ArticleEnStock or ImageProduit, write an
 * audit line through the context, call valider, and then redirect to the card with an ok flag.
 * afficher turns that flag back into a success message. On error the card is rendered again with
 * the message and an HTTP status.
 */
#include "gestion/PageArticles.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "gestion/Gabarit.h"
#include "gestion/ImageArticle.h"

namespace {

using Statut = QHttpServerResponse::StatusCode;

// Shared head of the list and card queries; callers append a WHERE or ORDER BY clause, hence the
// trailing space. Columns are read by index: 0 Reference, 1 CodeArticle, 2 Designation, 3 family,
// 4 size, 5 QteEnStock, 6 StockAlert. The outer joins keep articles with no family or size, whose
// cells come out empty.
const QString ColonnesArticle = QStringLiteral(
    "SELECT ArticleEnStock.Reference, ArticleEnStock.CodeArticle, ArticleEnStock.Designation, Familles.NomFamille, "
    "Tailles.Taille, ArticleEnStock.QteEnStock, ArticleEnStock.StockAlert FROM ArticleEnStock "
    "LEFT OUTER JOIN Familles ON Familles.NoFamille = ArticleEnStock.Famille "
    "LEFT OUTER JOIN Tailles ON Tailles.NoTaille = ArticleEnStock.Taille ");

} // namespace

PageArticles::PageArticles(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageArticles::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    // A missing or non-numeric "no" reads as 0; the lookup in fiche or image then decides whether
    // such an article exists.
    const qint64 article = requete.champ(QStringLiteral("no")).toLongLong();
    if (requete.chemin == QLatin1String("/articles/image"))
        return image(article, session);
    // Any other path, the bare /articles included, shows the list.
    if (requete.chemin != QLatin1String("/articles/fiche"))
        return liste(session);
    // Only the redirects that end a successful adjustment (1) or upload (image) set ok; any other
    // value shows no message.
    const QString ok = requete.champ(QStringLiteral("ok"));
    return fiche(article, session,
        ok == QLatin1String("1") ? QStringLiteral("Stock ajusté.") : ok == QLatin1String("image") ? QStringLiteral("Image enregistrée.")
                                                                                                  : QString(),
        false);
}

QHttpServerResponse PageArticles::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    if (requete.chemin == QLatin1String("/articles/stock"))
        return ajuster(requete, session);
    if (requete.chemin == QLatin1String("/articles/image"))
        return envoyerImage(requete, session);
    return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Action inconnue."));
}

QHttpServerResponse PageArticles::liste(const Sessions::Session& session)
{
    QSqlQuery q = m_contexte.base.executer(ColonnesArticle + QStringLiteral("ORDER BY ArticleEnStock.CodeArticle, ArticleEnStock.Reference"), {});
    Html lignes;
    // The loop checks isActive, so a failed query gives an empty table, with its error shown above
    // it by the next line.
    while (q.isActive() && q.next())
        lignes += Html::format("<tr><td>%1</td><td><a href=\"/articles/fiche?no=%2\">%3</a></td><td>%4</td><td>%5</td>"
                               "<td class=\"nombre\">%6</td><td class=\"nombre\">%7</td></tr>",
            q.value(1).toString(), q.value(0).toLongLong(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
            q.value(5).toInt(), q.value(6).toInt());
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    const Html corps = Html::format("%1<p><a class=\"bouton\" href=\"/familles\">Familles et tailles</a></p><table id=\"articles\"><thead><tr><th>Code</th><th>Article</th><th>Famille</th>"
                                    "<th>Taille</th><th>En magasin</th><th>Seuil d'alerte</th></tr></thead><tbody>%2</tbody></table>",
        erreur, lignes);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Articles et stock"), session, corps));
}

// Renders the card with an optional message. The status parameter lets the POST handlers answer
// 400, 409 or 500 while still showing the card.
QHttpServerResponse PageArticles::fiche(qint64 article, const Sessions::Session& session, const QString& message, bool erreur,
    Statut statut)
{
    QSqlQuery q = m_contexte.base.executer(ColonnesArticle + QStringLiteral("WHERE ArticleEnStock.Reference = ?"), { article });
    if (!q.isActive() || !q.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Article inconnu."));
    Html ajustement;
    // Only roles that may modify the stock domain get the two forms; other roles see the card
    // read-only. Each form carries the session's CSRF field, and the integer division shows the
    // size limit in whole mebibytes, rounded down.
    if (Roles::peutModifier(session.role, Domaine::Stock))
        ajustement = Html::format("<h2>Ajuster le stock du magasin</h2><form method=\"post\" action=\"/articles/stock\" class=\"fiche\">%1"
                                  "<input type=\"hidden\" name=\"no\" value=\"%2\">"
                                  "<label>Quantité à ajouter (négative pour retirer) <input name=\"quantite\" inputmode=\"numeric\" required></label>"
                                  "<label>Motif <input name=\"motif\" required maxlength=\"%3\"></label>"
                                  "<button type=\"submit\">Ajuster</button></form>",
                         Gabarit::champCsrf(session), article, LongueurMaxMotif)
            + Html::format("<h2>Image</h2><form method=\"post\" action=\"/articles/image?no=%1\" class=\"fiche envoi-fichier\">%2"
                           "<label>Image PNG, JPEG, GIF ou BMP (%3 Mio au plus) <input type=\"file\" name=\"fichier\" "
                           "accept=\"image/png,image/jpeg,image/gif,image/bmp\" required></label>"
                           "<button type=\"submit\">Envoyer</button></form>",
                article, Gabarit::champCsrf(session), static_cast<int>(ImageArticle::TailleMax / (1024 * 1024)));
    // The picture is fetched separately through /articles/image, which answers 404 when there is
    // none, so the browser falls back to the alt text.
    const Html corps = Html::format("%1<table id=\"article\"><tr><th>Code</th><td>%2</td></tr><tr><th>Famille</th><td>%3</td></tr>"
                                    "<tr><th>Taille</th><td>%4</td></tr><tr><th>En magasin</th><td id=\"stock\">%5</td></tr>"
                                    "<tr><th>Seuil d'alerte</th><td>%6</td></tr></table>"
                                    "<p><img id=\"image\" src=\"/articles/image?no=%8\" alt=\"Pas d'image\" class=\"image-article\"></p>%7"
                                    "<p><a href=\"/articles\">Retour aux articles</a> — les ajustements sont dans "
                                    "<a href=\"/mouvements\">Mouvements</a>.</p>",
        Gabarit::message(message, erreur), q.value(1).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toInt(),
        q.value(6).toInt(), ajustement, article);
    return Gabarit::reponse(Gabarit::page(q.value(2).toString(), session, corps), statut);
}

// One guarded UPDATE: two storekeepers (or a refill) never lose each
// other's change, and the warehouse never goes below zero.
QHttpServerResponse PageArticles::ajuster(const RequeteGestion& requete, const Sessions::Session& session)
{
    Base& base = m_contexte.base;
    const qint64 article = requete.champ(QStringLiteral("no")).toLongLong();
    bool lu = false;
    // toInt fails on empty, decimal or out-of-range text and leaves lu false. A sign is accepted,
    // so "-5" removes five.
    const int quantite = requete.champ(QStringLiteral("quantite")).trimmed().toInt(&lu);
    const QString motif = requete.champ(QStringLiteral("motif")).trimmed();
    // Checked before any database work: zero, or anything outside ±AjustementMax (±100000),
    // answers 400.
    if (!lu || quantite == 0 || quantite > AjustementMax || quantite < -AjustementMax)
        return fiche(article, session, QStringLiteral("La quantité est un nombre entier non nul de -%1 à %1.").arg(AjustementMax), true,
            Statut::BadRequest);
    if (motif.isEmpty() || motif.size() > LongueurMaxMotif)
        return fiche(article, session, QStringLiteral("Le motif est obligatoire (%1 caractères au plus).").arg(LongueurMaxMotif), true,
            Statut::BadRequest);
    // The read, the guarded update and the audit line all run inside this transaction, and valider
    // is reached only after all of them succeed.
    Transaction transaction(base);
    if (!transaction.active())
        return fiche(article, session, base.connexion().lastError().text(), true, Statut::InternalServerError);
    // The quantity before is read only for the audit line; the update below does not depend on it.
    QSqlQuery avant = base.executer(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { article });
    if (!avant.isActive() || !avant.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Article inconnu."));
    const qint64 stockAvant = avant.value(0).toLongLong();
    // finish releases this result set before the next statement runs on the same connection.
    avant.finish();
    // The sign check sits in the WHERE clause, so the database applies the change only if the
    // result stays non-negative. With 3 in stock, -5 would give -2, no row matches, and the check
    // below answers 409.
    QSqlQuery mise = base.executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = QteEnStock + ?, DateDernierMouvement = ? "
                                                  "WHERE Reference = ? AND QteEnStock + ? >= 0"),
        { quantite, base.date(m_contexte.horloge.maintenant()), article, quantite });
    if (!mise.isActive())
        return fiche(article, session, mise.lastError().text(), true, Statut::InternalServerError);
    // Any row count other than one is reported as a refusal for a negative stock.
    if (mise.numRowsAffected() != 1)
        return fiche(article, session, QStringLiteral("Refusé : le stock du magasin deviendrait négatif."), true, Statut::Conflict);
    // The audit line records the quantity before and after (3 and 8 for +5), the amount and the
    // reason. Because && stops at the first false, valider is called only if the audit line was
    // written.
    const bool ecrit = m_contexte.audit.noter(session.compte, QStringLiteral("stock ajusté"), QStringLiteral("ArticleEnStock %1").arg(article),
                           QStringLiteral("QteEnStock=%1").arg(stockAvant),
                           QStringLiteral("QteEnStock=%1\nAjustement=%2\nMotif=%3").arg(stockAvant + quantite).arg(quantite).arg(motif))
        && transaction.valider();
    if (!ecrit)
        return fiche(article, session, QStringLiteral("L'ajustement n'a pas pu être enregistré."), true, Statut::InternalServerError);
    // Redirecting after the POST keeps a reload from repeating the adjustment, and ok=1 brings
    // back the success message.
    return Gabarit::redirection(QStringLiteral("/articles/fiche?no=%1&ok=1").arg(article));
}

// The picture replaces the article's own in ImageProduit (under the name in
// ArticleEnStock.Image, "article-<reference>" when it has none), in one
// transaction with the audit line.
QHttpServerResponse PageArticles::envoyerImage(const RequeteGestion& requete, const Sessions::Session& session)
{
    Base& base = m_contexte.base;
    const qint64 article = requete.champ(QStringLiteral("no")).toLongLong();
    QString raison;
    // verifier returns the image's content type, or an empty value with raison set when it refuses
    // the bytes; in that case nothing is written.
    if (ImageArticle::verifier(requete.fichier, raison).isEmpty())
        return fiche(article, session, raison, true, Statut::BadRequest);
    Transaction transaction(base);
    if (!transaction.active())
        return fiche(article, session, base.connexion().lastError().text(), true, Statut::InternalServerError);
    QSqlQuery q = base.executer(QStringLiteral("SELECT Image FROM ArticleEnStock WHERE Reference = ?"), { article });
    if (!q.isActive() || !q.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Article inconnu."));
    // Keeping the existing name means the article's row in ImageProduit is overwritten. An article
    // 42 with no name gets "article-42".
    const QString ancien = q.value(0).toString().trimmed();
    q.finish();
    const QString nom = ancien.isEmpty() ? QStringLiteral("article-%1").arg(article) : ancien;
    // The delete and insert together replace any picture stored under that name, and the UPDATE
    // stores the name for articles that had none. Each step runs only if the previous one
    // succeeded. The audit line records the old name, the new name and the size in bytes.
    const bool ecrit = base.executer(QStringLiteral("DELETE FROM ImageProduit WHERE RefImage = ?"), { nom }).isActive()
        && base.executer(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"), { nom, requete.fichier }).isActive()
        && base.executer(QStringLiteral("UPDATE ArticleEnStock SET Image = ? WHERE Reference = ?"), { nom, article }).isActive()
        && m_contexte.audit.noter(session.compte, QStringLiteral("image envoyée"), QStringLiteral("ArticleEnStock %1").arg(article),
            QStringLiteral("Image=%1").arg(ancien), QStringLiteral("Image=%1\nOctets=%2").arg(nom).arg(requete.fichier.size()))
        && transaction.valider();
    if (!ecrit)
        return fiche(article, session, QStringLiteral("L'image n'a pas pu être enregistrée."), true, Statut::InternalServerError);
    return Gabarit::redirection(QStringLiteral("/articles/fiche?no=%1&ok=image").arg(article));
}

QHttpServerResponse PageArticles::image(qint64 article, const Sessions::Session& session)
{
    // The inner join gives no row when the article has no image name or when no picture is stored
    // under it; both cases answer 404.
    QSqlQuery q = m_contexte.base.executer(QStringLiteral("SELECT ImageProduit.Picture FROM ArticleEnStock INNER JOIN ImageProduit "
                                                          "ON ImageProduit.RefImage = ArticleEnStock.Image WHERE ArticleEnStock.Reference = ?"),
        { article });
    if (!q.isActive() || !q.next())
        return Gabarit::refus(session, Statut::NotFound, QStringLiteral("Pas d'image."));
    const QByteArray octets = q.value(0).toByteArray();
    QString raison;
    // Only what passes the upload's check is served, whatever else the table holds.
    const QByteArray type = ImageArticle::verifier(octets, raison);
    if (type.isEmpty())
        return Gabarit::refus(session, Statut::NotFound, raison);
    // The type returned by verifier becomes the response's content type.
    return QHttpServerResponse(type, octets);
}
