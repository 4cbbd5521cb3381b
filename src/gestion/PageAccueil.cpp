/*
 * Builds the overview page from four read-only sources: cabinets with their fill rate and last
 * station signal, today's withdrawals counted in Ventes, the AlertStock view, and the latest lines
 * of the station's error log. Each section shows its own database error above its table instead of
 * failing the whole page. The page posts nothing, so modifier always answers 404.
 */
#include "gestion/PageAccueil.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/JournalErreurs.h"
#include "data/Base.h"
#include "data/PresenceStation.h"
#include "gestion/Gabarit.h"

#include <QSqlDatabase>
#include <QUuid>

PageAccueil::PageAccueil(ContexteGestion& contexte, const QString& dossier)
    : m_contexte(contexte)
    , m_dossier(dossier)
{
}

QHttpServerResponse PageAccueil::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    Base& base = m_contexte.base;
    const QDate aujourdhui = m_contexte.horloge.maintenant().date();
    // Today is the half-open range from midnight to the next midnight by the shared clock, so a
    // sale at exactly midnight counts for the new day.
    QSqlQuery jour = base.executer(QStringLiteral("SELECT COUNT(*) FROM Ventes WHERE LaDate >= ? AND LaDate < ?"),
        { base.date(aujourdhui.startOfDay()), base.date(aujourdhui.addDays(1).startOfDay()) });
    // A failed count shows as 0 withdrawals, with no message.
    const qint64 retraits = jour.isActive() && jour.next() ? jour.value(0).toLongLong() : 0;
    // Releases the query before the sections run their own.
    jour.finish();
    const Html corps = Html::format("<h2>Armoires</h2>%1<h2>Aujourd'hui</h2><p id=\"retraits\">%2 retrait(s).</p>"
                                    "<h2>Articles sous le seuil d'alerte</h2>%3<h2>Journal d'erreurs</h2>%4",
        armoires(), retraits, alertes(), journal());
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Vue d'ensemble"), session, corps));
}

QHttpServerResponse PageAccueil::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Action inconnue."));
}

Html PageAccueil::armoires() const
{
    // LEFT OUTER JOIN keeps cabinets that have no slot, with both counts at 0. COUNT(NoEmpl)
    // counts all slots, while COUNT(Reference) counts only slots holding an article.
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT Machines.NoMachine, Machines.Location, COUNT(EmplacementsMachine1.NoEmpl), "
                       "COUNT(EmplacementsMachine1.Reference) FROM Machines LEFT OUTER JOIN EmplacementsMachine1 "
                       "ON EmplacementsMachine1.NoMachine = Machines.NoMachine "
                       "GROUP BY Machines.NoMachine, Machines.Location ORDER BY Machines.NoMachine"),
        {});
    Html lignes;
    QMap<int, PresenceStation::Signal> presences;
    QList<PresenceStation::Signal> signaux;
    QSqlError erreurPresence;
    // When the presence signals cannot be read, their error is shown and every cabinet reads
    // "Jamais vue".
    if (PresenceStation::lire(m_contexte.base, signaux, erreurPresence)) {
        for (const PresenceStation::Signal& signal : std::as_const(signaux))
            presences.insert(signal.machine, signal);
    }
    while (q.isActive() && q.next()) {
        const int machine = q.value(0).toInt();
        const int emplacements = q.value(2).toInt();
        const int charges = q.value(3).toInt();
        // An integer percentage rounded down: 7 loaded of 12 slots gives 58; a cabinet with no
        // slots shows 0.
        const int taux = emplacements > 0 ? charges * 100 / emplacements : 0;
        const auto presence = presences.constFind(machine);
        const Html vue = presence == presences.cend()
            ? Html("<td class=\"etat-inconnu\">Jamais vue</td><td></td><td></td>")
            : Html::format("%1<td>%2</td><td>%3</td>", etat(presence->dernier, presence->enService),
                presence->dernier.toString(QStringLiteral("dd/MM/yyyy HH:mm")), presence->poste);
        lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3 / %4</td><td>%5 %</td>%6</tr>", machine,
            q.value(1).toString(), charges, emplacements, taux, vue);
    }
    Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    if (erreurPresence.isValid())
        erreur += Gabarit::message(erreurPresence.text(), true);
    return Html::format("%1<table id=\"armoires\"><thead><tr><th>N°</th><th>Emplacement</th><th>Chargés</th>"
                        "<th>Remplissage</th><th>État</th><th>Dernier signal</th><th>Poste</th></tr></thead>"
                        "<tbody>%2</tbody></table>",
        erreur, lignes);
}

