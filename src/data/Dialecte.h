#pragma once

#include "data/RequeteSql.h"
#include "data/TypeObjet.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include <atomic>
#include <optional>

class Horloge;

// What differs between database engines. Callers write portable SQL with
// bound parameters; everything engine-specific (procedure calls, date
// parameters, identity read-back, introspection, DDL, backup) lives here.
// A dialect is stateless: one instance may serve several connections.
class Dialecte
{
public:
    virtual ~Dialecte() = default;

    // "SQLITE", "SQLSERVER", ...
    virtual QString nom() const = 0;
    // The Qt SQL driver name.
    virtual QString pilote() const = 0;
    // Statements run once right after a connection opens.
    virtual QStringList reglagesConnexion() const { return {}; }
    // Statements that make the server itself give up a statement after
    // `delaiMs` (besides the station's own deadline).
    virtual QStringList reglagesDelai(qint64 delaiMs) const
    {
        Q_UNUSED(delaiMs);
        return {};
    }
    // The socket of an open connection, which the watchdog shuts down when a
    // call passes its deadline (ChienDeGarde); -1 when the engine's calls
    // cannot be cut that way (they rely on the client library's own time-outs).
    virtual int prise(const QSqlDatabase& db) const
    {
        Q_UNUSED(db);
        return -1;
    }

    // A server to probe, as the station's connection reaches it.
    struct Serveur
    {
        QString hote;
        int port = -1;
        QString nomBase, utilisateur, motDePasse;
        // The connection's options, "key=value;key=value".
        QString options;
    };
    // Whether `serveur` answers SELECT 1 within `delaiMs`, log-in included,
    // on a connection made and closed here; gives up at once when `arret`
    // is set. Empty when the engine has no probe of its own: the watch then
    // probes through a Qt connection, whose log-in only the client library
    // bounds.
    virtual std::optional<bool> sonderServeur(const Serveur& serveur, qint64 delaiMs, const std::atomic_bool& arret) const
    {
        Q_UNUSED(serveur);
        Q_UNUSED(delaiMs);
        Q_UNUSED(arret);
        return std::nullopt;
    }

    // An error that means the link to the server is lost (the server is
    // gone, restarting or unreachable) rather than a fault of the statement:
    // the station then checks its network and reopens the connection.
    virtual bool estErreurReseau(const QSqlError& erreur) const = 0;

    // A date-time as bound into this engine's statements.
    virtual QVariant valeurDate(const QDateTime& instant) const = 0;

