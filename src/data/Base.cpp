/*
 * Opens the station's database on SQLite, PostgreSQL or SQL Server through ODBC, chosen by the
 * Moteur setting, and runs every server call under a watchdog deadline. Each Base registers a
 * uniquely named Qt connection. A Base lent by nouvelleConnexion shares the lender's link state
 * and reserve, and its destructor either gives the connection back to that reserve or closes it.
 * Once the shared link is marked cut, executer, the transaction calls and the inserts fail at once
 * without reaching the server, until a successful ouvrirConnexion restores the link. Statements
 * with values go through the per-connection CacheRequetes; those without values run as plain text.
 */
#include "data/Base.h"

#include "core/Diagnostic.h"
#include "core/FnVeradav.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/ChienDeGarde.h"
#include "data/DelaiProlonge.h"
#include "data/ResultatRefuse.h"
#include "data/SchemaBase.h"
#include "data/postgresql/DialectePostgres.h"
#include "data/sqlite/DialecteSqlite.h"
#include "data/sqlserver/DialecteSqlServer.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>

namespace {

// Qt keys connections by name, so each Base needs a distinct one. The counter is incremented
// before use, so the first name ends in 1, and names never repeat within the process.
QString nouveauNomConnexion()
{
    static QAtomicInteger<quint64> compteur;
    return QStringLiteral("vovizude-base-%1").arg(++compteur);
}

// Lets SQLite wait up to 10 000 ms on a locked file before a statement fails.
const QString OptionsSqlite = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");

// The server-side bounds, besides the station's own deadline: the log-in
// time-out, keepalives on an idle link, and unacknowledged data given up
// after the call's deadline.
QString optionsPostgres(const Base::Delais& delais)
{
    // connect_timeout is in seconds and tcp_user_timeout in milliseconds; the defaults give 5 and
    // 10000. An idle link that stops answering is dropped after about 30 + 3 × 10 = 60 s of
    // keepalives.
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
                          "tcp_user_timeout=%2")
        .arg(delais.connexionS)
        .arg(delais.requeteMs);
}

// The ODBC driver enforces both in the client: the log-in and every
// request on the connection.
QString optionsOdbc(const Base::Delais& delais)
{
    // The request deadline is rounded up to whole seconds, at least 1: 10000 ms gives 10, 1500 ms
    // gives 2, and 0 gives 1.
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
        .arg(delais.connexionS)
        .arg(std::max<qint64>(1, (delais.requeteMs + 999) / 1000));
}

// A whole number of seconds of [Base de donnée], within bounds.
int lireSecondes(const Station& station, const QString& cle, int defaut)
{
    // A missing or empty key silently yields the default. A non-number or a value outside 1..3600
    // is logged and also yields the default, so "0" or "abc" is logged and replaced.
    const QString texte = FnVeradav::LireIniString(FnVeradav::CheminExistant(station.cheminIni()),
        QStringLiteral("Base de donn\u00e9e"), cle, QString(), &station.journal())
                              .trimmed();
    bool nombre = false;
    const int valeur = texte.toInt(&nombre);
    if (texte.isEmpty())
        return defaut;
    if (!nombre || valeur < 1 || valeur > 3600) {
        station.journal().EcrireErreur(QStringLiteral("Base"), cle + QStringLiteral(" invalide : ") + texte);
        return defaut;
    }
    return valeur;
}

