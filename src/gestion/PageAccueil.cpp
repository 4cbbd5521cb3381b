#include "gestion/PageAccueil.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "gestion/Gabarit.h"

PageAccueil::PageAccueil(ContexteGestion& contexte)
    : m_contexte(contexte)
{
}

QHttpServerResponse PageAccueil::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    Base& base = m_contexte.base;
    QSqlQuery q = base.executer(
        QStringLiteral("SELECT Machines.NoMachine, Machines.Location, COUNT(EmplacementsMachine1.NoEmpl), "
                       "COUNT(EmplacementsMachine1.Reference) FROM Machines LEFT OUTER JOIN EmplacementsMachine1 "
                       "ON EmplacementsMachine1.NoMachine = Machines.NoMachine "
                       "GROUP BY Machines.NoMachine, Machines.Location ORDER BY Machines.NoMachine"),
        {});
    Html lignes;
    while (q.isActive() && q.next()) {
        const int emplacements = q.value(2).toInt();
        const int charges = q.value(3).toInt();
        const int taux = emplacements > 0 ? charges * 100 / emplacements : 0;
        lignes += Html::format("<tr><td>%1</td><td>%2</td><td>%3 / %4</td><td>%5 %</td></tr>", q.value(0).toInt(),
            q.value(1).toString(), charges, emplacements, taux);
    }
    const Html erreur = q.lastError().isValid() ? Gabarit::message(q.lastError().text(), true) : Html();
    q.finish();
    const QDate aujourdhui = m_contexte.horloge.maintenant().date();
    QSqlQuery jour = base.executer(
        QStringLiteral("SELECT COUNT(*) FROM Ventes WHERE LaDate >= ? AND LaDate < ?"),
        { base.date(aujourdhui.startOfDay()), base.date(aujourdhui.addDays(1).startOfDay()) });
    const qint64 retraits = jour.isActive() && jour.next() ? jour.value(0).toLongLong() : 0;
    const Html corps = Html::format("%1<h2>Armoires</h2><table id=\"armoires\"><thead><tr><th>N°</th><th>Emplacement</th>"
                                    "<th>Chargés</th><th>Remplissage</th></tr></thead><tbody>%2</tbody></table>"
                                    "<h2>Aujourd'hui</h2><p id=\"retraits\">%3 retrait(s).</p>",
        erreur, lignes, retraits);
    return Gabarit::reponse(Gabarit::page(QStringLiteral("Vue d'ensemble"), session, corps));
}

QHttpServerResponse PageAccueil::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    return Gabarit::refus(session, QHttpServerResponse::StatusCode::NotFound, QStringLiteral("Action inconnue."));
}