    // The stored procedures the cycle calls, with the same result columns on
    // every engine.
    virtual RequeteSql SelectionProduit(int codeArticle, int numMachine) const = 0;
    virtual RequeteSql BadgeIndentifie(const QString& badge) const = 0;
    // Sale lines of one article taken by one person from debut inclusive to fin exclusive.
    virtual RequeteSql SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int refArticle) const = 0;
    virtual RequeteSql SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin,
        const QString& nom, const QString& prenom, int noFamille) const = 0;
    // The same counts on an old database, whose sales carry the badge number
    // and no names: by article reference, or by family when `parFamille`.
    virtual RequeteSql SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin,
        const QString& badge, qint64 cle, bool parFamille) const = 0;
    // Refills the report table CA with the lines strictly inside ]debut 00:00:00, fin 23:59:59[.
    virtual QList<RequeteSql> EtatCA(const QDate& debut, const QDate& fin) const = 0;
    virtual RequeteSql SelectionQuotaArticleStock(int profil) const = 0;
    // The touch-screen list: one row per loaded slot of an article set up
    // in one of `machines`, ordered by article code; with `profil` not 0
    // only the articles of that quota profile. Columns: CodeArticle,
    // ReferenceArticle, Designation, Image, Taille, Famille, RefFournisseur,
    // NoMachine, Reference.
    virtual RequeteSql ListeProduitsTactile(const QList<int>& machines, int profil) const;
    // Every article with the number of slots, in all cabinets, holding it:
    // Reference, QteEnMachine, Designation, RefFournisseur.
    virtual RequeteSql articlesEnMachine() const
    {
        return { QStringLiteral("SELECT ArticleEnStock.Reference, COUNT(EmplacementsMachine1.Reference) AS QteEnMachine, "
                                "ArticleEnStock.Designation, ArticleEnStock.RefFournisseur "
                                "FROM ArticleEnStock LEFT OUTER JOIN EmplacementsMachine1 "
                                "ON ArticleEnStock.Reference = EmplacementsMachine1.Reference "
                                "GROUP BY ArticleEnStock.Reference, ArticleEnStock.Designation, ArticleEnStock.RefFournisseur"),
            {} };
    }

    // Inserts a row (`colonnes` and their `valeurs`, bound) and reads back
    // the identity this insert generated in `identite`, never one generated
    // by a trigger it fired. Invalid on failure, with `erreur` set.
    virtual QVariant insererAvecIdentifiant(QSqlDatabase& db, const QString& table, const QStringList& colonnes,
        const QVariantList& valeurs, const QString& identite, QSqlError& erreur) const = 0;

    // The nightly consumption exports: the columns of the file, in order,
    // then the sale number (alias CleVente) by which the lines written are
    // marked. Portable SQL; engines with schema-qualified names override.
    virtual QString requeteExportValdorian() const
    {
        return QStringLiteral(
            "SELECT Ventes.LaDate, DetailVente.RefFournisseur, DetailVente.Designation, DetailVente.Taille, "
            "DetailVente.Quantite, DetailVente.PrixAchatUnit, Utilisateurs.MatriculeSalarie, Ventes.Nom, Ventes.Prenom, "
            "DetailVente.NumVente AS CleVente "
            "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
            "INNER JOIN Utilisateurs ON Ventes.Utilisateur = Utilisateurs.NoBadge "
            "WHERE (DetailVente.TransfertOK <> 1) OR (DetailVente.TransfertOK IS NULL) "
            "ORDER BY DetailVente.NumVente");
    }
    virtual QString requeteExportMeridiane() const
    {
        return QStringLiteral(
            "SELECT Ventes.NumVente, Ventes.LaDate, Ventes.Utilisateur, DetailVente.Reference, DetailVente.RefFournisseur, "
            "DetailVente.Designation, DetailVente.Quantite, DetailVente.NoMachine, Machines.Location, "
            "DetailVente.NumVente AS CleVente "
            "FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
            "LEFT OUTER JOIN Machines ON DetailVente.NoMachine = Machines.NoMachine "
            "WHERE (DetailVente.TransfertOK IS NULL) "
            "ORDER BY DetailVente.NumVente");
    }

    // Transactions; SQLite takes its write lock at the start so that two
    // station processes never deadlock on a lock upgrade.
    virtual bool commencerTransaction(QSqlDatabase& db) const { return db.transaction(); }

    // Introspection: one name per row in the first column, spelt as the
    // engine stores a name the program wrote as `nom` (nomStocke).
    virtual QString nomStocke(const QString& nom) const { return nom; }
    virtual RequeteSql listeObjets(TypeObjet type) const = 0;
    virtual RequeteSql listeColonnes(const QString& table) const = 0;
    // False when the engine has no stored procedures: the procedures are the
    // dialect's own queries, always present, and verifying or dropping one succeeds.
    virtual bool proceduresStockees() const = 0;

    // DDL of the objects the program creates, by name ("AlarmeTambour", "GrUtilisateur", "EtatCA", ...),
    // and of the back office's tables ("CompteGestion", "AuditGestion").
    virtual QString texteTable(const QString& nom) const = 0;
    virtual QString corpsVue(const QString& nom) const = 0;
    virtual QString texteCreationVue(const QString& nom, const QString& corps) const = 0;
    virtual QString texteProcedure(const QString& nom) const = 0;
    virtual QString texteSuppression(TypeObjet type, const QString& nom) const = 0;
    // Adds a nullable column of the given type name ("nvarchar", "int", "smalldatetime") and length.
    virtual QString texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
        int longueur) const = 0;

    // The complete schema of a fresh database at the program's version, one
    // statement per entry, in order.
    virtual QStringList schemaBase() const = 0;

    // True when the server writes the backup file on its own host (the
    // `fichier` given is a path there), false when the station writes it.
    virtual bool sauvegardeSurServeur() const { return false; }
    // A full, consistent backup of the open database into `fichier`
    // (replaced). Long work waits through `horloge` with the station's
    // events served, and ends early, keeping the previous backup, once the
    // station stops. False with `erreur` set on failure.
    virtual bool sauvegarder(QSqlDatabase& db, const QString& nomBase, const QString& fichier, Horloge& horloge,
        QString& erreur) const = 0;
};