// A fresh database is built under a temporary name and renamed once complete,
// so that a failure never leaves a half-made file that would pass for a database.
bool creerFichierSqlite(const QString& chemin, QString& erreur)
{
    // A provisional file left by an earlier failed attempt is removed first. The inner block ends
    // the Base's life before the file is renamed or removed.
    const QString provisoire = chemin + QStringLiteral(".creation");
    QFile::remove(provisoire);
    bool ok = false;
    {
        Base neuve(std::make_shared<DialecteSqlite>(), provisoire, OptionsSqlite);
        ok = neuve.ouvrirConnexion() && SchemaBase::creer(neuve, erreur);
        // When the open itself failed, its error replaces whatever erreur holds.
        if (!neuve.estOuverte())
            erreur = neuve.erreurOuverture().text();
    }
    // QFile::rename does not overwrite, so if chemin appeared meanwhile the rename fails and the
    // provisional file is removed.
    ok = ok && QFile::rename(provisoire, chemin);
    if (!ok) {
        if (erreur.isEmpty())
            erreur = QStringLiteral("impossible de créer ") + chemin;
        QFile::remove(provisoire);
    }
    return ok;
}

// A server database without any table is a new one: it gets the schema.
bool completerBaseVide(Base& base, QString& erreur)
{
    // One row is enough to know the database is not empty. finish() releases that result before
    // the schema statements run on the same connection.
    QSqlQuery tables = base.executer(base.dialecte().listeObjets(TypeObjet::Table));
    if (!tables.isActive()) {
        erreur = tables.lastError().text();
        return false;
    }
    const bool vide = !tables.next();
    tables.finish();
    if (!vide)
        return true;
    qCInfo(diagData) << "empty database: creating the schema";
    const DelaiProlonge schema(base);
    return SchemaBase::creer(base, erreur);
}

ServeurBase serveurPostgres(const Station& station)
{
    // A port of 0, below 0, above 65535 or not a number falls back to PortParDefaut. It is logged
    // unless the key is empty, so "70000" is logged and replaced.
    const Parametres& p = station.parametres;
    const LecteurParametres::CompteBase compte = LecteurParametres::compteBase(p);
    // Read as text: a port goes beyond the settings' 16-bit integers.
    const QString texte = FnVeradav::LireIniString(FnVeradav::CheminExistant(station.cheminIni()),
        QStringLiteral("Base de donn\u00e9e"), QStringLiteral("Port"), QString(), &station.journal())
                              .trimmed();
    bool nombre = false;
    int port = texte.toInt(&nombre);
    if (!nombre || port <= 0 || port > 65535) {
        if (!texte.isEmpty())
            station.journal().EcrireErreur(QStringLiteral("Base"), QStringLiteral("Port invalide : ") + texte);
        port = DialectePostgres::PortParDefaut;
    }
    return { p.Serveur.trimmed(), port, p.Nom, compte.utilisateur, compte.motDePasse };
}

} // namespace

Base::Delais Base::delais(const Station& station)
{
    // DelaiRequete is read in seconds, with a default of 10000 / 1000 = 10, and returned in
    // milliseconds: "30" gives 30000.
    const Delais defaut;
    return { lireSecondes(station, QStringLiteral("DelaiConnexion"), defaut.connexionS),
        lireSecondes(station, QStringLiteral("DelaiRequete"), int(defaut.requeteMs / 1000)) * qint64(1000) };
}

QString Base::fichierSqlite(const Station& station)
{
    return station.chemin(station.parametres.Nom + QStringLiteral(".db"));
}

std::unique_ptr<Base> Base::ouvrir(const Station& station, const QString& contexte)
{
    // The comparison is on the trimmed upper-case value, so " sqlite " selects SQLite. Any other
    // text, including an empty one, selects SQL Server through ODBC.
    const QString moteur = station.parametres.Moteur.trimmed().toUpper();
    if (moteur == QLatin1String("POSTGRESQL")) {
        QString erreur;
        auto base = ouvrirPostgres(serveurPostgres(station), erreur, delais(station));
        // For PostgreSQL, erreur also covers a failed schema completion, not only a failed open.
        if (!erreur.isEmpty())
            station.journal().EnregistrerErreur(contexte, numeroErreur(base->erreurOuverture()), erreur);
        return base;
    }
    if (moteur != QLatin1String("SQLITE")) {
        auto base = std::make_unique<Base>(std::make_shared<DialecteSqlServer>(), station.ChaineConnexion,
            optionsOdbc(delais(station)));
        if (!base->ouvrirConnexion())
            station.journal().EnregistrerErreur(contexte, numeroErreur(base->erreurOuverture()), base->erreurOuverture().text());
        return base;
    }
    QString erreur;
    auto base = ouvrirSqlite(fichierSqlite(station), erreur);
    if (!base->estOuverte())
        station.journal().EnregistrerErreur(contexte, numeroErreur(base->erreurOuverture()), erreur);
    return base;
}

