#pragma once

#include "data/Dialecte.h"

// The embedded engine. Dates are stored as text "yyyy-MM-ddTHH:mm:ss.zzz",
// which is what Qt's SQLite driver writes for a bound QDateTime, so that
// text comparison is date order. Text columns compare without case, like
// the French_CI_AS columns of the server. There are no stored procedures:
// each one is a query of this dialect with the same result columns.
class DialecteSqlite : public Dialecte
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
    RequeteSql BadgeIndentifie(const QString& badge) const override;
    RequeteSql SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int refArticle) const override;
    RequeteSql SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int noFamille) const override;
    RequeteSql SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin, const QString& badge,
        qint64 cle, bool parFamille) const override;
    QList<RequeteSql> EtatCA(const QDate& debut, const QDate& fin) const override;
    RequeteSql SelectionQuotaArticleStock(int profil) const override;

    // last_insert_rowid() of the connection: SQLite restores it once a
    // trigger is done, so it is the insert's own.
    QVariant insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
        const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const override;
    bool commencerTransaction(QSqlDatabase& db) const override;

    RequeteSql listeObjets(TypeObjet type) const override;
    RequeteSql listeColonnes(const QString& table) const override;
    bool proceduresStockees() const override { return false; }

    QString texteTable(const QString& nom) const override;
    QString corpsVue(const QString& nom) const override;
    QString texteCreationVue(const QString& nom, const QString& corps) const override;
    QString texteProcedure(const QString& nom) const override;
    QString texteSuppression(TypeObjet type, const QString& nom) const override;
    QString texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
        int longueur) const override;
    QStringList schemaBase() const override;

    bool sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
        QString& erreur) const override;
};
