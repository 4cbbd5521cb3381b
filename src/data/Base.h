#pragma once

#include "data/CacheRequetes.h"
#include "data/Dialecte.h"
#include "data/LienServeur.h"
#include "data/ReserveConnexions.h"
#include "data/ServeurBase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>

class Station;

// An open connection to the station's database plus its dialect. Each Base
// has a QSqlDatabase connection of its own, so several may coexist (the
// parts that keep a connection of their own open another Base).
//
// Queries come back as they ran: check `isActive()` / `lastError()` and log
// with your own context; nothing is logged here except by `ouvrir`.
//
// Statements with values are prepared once per connection and kept
// (CacheRequetes); the cache goes when the connection closes or reopens.
// One thread uses a Base and the connections it lends.
//
// Every call to a database server is bounded by the station itself: while
// it runs, the watchdog (ChienDeGarde) shuts the connection's socket down
// once the call passes its deadline, and the call fails as a lost link.
// The link is then known to be cut (LienServeur): the calls of this
// connection and of the connections it lends fail at once until one of
// them opens again.
class Base
{
public:
    // Time-outs of [Base de donnée]: DelaiConnexion (seconds, the log-in),
    // DelaiRequete (seconds, each call to the server).
    static constexpr int DelaiConnexionParDefautS = 5;
    static constexpr qint64 DelaiRequeteParDefautMs = 10000;
    struct Delais
    {
        int connexionS = DelaiConnexionParDefautS;
        qint64 requeteMs = DelaiRequeteParDefautMs;
    };
    static Delais delais(const Station& station);

    // The file name of the embedded database of a station: Nom + ".db".
    static QString fichierSqlite(const Station& station);

    // Opens the station's database from its settings. `Moteur` = "SQLITE":
    // the file Nom + ".db" in the station folder, created with the full
    // schema when missing; "POSTGRESQL": see ouvrirPostgres; anything else:
    // SQL Server through ODBC with ChaineConnexion. Never null; a failure is logged with `contexte` and
    // leaves the Base closed (see estOuverte / reconnecter).
    static std::unique_ptr<Base> ouvrir(const Station& station, const QString& contexte = QStringLiteral("Base"));

    // The embedded database in `chemin`, created with the full schema when
    // missing (under a temporary name, renamed once complete). Check
    // estOuverte(); `erreur` tells why it is not.
    static std::unique_ptr<Base> ouvrirSqlite(const QString& chemin, QString& erreur);

    // The station's PostgreSQL database (`Moteur` = "POSTGRESQL"): Nom on the
    // server Serveur, port Port of [Base de donnée] (5432 by default), with
    // the account of Utilisateur and P. An empty database gets the full schema.
    static std::unique_ptr<Base> ouvrirPostgres(const ServeurBase& serveur, QString& erreur, const Delais& delais);
    static std::unique_ptr<Base> ouvrirPostgres(const ServeurBase& serveur, QString& erreur)
    {
        return ouvrirPostgres(serveur, erreur, Delais {});
    }

    // A connection to `nomBase` (a file for SQLite, a connection string for
    // ODBC) through the dialect's driver or the `pilote` given; not opened yet.
    Base(std::shared_ptr<const Dialecte> dialecte, const QString& nomBase, const QString& options = {},
        const QString& pilote = {});
    ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // The server and account of a server connection.
    void setServeur(const ServeurBase& serveur);
    // The deadline of each call to the server, also given to the server
    // when the connection is open, and to the connections lent from now on.
    void setDelaiRequeteMs(qint64 delaiMs);
    qint64 delaiRequeteMs() const { return m_delaiRequeteMs; }
    // The state of the link, shared with the connections this one lends.
    std::shared_ptr<LienServeur> lien() const { return m_lien; }
    // Opens the connection and applies the dialect's settings.
    bool ouvrirConnexion();
    bool estOuverte() const;
    // Closes the connection, its prepared statements first (some drivers
    // refuse to disconnect while statements are held).
    void fermer();
    // Closes and opens again, e.g. after a lost link.
    bool reconnecter();
    // Another connection to the same database with the same dialect, opened.
    // When the returned Base is destroyed its connection waits, open, for the
    // next call (ReserveConnexions), unless it is closed, still in a
    // transaction it cannot roll back, or ran a statement without values
    // other than a SELECT (a BEGIN, DDL...: its state is unknown); a waiting
    // connection is lent again only after it answered a SELECT 1.
    std::unique_ptr<Base> nouvelleConnexion() const;