std::unique_ptr<Base> Base::ouvrirSqlite(const QString& chemin, QString& erreur)
{
    auto base = std::make_unique<Base>(std::make_shared<DialecteSqlite>(), chemin, OptionsSqlite);
    // If the file is missing and cannot be created, the unopened Base comes back with the
    // creation's error in erreur; the result is never null.
    if (!QFileInfo::exists(chemin) && !creerFichierSqlite(chemin, erreur))
        return base;
    if (!base->ouvrirConnexion())
        erreur = base->erreurOuverture().text();
    return base;
}

std::unique_ptr<Base> Base::ouvrirPostgres(const ServeurBase& serveur, QString& erreur, const Delais& delais)
{
    auto base = std::make_unique<Base>(std::make_shared<DialectePostgres>(), serveur.base, optionsPostgres(delais));
    // The server and the deadline are set before the open. The deadline is only stored here, since
    // the Base is still closed, and ouvrirConnexion then sends its settings.
    base->setServeur(serveur);
    base->setDelaiRequeteMs(delais.requeteMs);
    if (!base->ouvrirConnexion()) {
        erreur = base->erreurOuverture().text();
        return base;
    }
    // A failed schema completion closes the connection, so the caller sees estOuverte() false.
    if (!completerBaseVide(*base, erreur))
        base->fermer();
    return base;
}

Base::Base(std::shared_ptr<const Dialecte> dialecte, const QString& nomBase, const QString& options, const QString& pilote)
    : m_dialecte(std::move(dialecte))
    , m_nomConnexion(nouveauNomConnexion())
    , m_requetes(std::make_unique<CacheRequetes>(m_nomConnexion))
    , m_reserve(std::make_shared<ReserveConnexions>())
    , m_lien(std::make_shared<LienServeur>())
{
    // The pilote argument overrides the dialect's driver; nouvelleConnexion uses it to copy the
    // lender's driver. A Base built this way gets a reserve and link of its own.
    QSqlDatabase db = QSqlDatabase::addDatabase(pilote.isEmpty() ? m_dialecte->pilote() : pilote, m_nomConnexion);
    db.setDatabaseName(nomBase);
    db.setConnectOptions(options);
}

// This constructor reuses a waiting connection's name and its prepared statements. m_lien stays
// empty here; nouvelleConnexion assigns the lender's link before any call.
Base::Base(std::shared_ptr<const Dialecte> dialecte, ReserveConnexions::Connexion connexion,
    std::shared_ptr<ReserveConnexions> reserve)
    : m_dialecte(std::move(dialecte))
    , m_nomConnexion(connexion.nom)
    , m_requetes(std::move(connexion.requetes))
    , m_reserve(std::move(reserve))
    , m_pretee(true)
{
}

Base::~Base()
{
    // A reusable lent connection returns to the reserve with its cache. Otherwise a lending Base
    // also closes its reserve, and this connection is closed.
    const bool resservir = m_pretee && peutResservir();
    ReserveConnexions::Connexion connexion { m_nomConnexion, std::move(m_requetes) };
    if (resservir) {
        m_reserve->rendre(std::move(connexion));
        return;
    }
    // The connections this one lent close with it.
    if (!m_pretee)
        m_reserve->fermer();
    ReserveConnexions::fermer(connexion);
}

