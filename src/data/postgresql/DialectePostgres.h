#pragma once

#include "data/DialecteStandard.h"

// PostgreSQL through Qt's QPSQL driver. Names are left unquoted, so they
// fold to lower case on both sides and the portable SQL of the callers
// finds them; text columns are `citext`, which compares without case like
// the French_CI_AS columns of the server. Dates are `timestamp` bound as
// ISO text in local time. There are no stored procedures: each one is a
// query of this dialect with the same result columns.
class DialectePostgres : public DialecteStandard
{
public:
    static constexpr int PortParDefaut = 5432;

    // "yyyy-MM-dd HH:mm:ss.zzz", read by the server as a local timestamp.
    static QString texteDate(const QDateTime& instant);

    QString nom() const override { return QStringLiteral("POSTGRESQL"); }
    QString pilote() const override { return QStringLiteral("QPSQL"); }
    // SQLSTATE class 08 (connection exception), 57P01 to 57P03 (the server
    // shuts down, crashed, or cannot take connections yet), or a text of
    // the client library for a connection it lost or could not make (those
    // errors carry no SQLSTATE).
    bool estErreurReseau(const QSqlError& erreur) const override;
    QVariant valeurDate(const QDateTime& instant) const override;
    // statement_timeout: the server frees the locks of a statement the station gave up.
    QStringList reglagesDelai(qint64 delaiMs) const override;
    // The client library's socket (PQsocket).
    int prise(const QSqlDatabase& db) const override;
    // Through the client library's asynchronous calls (SondePostgres): Qt's
    // driver runs statements of its own inside the log-in, with no bound.
    std::optional<bool> sonderServeur(const Serveur& serveur, qint64 delaiMs, const std::atomic_bool& arret) const override;

    RequeteSql SelectionProduit(int codeArticle, int numMachine) const override;
    RequeteSql SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int refArticle) const override;
    RequeteSql SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int noFamille) const override;
    QList<RequeteSql> EtatCA(const QDate& debut, const QDate& fin) const override;

    // INSERT ... RETURNING: the row's own identity, whatever a trigger inserts.
    QVariant insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
        const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const override;

    // Unquoted names are stored in lower case.
    QString nomStocke(const QString& nom) const override { return nom.toLower(); }
    RequeteSql listeObjets(TypeObjet type) const override;
    RequeteSql listeColonnes(const QString& table) const override;

    QString texteTable(const QString& nom) const override;
    QStringList schemaBase() const override;

    // pg_dump of the database, custom format, into `fichier`: a child
    // process waited for through `horloge` (events served), for at most 30
    // minutes, stopped when the station stops. Written beside the file and
    // renamed, so a failed or stopped dump never replaces a good backup.
    bool sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
        QString& erreur) const override;
    // The pg_dump program: on the PATH, else in the newest server folder.
    static QString programmeSauvegarde();

protected:
    // Quoted in lower case, as the server stores an unquoted name.
    QString nomSql(const QString& nom) const override;
    QString typeColonne(const QString& type) const override;
    QString corpsVueMoteur(const QString& nom) const override;
};