    QSqlDatabase connexion() const;
    const Dialecte& dialecte() const { return *m_dialecte; }
    std::shared_ptr<const Dialecte> partageDialecte() const { return m_dialecte; }
    QString nomConnexion() const { return m_nomConnexion; }
    // Driver, database, server and account of the connection, without its
    // password (an ODBC connection string carries one: only the driver then).
    QString description() const;
    // The error of the last failed open.
    QSqlError erreurOuverture() const { return m_erreurOuverture; }
    // Whether `erreur`, met on this connection, means the link to the
    // database is lost: a connection error, a connection the driver closed
    // (what runs on it afterwards fails without saying why), or what the
    // engine reports for a lost session.
    bool estErreurReseau(const QSqlError& erreur) const;

    // Prepares `sql` (or takes it from the connection's statements prepared
    // before), binds `valeurs` to its `?` markers in order and runs it.
    // Without values the text runs as it is, unprepared.
    QSqlQuery executer(const QString& sql, const QVariantList& valeurs = {}) const;
    QSqlQuery executer(const RequeteSql& requete) const;

    bool commencerTransaction();
    bool validerTransaction();
    bool annulerTransaction();

    // Inserts one row into `table` and reads back the identity it generated in
    // column `identite`, in the same statement. Invalid on failure, with
    // `erreur` set to the statement's error.
    QVariant insererAvecIdentifiant(const QString& table, const QStringList& colonnes, const QVariantList& valeurs,
        const QString& identite, QSqlError& erreur) const;

    // A date-time as this engine wants it bound.
    QVariant date(const QDateTime& instant) const { return m_dialecte->valeurDate(instant); }

    // The stored procedures, with the same result columns on every engine.
    QSqlQuery SelectionProduit(int codeArticle, int numMachine) const;
    QSqlQuery BadgeIndentifie(const QString& badge) const;
    QSqlQuery SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int refArticle) const;
    QSqlQuery SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin, const QString& nom,
        const QString& prenom, int noFamille) const;
    QSqlQuery SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin, const QString& badge,
        qint64 cle, bool parFamille) const;
    // Empties and refills CA; an inactive query on failure (nothing changed),
    // carrying the error of the failing statement when one failed.
    QSqlQuery EtatCA(const QDate& debut, const QDate& fin);
    QSqlQuery SelectionQuotaArticleStock(int profil) const;

    // The number of an error as the error log writes it ("N°: " + number).
    static qint64 numeroErreur(const QSqlError& erreur);

    // Statements kept prepared on this connection.
    int requetesPreparees() const { return m_requetes->taille(); }

private:
    // A connection taken from the reserve of another Base.
    Base(std::shared_ptr<const Dialecte> dialecte, ReserveConnexions::Connexion connexion,
        std::shared_ptr<ReserveConnexions> reserve);
    bool repond() const;
    // Whether the connection may wait in the reserve for another user.
    bool peutResservir();
    // Runs a call to the server under the watchdog's deadline.
    template<typename Appel>
    auto sousDelai(Appel appel) const;
    // The error of a call refused because the link is cut.
    static QSqlError erreurLienCoupe();
    QSqlQuery refusee() const;

    std::shared_ptr<const Dialecte> m_dialecte;
    QString m_nomConnexion;
    std::unique_ptr<CacheRequetes> m_requetes;
    std::shared_ptr<ReserveConnexions> m_reserve;
    // Lent by m_reserve, and given back to it.
    bool m_pretee = false;
    bool m_enTransaction = false;
    mutable bool m_etatIncertain = false;
    QSqlError m_erreurOuverture;
    std::shared_ptr<LienServeur> m_lien;
    qint64 m_delaiRequeteMs = DelaiRequeteParDefautMs;
};