bool Base::peutResservir()
{
    if (m_etatIncertain || !estOuverte())
        return false;
    // A connection still in a transaction is kept only if its rollback succeeds.
    return !m_enTransaction || annulerTransaction();
}

template<typename Appel>
auto Base::sousDelai(Appel appel) const
{
    // The watchdog watches the dialect's socket for m_delaiRequeteMs while appel runs. If it cut
    // the call, the shared link is marked cut, so this Base and the connections sharing its link
    // refuse their next calls. The result of appel is returned unchanged.
    const ChienDeGarde::Surveillance garde(m_dialecte->prise(connexion()), m_delaiRequeteMs, m_lien.get());
    auto resultat = appel();
    if (garde.coupee())
        m_lien->couper();
    return resultat;
}

bool Base::repond() const
{
    if (m_lien->estCoupe())
        return false;
    QSqlQuery sonde(connexion());
    // The SELECT 1 probe runs under the same deadline; when the link is already cut it returns
    // false without a query.
    return sousDelai([&] { return sonde.exec(QStringLiteral("SELECT 1")); });
}

QSqlError Base::erreurLienCoupe()
{
    return QSqlError(QStringLiteral("serveur de base sans réponse"), QStringLiteral("lien coupé"), QSqlError::ConnectionError);
}

QSqlQuery Base::refusee() const
{
    // The query is built on the connection's driver with the cut-link error, without contacting
    // the server.
    return QSqlQuery(new ResultatRefuse(connexion().driver(), erreurLienCoupe()));
}

void Base::setServeur(const ServeurBase& serveur)
{
    QSqlDatabase db = connexion();
    db.setHostName(serveur.hote);
    // A port of zero or less leaves the driver's default port.
    if (serveur.port > 0)
        db.setPort(serveur.port);
    db.setUserName(serveur.utilisateur);
    db.setPassword(serveur.motDePasse);
}

// Where a connection goes, for the diagnostics: never its password.
QString Base::description() const
{
    const QSqlDatabase db = connexion();
    if (db.driverName() == QLatin1String("QODBC"))
        return QStringLiteral("QODBC");
    QString texte = db.driverName() + QLatin1Char(' ') + db.databaseName();
    if (!db.hostName().isEmpty())
        texte += QStringLiteral(" on %1:%2 as %3").arg(db.hostName()).arg(db.port()).arg(db.userName());
    return texte;
}

void Base::setDelaiRequeteMs(qint64 delaiMs)
{
    m_delaiRequeteMs = delaiMs;
    // The deadline is always stored, but it is sent to the server only on an open connection with
    // a live link. Failures of these settings are ignored here.
    if (!estOuverte() || m_lien->estCoupe())
        return;
    for (const QString& reglage : m_dialecte->reglagesDelai(delaiMs)) {
        QSqlQuery requete(connexion());
        sousDelai([&] { return requete.exec(reglage); });
    }
}

bool Base::ouvrirConnexion()
{
    // A reopened session has none of the old prepared statements and no transaction, so the cache
    // and both flags are reset first.
    m_requetes->vider();
    m_enTransaction = false;
    m_etatIncertain = false;
    QSqlDatabase db = connexion();
    qCDebug(diagData) << "opening" << description();
    if (!db.open()) {
        m_erreurOuverture = db.lastError();
        qCInfo(diagData).noquote() << "cannot open" << description() << ":" << m_erreurOuverture.text();
        return false;
    }
    const QStringList reglages = m_dialecte->reglagesConnexion() + m_dialecte->reglagesDelai(m_delaiRequeteMs);
    for (const QString& reglage : reglages) {
        QSqlQuery requete(db);
        // The deadline settings are applied on every open, so a reconnect keeps them. The first
        // failing setting closes the connection, and its error becomes the open error.
        if (!sousDelai([&] { return requete.exec(reglage); })) {
            m_erreurOuverture = requete.lastError();
            db.close();
            return false;
        }
    }
    m_erreurOuverture = {};
    // The server answered a log-in: calls to it go through again.
    m_lien->retablir();
    qCInfo(diagData).noquote() << "opened" << description();
    return true;
}

