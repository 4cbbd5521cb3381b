/*
 * Sends a stock-shortage email listing the articles in the machine when table AlertStock holds at
 * least one row. VerifierAlertStock checks that the database is open and reads the alert table. It
 * then reads the company name and town for the subject and runs the dialect's articles-in-machine
 * query. corps lays those rows out as a fixed-width text table. Any query failure is logged with
 * its database error code, and no email is sent.
 */
#include "integration/AlerteStock.h"

#include "core/FonctionUtilitaires.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/Notifications.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString Contexte = QStringLiteral("VerifierAlertStock");

// The value as text, filled with blanks or cut to `largeur`.
QString colonne(const QVariant& valeur, int largeur)
{
    // NullVersChaine turns null into text, and the truncate flag cuts longer text, so each cell is
    // exactly `largeur` characters wide.
    return FonctionUtilitaires::NullVersChaine(valeur).leftJustified(largeur, QLatin1Char(' '), true);
}

} // namespace

AlerteStock::AlerteStock(Station& station, Notifications& notifications)
    : m_station(station)
    , m_notifications(notifications)
{
}

QString AlerteStock::corps(const QList<Ligne>& lignes)
{
    // The separator is '|', 89 dashes and '|': 91 characters. This matches a data row, 1 + 7 + 1 +
    // 17 + 1 + 50 + 1 + 12 + 1 = 91.
    const QString separateur = QLatin1Char('|') + QString(89, QLatin1Char('-')) + QStringLiteral("|\r\n");
    QString texte = QStringLiteral("|Ref:") + QString(4, QLatin1Char(' ')) + QStringLiteral("Ref Fournisseur")
        + QString(3, QLatin1Char(' ')) + QStringLiteral("Désignation:") + QString(39, QLatin1Char(' '))
        + QStringLiteral("Qté Machine") + separateur;
    for (const Ligne& ligne : lignes) {
        texte += QLatin1Char('|') + colonne(ligne.reference, 7) + QLatin1Char(' ') + colonne(ligne.refFournisseur, 17)
            + QLatin1Char(' ') + colonne(ligne.designation, 50) + QLatin1Char(' ') + colonne(ligne.qteEnMachine, 12)
            + QStringLiteral("|\r\n") + separateur;
    }
    return texte;
}

void AlerteStock::VerifierAlertStock()
{
    const Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Base non ouverte"));
        return;
    }
    const auto echec = [this](const QSqlQuery& requete) {
        m_station.journal().EnregistrerErreur(Contexte, Base::numeroErreur(requete.lastError()), requete.lastError().text());
    };

    QSqlQuery alerte = base->executer(QStringLiteral("SELECT * FROM AlertStock"));
    if (!alerte.isActive())
        return echec(alerte);
    QSqlQuery societe = base->executer(QStringLiteral("SELECT Nom, Ville FROM InfoSociete"));
    if (!societe.isActive())
        return echec(societe);
    // A single blank when InfoSociete has no row, so the subject keeps its fixed prefix.
    QString site = QStringLiteral(" ");
    if (societe.next())
        site = FonctionUtilitaires::NullVersChaine(societe.value(0)) + QLatin1Char(' ')
            + FonctionUtilitaires::NullVersChaine(societe.value(1));
    // With no alert row no email is sent; lastError tells a failed fetch apart from an empty
    // table.
    if (!alerte.next()) {
        if (alerte.lastError().isValid())
            echec(alerte);
        return;
    }

    QSqlQuery articles = base->executer(base->dialecte().articlesEnMachine());
    if (!articles.isActive())
        return echec(articles);
    QList<Ligne> lignes;
    while (articles.next()) {
        lignes.append({ articles.value(QStringLiteral("Reference")), articles.value(QStringLiteral("RefFournisseur")),
            articles.value(QStringLiteral("Designation")), articles.value(QStringLiteral("QteEnMachine")) });
    }
    // An error raised while stepping through the rows is caught after the loop, so a partial list
    // is never mailed.
    if (articles.lastError().isValid())
        return echec(articles);
    m_notifications.EnvoyerEmail(QStringLiteral("Rupture de stock DA EPI ") + site, corps(lignes));
}
