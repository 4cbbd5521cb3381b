#pragma once

#include "data/Dialecte.h"

// Microsoft SQL Server through Qt's ODBC driver (unixODBC + FreeTDS on
// Linux). The program's own objects are created with their historical
// T-SQL texts; procedures are called with EXEC and bound parameters, dates
// passed as day/month/year text that the procedures convert with style 103.
class DialecteSqlServer : public Dialecte
{
public:
    // "dd/MM/yyyy HH:mm:ss", the text style 103 reads.
    static QString texteDate(const QDateTime& instant);

    QString nom() const override { return QStringLiteral("SQLSERVER"); }
    QString pilote() const override { return QStringLiteral("QODBC"); }
    QVariant valeurDate(const QDateTime& instant) const override { return instant; }
    // The text names the network library or the communication link, or the
    // number is 3709 (no open connection).
    // LOCK_TIMEOUT: a statement waiting for another session's lock gives up
    // by itself (the query time-out of the ODBC connection bounds the rest).
    QStringList reglagesDelai(qint64 delaiMs) const override
    {
        return { QStringLiteral("SET LOCK_TIMEOUT %1").arg(delaiMs) };
    }
    bool estErreurReseau(const QSqlError& erreur) const override;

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
    RequeteSql ListeProduitsTactile(const QList<int>& machines, int profil) const override;
    RequeteSql articlesEnMachine() const override;

    // SCOPE_IDENTITY() in the insert's own batch: @@IDENTITY would answer a
    // trigger's insert, and a later batch is another scope.
    static QString texteInsertionIdentifiant(const QString& table, const QStringList& colonnes);
    QVariant insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
        const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const override;
    // The export queries as the ERP side has always received them.
    QString requeteExportValdorian() const override;
    QString requeteExportMeridiane() const override;

    RequeteSql listeObjets(TypeObjet type) const override;
    RequeteSql listeColonnes(const QString& table) const override;
    bool proceduresStockees() const override { return true; }

    QString texteTable(const QString& nom) const override;
    QString corpsVue(const QString& nom) const override;
    QString texteCreationVue(const QString& nom, const QString& corps) const override;
    QString texteProcedure(const QString& nom) const override;
    QString texteSuppression(TypeObjet type, const QString& nom) const override;
    QString texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
        int longueur) const override;
    QStringList schemaBase() const override;

    // BACKUP DATABASE [nomBase] TO DISK = fichier, on the server's disk.
    bool sauvegardeSurServeur() const override { return true; }
    bool sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
        QString& erreur) const override;
    static QString texteSauvegarde(const QString& nomBase);
};