bool Base::estOuverte() const
{
    return connexion().isOpen();
}

bool Base::estErreurReseau(const QSqlError& erreur) const
{
    return erreur.type() == QSqlError::ConnectionError || !estOuverte() || m_lien->estCoupe()
        || m_dialecte->estErreurReseau(erreur);
}

void Base::fermer()
{
    // Statements prepared on the session are gone with it.
    m_requetes->vider();
    QSqlDatabase db = connexion();
    if (db.isOpen())
        db.close();
}

bool Base::reconnecter()
{
    fermer();
    return ouvrirConnexion();
}

std::unique_ptr<Base> Base::nouvelleConnexion() const
{
    const QSqlDatabase db = connexion();
    // An empty name means the reserve has nothing waiting. If a probe timed out, sousDelai has cut
    // the link, and the loop stops.
    while (!m_lien->estCoupe()) {
        auto attente = m_reserve->prendre();
        if (attente.nom.isEmpty())
            break;
        std::unique_ptr<Base> autre(new Base(m_dialecte, std::move(attente), m_reserve));
        autre->m_lien = m_lien;
        autre->m_delaiRequeteMs = m_delaiRequeteMs;
        if (autre->repond())
            return autre;
        // Dropped by the server while it waited: closed, not kept.
        autre->m_etatIncertain = true;
    }
    if (m_lien->estCoupe()) {
        // No log-in to wait for while the server is known to be silent.
        auto refusee = std::make_unique<Base>(m_dialecte, db.databaseName(), db.connectOptions(), db.driverName());
        refusee->m_lien = m_lien;
        refusee->m_erreurOuverture = erreurLienCoupe();
        return refusee;
    }
    // A fresh connection copies the driver, database, options, server and account. It shares the
    // reserve and link and is marked lent so it goes back to the reserve. A failed open stays in
    // its erreurOuverture for the caller.
    auto autre = std::make_unique<Base>(m_dialecte, db.databaseName(), db.connectOptions(), db.driverName());
    autre->setServeur({ db.hostName(), db.port(), db.databaseName(), db.userName(), db.password() });
    autre->m_reserve = m_reserve;
    autre->m_lien = m_lien;
    autre->m_delaiRequeteMs = m_delaiRequeteMs;
    autre->m_pretee = true;
    autre->ouvrirConnexion();
    return autre;
}

QSqlDatabase Base::connexion() const
{
    // With open set to false, fetching the handle never opens the connection implicitly.
    return QSqlDatabase::database(m_nomConnexion, false);
}

QSqlQuery Base::executer(const QString& sql, const QVariantList& valeurs) const
{
    if (m_lien->estCoupe())
        return refusee();
    // Abandoned statements are freed only outside a transaction.
    if (!m_enTransaction)
        m_requetes->libererAbandonnees();
    if (!valeurs.isEmpty())
        return sousDelai([&] { return m_requetes->executer(sql, valeurs); });
    // Without values the text runs as it is: DDL and BACKUP are not all
    // accepted as prepared statements by the server's driver. Such a text
    // may open a transaction or change the session: the connection is then
    // not lent again.
    if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        m_etatIncertain = true;
    QSqlQuery requete(connexion());
    // The exec result is not checked here; the caller reads it from the returned query.
    sousDelai([&] { return requete.exec(sql); });
    return requete;
}

QSqlQuery Base::executer(const RequeteSql& requete) const
{
    return executer(requete.sql, requete.valeurs);
}

bool Base::commencerTransaction()
{
    if (m_lien->estCoupe())
        return false;
    QSqlDatabase db = connexion();
    const bool ok = sousDelai([&] { return m_dialecte->commencerTransaction(db); });
    // A failed begin never clears a transaction already under way.
    m_enTransaction = m_enTransaction || ok;
    return ok;
}