Html PageAccueil::etat(const QDateTime& dernier, bool enService) const
{
    const QDateTime maintenant = m_contexte.horloge.maintenant();
    // A missing date or a signal older than 180 s wins over the station's in-service flag: a last
    // signal at 10:00 seen at 10:03:01 gives "Sans nouvelles".
    if (!dernier.isValid() || dernier.secsTo(maintenant) > SilenceMaxS)
        return Html("<td class=\"etat-silence\">Sans nouvelles</td>");
    return enService ? Html("<td class=\"etat-service\">En service</td>") : Html("<td class=\"etat-panne\">Hors service</td>");
}

Html PageAccueil::alertes() const
{
    QSqlQuery q = m_contexte.base.executer(
        QStringLiteral("SELECT CodeArticle, Designation, QteEnStock, QteEnMachine, StockAlert FROM AlertStock ORDER BY CodeArticle"), {});
    Html lignes;
    while (q.isActive() && q.next())
        lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>", q.value(0).toString(),
            q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt());
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    return Html::format("%1<table id=\"alertes\"><thead><tr><th>Code</th><th>Article</th><th>En magasin</th>"
                        "<th>En armoire</th><th>Seuil</th></tr></thead><tbody>%2</tbody></table>",
        erreur, lignes);
}

// The log is the station's own SQLite file: read on a connection of its
// own, opened read-only for this page and closed after it.
Html PageAccueil::journal() const
{
    // An empty station folder gives no path, and so does an empty path from
    // FnVeradav::CheminFichier; both show the notice.
    const QString fichier = m_dossier.isEmpty() ? QString() : FnVeradav::CheminFichier(m_dossier, QLatin1String(JournalErreurs::NomFichier));
    if (fichier.isEmpty())
        return Html("<p>Pas de journal d'erreurs dans le dossier de la station.</p>");
    // A connection name unique to each call, so concurrent requests never share or close each
    // other's connection.
    const QString nom = QStringLiteral("journal-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Html lignes;
    QString erreur;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        db.setDatabaseName(fichier);
        // Opened read-only so this page never writes to the station's log; the 1 s busy timeout
        // covers a lock held by the station.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery q(db);
            // rowid DESC with LIMIT gives the LignesJournal (10) most recently inserted rows,
            // newest first.
            if (q.exec(QStringLiteral("SELECT DateErreur, Contexte, Erreur FROM Erreurs ORDER BY rowid DESC LIMIT %1").arg(LignesJournal))) {
                while (q.next())
                    lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3</td></tr>", q.value(0).toString(),
                        q.value(1).toString(), q.value(2).toString());
            } else {
                erreur = q.lastError().text();
            }
        } else {
            erreur = db.lastError().text();
        }
        // The block ends before removeDatabase so that the QSqlDatabase and QSqlQuery handles are
        // gone, as removeDatabase expects no handle to the connection to remain.
        db.close();
    }
    QSqlDatabase::removeDatabase(nom);
    // An empty error text gives no message.
    return Html::format("%1<table id=\"journal\"><thead><tr><th>Date</th><th>Contexte</th><th>Erreur</th></tr></thead>"
                        "<tbody>%2</tbody></table>",
        Gabarit::message(erreur, true), lignes);
}
