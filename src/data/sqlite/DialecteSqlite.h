#pragma once

#include "data/DialecteStandard.h"

// The embedded engine. Dates are stored as text "yyyy-MM-ddTHH:mm:ss.zzz",
// which is what Qt's SQLite driver writes for a bound QDateTime, so that
// text comparison is date order. Text columns compare without case, like
// the French_CI_AS columns of the server. There are no stored procedures:
// each one is a query of this dialect with the same result columns.
class DialecteSqlite : public DialecteStandard
{
public:
    static QString texteDate(const QDateTime& instant);

    QString nom() const override { return QStringLiteral("SQLITE"); }
    QString pilote() const override { return QStringLiteral("QSQLITE"); }
    QStringList reglagesConnexion() const override;
    // A file in the station folder: no link to lose.
    bool estErreurReseau(const QSqlError&) const override { return false; }
    QVariant valeurDate(const QDateTime& instant) const override;

    RequeteSql SelectionProduit(int codeArticle, int numMachine) const override;
    RequeteSql SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int refArticle) const override;
    RequeteSql SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int noFamille) const override;
    QList<RequeteSql> EtatCA(const QDate& debut, const QDate& fin) const override;

    // last_insert_rowid() of the connection: SQLite restores it once a
    // trigger is done, so it is the insert's own.
    QVariant insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
        const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const override;
    bool commencerTransaction(QSqlDatabase& db) const override;

    RequeteSql listeObjets(TypeObjet type) const override;
    RequeteSql listeColonnes(const QString& table) const override;

    QString texteTable(const QString& nom) const override;
    QStringList schemaBase() const override;

    bool sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
        QString& erreur) const override;

protected:
    // Double-quoted, as written.
    QString nomSql(const QString& nom) const override;
    QString typeColonne(const QString& type) const override;
    QString corpsVueMoteur(const QString& nom) const override;
};