bool Base::validerTransaction()
{
    // A cut link counts as a failure without reaching the server, and the flag stays set until a
    // commit succeeds.
    const bool ok = !m_lien->estCoupe() && sousDelai([&] { return connexion().commit(); });
    m_enTransaction = m_enTransaction && !ok;
    return ok;
}

bool Base::annulerTransaction()
{
    const bool ok = !m_lien->estCoupe() && sousDelai([&] { return connexion().rollback(); });
    m_enTransaction = m_enTransaction && !ok;
    // Once out of the transaction, the statements abandoned during it can be released.
    if (!m_enTransaction)
        m_requetes->libererAbandonnees();
    return ok;
}

QVariant Base::insererAvecIdentifiant(const QString& table, const QStringList& colonnes, const QVariantList& valeurs,
    const QString& identite, QSqlError& erreur) const
{
    if (m_lien->estCoupe()) {
        erreur = erreurLienCoupe();
        return {};
    }
    QSqlDatabase db = connexion();
    return sousDelai([&] { return m_dialecte->insererAvecIdentifiant(db, table, colonnes, valeurs, identite, erreur); });
}

QSqlQuery Base::SelectionProduit(int codeArticle, int numMachine) const
{
    return executer(m_dialecte->SelectionProduit(codeArticle, numMachine));
}

QSqlQuery Base::BadgeIndentifie(const QString& badge) const
{
    return executer(m_dialecte->BadgeIndentifie(badge));
}

QSqlQuery Base::SelectionQuotaConso(const QDateTime& debut, const QDateTime& fin, const QString& nom,
    const QString& prenom, int refArticle) const
{
    return executer(m_dialecte->SelectionQuotaConso(debut, fin, nom, prenom, refArticle));
}

QSqlQuery Base::SelectionQuotaConsoParFamille(const QDateTime& debut, const QDateTime& fin, const QString& nom,
    const QString& prenom, int noFamille) const
{
    return executer(m_dialecte->SelectionQuotaConsoParFamille(debut, fin, nom, prenom, noFamille));
}

QSqlQuery Base::SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin, const QString& badge,
    qint64 cle, bool parFamille) const
{
    return executer(m_dialecte->SelectionQuotaConsoParBadge(debut, fin, badge, cle, parFamille));
}

QSqlQuery Base::EtatCA(const QDate& debut, const QDate& fin)
{
    const QList<RequeteSql> requetes = m_dialecte->EtatCA(debut, fin);
    const DelaiProlonge rapport(*this);
    // A single statement runs on its own. Several run in one transaction, so any failure rolls
    // back the rest and the report is left unchanged.
    if (requetes.size() == 1)
        return executer(requetes.first());
    // When the transaction cannot begin, commit or roll back, a fresh unexecuted query on the
    // connection is returned.
    if (!commencerTransaction())
        return QSqlQuery(connexion());
    QSqlQuery derniere(connexion());
    for (const RequeteSql& requete : requetes) {
        derniere = executer(requete);
        if (!derniere.isActive()) {
            annulerTransaction();
            return derniere;
        }
    }
    if (!validerTransaction()) {
        annulerTransaction();
        return QSqlQuery(connexion());
    }
    return derniere;
}

QSqlQuery Base::SelectionQuotaArticleStock(int profil) const
{
    return executer(m_dialecte->SelectionQuotaArticleStock(profil));
}

qint64 Base::numeroErreur(const QSqlError& erreur)
{
    bool numerique = false;
    const qint64 numero = erreur.nativeErrorCode().toLongLong(&numerique);
    // The native code is used when it is numeric. Otherwise the value of the error type is used: a
    // ConnectionError with a code such as "42P01" gives 1.
    return numerique ? numero : static_cast<qint64>(erreur.type());
}
