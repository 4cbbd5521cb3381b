/*
 * Drives the back-office HTTPS server end to end through ClientGestion, the way a browser would,
 * and checks the database behind it after each request. initTestCase creates a TLS certificate
 * once in a temporary folder. When VOVIZUDE_MOTEUR_ESSAI is POSTGRESQL, it also starts one
 * PostgreSQL server for the whole run. Before each test, init builds a fresh database, a virtual
 * clock, four accounts of different roles, a ContexteGestion, and a ServeurGestion that listens on
 * a free local port with every page added. Tests move the shared HorlogeVirtuelle forward instead
 * of sleeping to age sessions and throttling windows, and they count rows with compter to prove
 * that refused requests wrote nothing. cleanup destroys the server, then the context, then the
 * base, so nothing outlives what it refers to.
 */
#include "ClientGestion.h"
#include "integration/PairsErp.h"
#include "support/ServeurPostgres.h"

#include "core/HorlogeVirtuelle.h"
#include "data/Base.h"
#include "data/PresenceStation.h"
#include "gestion/CertificatServeur.h"
#include "gestion/ContexteGestion.h"
#include "gestion/ImageArticle.h"
#include "gestion/PageAccueil.h"
#include "gestion/PageArmoires.h"
#include "gestion/PageArticles.h"
#include "gestion/PageFamillesTailles.h"
#include "gestion/PageImportSalaries.h"
#include "gestion/PageComptes.h"
#include "gestion/PageConsommation.h"
#include "gestion/PageMouvements.h"
#include "gestion/PageProfils.h"
#include "gestion/PageSalaries.h"
#include "gestion/ServeurGestion.h"
#include "gestion/TablesGestion.h"
#include "gestion/MotDePasse.h"

#include "core/JournalErreurs.h"
#include "maintenance/MouvementsMaintenance.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Password of the administrator account created in init. Tests that log in as that account pass
// it, and motDePasseHacheEnArgon2id checks that the stored hash never contains it.
const QString MotDePasseAdmin = QStringLiteral("correct horse battery");
// Shared password of the three non-administrator accounts (lecteur, rh, magasin), so
// roleSansDroitRefuse and imageArticle can log in as any of them with the same string.
const QString MotDePasseAutres = QStringLiteral("mot de passe long");

} // namespace

// The back office's server driven over HTTPS as a browser would: log-in,
// session cookie, CSRF, roles, throttling, escaping, audit.
class TstServeurGestion : public QObject
{
    Q_OBJECT

private:
    // Temporary folder for the whole run, holding the certificate and key, the SQLite files, the
    // error log written by vueDEnsemble and the ini file written by importClasseur. Tests that
    // leave a file there that another page reads remove it themselves.
    QTemporaryDir m_dossier;
    // Created in initTestCase. Each client gets its local certificate, and ecouter gets its whole
    // configuration.
    CertificatServeur m_certificat;
    // Recreated in init at 09:00. ContexteGestion reads it for sessions, throttling and pages, so
    // tests age anything by calling reglerHeure rather than waiting.
    std::unique_ptr<HorlogeVirtuelle> m_horloge;
    // Set when the suite runs on PostgreSQL (VOVIZUDE_MOTEUR_ESSAI=POSTGRESQL):
    // each test then has a new database on that server.
    std::unique_ptr<ServeurPostgres> m_postgres;
    // Database of the current test, replaced in init. ContexteGestion keeps a reference to it, so
    // it must outlive the context and the server.
    std::unique_ptr<Base> m_base;
    // Accounts, sessions and state shared by the pages, built on m_base and m_horloge.
    std::unique_ptr<ContexteGestion> m_contexte;
    // Server holding every page, rebuilt for each test so sessions and throttling counters never
    // carry over between tests.
    std::unique_ptr<ServeurGestion> m_serveur;
    // Port actually bound. init asks for port 0 so the system picks a free one, and a 0 result
    // means listening failed.
    quint16 m_port = 0;
    // Number of databases made so far, used to name each new one (EPI-1.db, gestion1, and so on).
    // importClasseur reuses it to point the child process at the current test's database.
    int m_bases = 0;

    // A fresh client with no cookie that trusts the server's certificate. Each call stands for a
    // separate browser with its own session.
    std::unique_ptr<ClientGestion> client() { return std::make_unique<ClientGestion>(m_port, m_certificat.configuration().localCertificate()); }
    // Runs a query with bound values and returns the first column of the first row as an int. It
    // returns -1 when the query failed or found no row, so a failure never passes for an expected
    // count of 0.
    int compter(const QString& sql, const QVariantList& valeurs = {})
    {
        QSqlQuery q = m_base->executer(sql, valeurs);
        return q.isActive() && q.next() ? q.value(0).toInt() : -1;
    }
    // Creates an employee the way the form does. It first loads the fiche so the client holds that
    // page's CSRF token, then posts no=0 (a new record), the given name and badge, and cabinet 1
    // as allowed machine. The POST's answer is returned, and 303 means saved.
    ClientGestion::Reponse creerSalarie(ClientGestion& c, const QString& nom, const QString& badge)
    {
        // Loaded only for the CSRF token it gives the client; the page itself is not checked.
        c.get(QStringLiteral("/salaries/fiche"));
        return c.post(QStringLiteral("/salaries/enregistrer"),
            { { QStringLiteral("no"), QStringLiteral("0") }, { QStringLiteral("nom"), nom },
                { QStringLiteral("prenom"), QStringLiteral("Jean") }, { QStringLiteral("badge"), badge },
                { QStringLiteral("machines"), QStringLiteral("1") } });
    }

    // A new database with the station's schema, on the engine of the run.
    std::unique_ptr<Base> nouvelleBase(QString& erreur)
    {
        // Incremented first, so names start at 1 and never repeat within a run. This matters on
        // PostgreSQL, where every test's database stays on the same server.
        ++m_bases;
        // SQLite: one database file per test in the temporary folder.
        if (!m_postgres)
            return Base::ouvrirSqlite(m_dossier.filePath(QStringLiteral("EPI-%1.db").arg(m_bases)), erreur);
        // PostgreSQL: a new database on the shared server, reached over the loopback address with
        // the test server's user.
        const QString nom = QStringLiteral("gestion%1").arg(m_bases);
        // On failure erreur holds the reason, and init's check reports it with the null pointer.
        if (!m_postgres->creerBase(nom, erreur))
            return nullptr;
        return Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_postgres->port(), nom,
                                        QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
            erreur);
    }

private slots:
    void initTestCase()
    {
        // The password hashing has to be set up once before any account is created in init.
        QVERIFY(MotDePasse::initialiser());
        QVERIFY(m_dossier.isValid());
        const QString dossier = m_dossier.path() + QLatin1Char('/');
        QString erreur;
        // Loading from an empty folder has to create a certificate and key, which cree() then
        // confirms.
        QVERIFY2(m_certificat.charger(dossier, {}, {}, erreur), qPrintable(erreur));
        QVERIFY(m_certificat.cree());
        // The private key must be readable by its owner and not by others.
        QVERIFY(QFile::permissions(dossier + QLatin1String(CertificatServeur::FichierCle)) & QFileDevice::ReadOwner);
        QVERIFY(!(QFile::permissions(dossier + QLatin1String(CertificatServeur::FichierCle)) & QFileDevice::ReadOther));
        // The fingerprint is 32 bytes written as two-digit pairs joined by single separators: 32 ×
        // 2 digits + 31 separators = 95 characters, that is 32 × 3 − 1.
        QCOMPARE(m_certificat.empreinte().size(), 32 * 3 - 1);
        // Without the variable set to POSTGRESQL the run stays on SQLite and m_postgres stays
        // null, which nouvelleBase and init both test.
        if (qEnvironmentVariable("VOVIZUDE_MOTEUR_ESSAI") != QLatin1String("POSTGRESQL"))
            return;
        // A skip in initTestCase skips every test of the class, since none could run on the
        // requested engine.
        if (ServeurPostgres::dossierProgrammes().isEmpty())
            QSKIP("PostgreSQL server programs not installed (package postgresql)");
        m_postgres = std::make_unique<ServeurPostgres>();
        // Started once; each test then creates its own database on it through nouvelleBase.
        QVERIFY2(m_postgres->demarrer(erreur), qPrintable(erreur));
    }

    void init()
    {
        // Each test starts at the same virtual instant, so displayed times such as those checked
        // in etatDesArmoires are fixed.
        m_horloge = std::make_unique<HorlogeVirtuelle>(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        QString erreur;
        m_base = nouvelleBase(erreur);
        QVERIFY2(m_base && m_base->estOuverte(), qPrintable(erreur));
        // The dialect must match the engine chosen for the run, so a misconfigured run fails here
        // instead of quietly testing the other engine.
        QCOMPARE(m_base->dialecte().nom(), m_postgres ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE"));
        // Must succeed before ContexteGestion and its accounts are built on this base.
        QVERIFY2(TablesGestion::preparer(*m_base, erreur), qPrintable(erreur));
        QVERIFY2(TablesGestion::preparer(*m_base, erreur), qPrintable(erreur)); // a second start finds them
        // Cabinet 1 at location Atelier, the only cabinet. It is the machine employees are allowed
        // on in creerSalarie, the row of the overview, and the cabinet of the planogram tests.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type, Location) VALUES (?, ?, ?, ?)"),
                          { 1, QStringLiteral("E"), 1, QStringLiteral("Atelier") })
                    .isActive());
        // Article 1013 with code 31, the only article unless a test adds one. Quotas, stock,
        // images, sales and the planogram refer to it.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation) VALUES (?, ?, ?)"),
                          { 1013, 31, QStringLiteral("Lunettes incolores") })
                    .isActive());
        m_contexte = std::make_unique<ContexteGestion>(*m_base, *m_horloge);
        // Four accounts, one per role: chef administrator, lecteur reader, rh human resources,
        // magasin storekeeper. The role and audit tests rely on these exact names.
        QVERIFY2(m_contexte->comptes.creer(QStringLiteral("chef"), MotDePasseAdmin, Role::Administrateur, erreur), qPrintable(erreur));
        QVERIFY(m_contexte->comptes.creer(QStringLiteral("lecteur"), MotDePasseAutres, Role::Lecteur, erreur));
        QVERIFY(m_contexte->comptes.creer(QStringLiteral("rh"), MotDePasseAutres, Role::RessourcesHumaines, erreur));
        QVERIFY(m_contexte->comptes.creer(QStringLiteral("magasin"), MotDePasseAutres, Role::Magasinier, erreur));
        // All pages are added before ecouter. A path no page claims answers 404, as
        // fichiersStatiquesEtPageInconnue checks.
        m_serveur = std::make_unique<ServeurGestion>(*m_contexte);
        // The home page gets the temporary folder, where vueDEnsemble writes the error log it then
        // shows.
        m_serveur->ajouterPage(std::make_unique<PageAccueil>(*m_contexte, m_dossier.path()));
        m_serveur->ajouterPage(std::make_unique<PageSalaries>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageComptes>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageProfils>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageConsommation>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageArmoires>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageMouvements>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageArticles>(*m_contexte));
        m_serveur->ajouterPage(std::make_unique<PageFamillesTailles>(*m_contexte));
        // The import page gets the folder where importClasseur writes automat.ini, and the path of
        // the station program it starts as a child process. VOVIZUDE_BIN has to point at the built
        // program for importClasseur to pass.
        m_serveur->ajouterPage(std::make_unique<PageImportSalaries>(*m_contexte, m_dossier.path() + QLatin1Char('/'),
            qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude")));
        // Listening with the certificate's TLS configuration is why a plain HTTP request gets no
        // answer in httpEnClairRefuse.
        m_port = m_serveur->ecouter(QHostAddress::LocalHost, 0, m_certificat.configuration());
        QVERIFY(m_port != 0);
    }

    void cleanup()
    {
        // Server first, then context, then base: each holds a reference to the next. The clock is
        // replaced by the next init, and the PostgreSQL server lives until the test object is
        // destroyed.
        m_serveur.reset();
        m_contexte.reset();
        m_base.reset();
    }

    void motDePasseHacheEnArgon2id()
    {
        // The accented password must not verify in its unaccented form, so the hash covers the
        // exact characters.
        const QByteArray hachage = MotDePasse::hacher(QStringLiteral("secret très long"));
        QVERIFY(hachage.startsWith("$argon2id$"));
        QVERIFY(MotDePasse::verifier(hachage, QStringLiteral("secret très long")));
        QVERIFY(!MotDePasse::verifier(hachage, QStringLiteral("secret tres long")));
        // An empty hash matches nothing, not even an empty password.
        QVERIFY(!MotDePasse::verifier(QByteArray(), QString()));
        // The hash stored for the account made in init has the same format and does not contain
        // the clear password.
        QSqlQuery q = m_base->executer(QStringLiteral("SELECT Hachage FROM CompteGestion WHERE Nom = ?"), { QStringLiteral("chef") });
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!q.value(0).toString().contains(MotDePasseAdmin));
    }

    void connexionCookieEtEntetes()
    {
        auto c = client();
        // Even the log-in form, before any log-in, sets exactly one session cookie, and that
        // cookie has to carry all four flags.
        const ClientGestion::Reponse formulaire = c->get(QStringLiteral("/connexion"));
        QCOMPARE(formulaire.statut, 200);
        QCOMPARE(formulaire.cookies.size(), 1);
        const QByteArray cookie = formulaire.cookies.first();
        for (const char* drapeau : { "; Secure", "; HttpOnly", "; SameSite=Strict", "; Path=/" })
            QVERIFY2(cookie.contains(drapeau), cookie.constData());
        // Header names are compared without case, as HTTP names are case-insensitive. If the
        // header appeared twice, the last one would be checked.
        QByteArray csp;
        for (const auto& [nom, valeur] : formulaire.entetes) {
            if (nom.compare("Content-Security-Policy", Qt::CaseInsensitive) == 0)
                csp = valeur;
        }
        // Scripts may come only from the server itself, and every other kind of resource is denied
        // unless allowed.
        QVERIFY(csp.contains("script-src 'self'"));
        QVERIFY(csp.contains("default-src 'none'"));
        // Kept to prove below that the session id from before log-in is replaced, not promoted to
        // a logged-in session.
        const QByteArray anonyme = c->cookie();

        QCOMPARE(c->get(QStringLiteral("/salaries")).statut, 303); // not logged in
        // A successful log-in redirects to the home page.
        QCOMPARE(c->post(QStringLiteral("/connexion"), { { QStringLiteral("nom"), QStringLiteral("chef") }, { QStringLiteral("motdepasse"), MotDePasseAdmin } }).location, QByteArray("/"));
        QVERIFY(c->cookie() != anonyme); // a new session at log-in
        const ClientGestion::Reponse accueil = c->get(QStringLiteral("/"));
        QCOMPARE(accueil.statut, 200);
        // The title's apostrophe comes out escaped as &#39;, and the cabinet from init is listed
        // by its location.
        QVERIFY(accueil.corps.contains("Vue d&#39;ensemble"));
        QVERIFY(accueil.corps.contains("Atelier"));

        // The session id of before the log-in gives nothing.
        auto ancien = client();
        ancien->setCookie(anonyme);
        QCOMPARE(ancien->get(QStringLiteral("/")).statut, 303);

        // Log-out ends the session on the server, so the same cookie no longer opens the home
        // page.
        c->post(QStringLiteral("/deconnexion"), {});
        QCOMPARE(c->get(QStringLiteral("/")).statut, 303);
    }

    void sessionExpireApresInactivite()
    {
        auto c = client();
        // connecter returns the status of the log-in POST: 303 on success, 401 on a bad password,
        // 429 while throttled.
        QCOMPARE(c->connecter(QStringLiteral("chef"), MotDePasseAdmin), 303);
        // One minute short of the idle limit, the session is still valid.
        m_horloge->reglerHeure(m_horloge->maintenant().addSecs(Sessions::InactiviteParDefautS - 60));
        QCOMPARE(c->get(QStringLiteral("/")).statut, 200); // used: idle time starts again
        // The idle limit plus one second after that last use. The clock is now almost twice the
        // limit past log-in, so the limit counts from the last request.
        m_horloge->reglerHeure(m_horloge->maintenant().addSecs(Sessions::InactiviteParDefautS + 1));
        const ClientGestion::Reponse r = c->get(QStringLiteral("/"));
        // An expired session is sent back to the log-in form, not given an error page.
        QCOMPARE(r.statut, 303);
        QCOMPARE(r.location, QByteArray("/connexion"));
    }

    void formulaireSansBonJetonRefuse_data()
    {
        // Three wrong tokens: none, the real one with its first four characters overwritten, and a
        // real token belonging to another session.
        QTest::addColumn<int>("cas");
        QTest::newRow("sans jeton") << 0;
        QTest::newRow("jeton faux") << 1;
        QTest::newRow("jeton d'une autre session") << 2;
    }
    void formulaireSansBonJetonRefuse()
    {
        QFETCH(int, cas);
        auto autre = client();
        // A second, anonymous client opens the log-in form so it holds a genuine token of its own
        // session.
        autre->get(QStringLiteral("/connexion"));
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("chef"), MotDePasseAdmin), 303);
        c->get(QStringLiteral("/salaries/fiche"));
        // For case 1 the token is copied before being changed. If it already began with AAAA the
        // copy would be identical, which the check below would catch.
        const QString jeton = cas == 0 ? QString() : cas == 1 ? QString(c->csrf()).replace(0, 4, QStringLiteral("AAAA"))
                                                              : autre->csrf();
        // Guards the test itself: the token sent must differ from the page's real one.
        QVERIFY(jeton != c->csrf());
        const ClientGestion::Reponse r = c->post(QStringLiteral("/salaries/enregistrer"),
            { { QStringLiteral("no"), QStringLiteral("0") }, { QStringLiteral("nom"), QStringLiteral("Pirate") } }, jeton);
        // Refused with 403, and nothing is written: no employee row and no audit line.
        QCOMPARE(r.statut, 403);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")), 0);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 0);
        // The same form with the page's token goes through.
        QCOMPARE(creerSalarie(*c, QStringLiteral("Honnête"), QStringLiteral("B1")).statut, 303);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")), 1);
    }

    void connexionLimitee()
    {
        auto c = client();
        QList<int> statuts;
        // Ten wrong passwords for the same account. The first EchecsParCompte answer 401, and
        // every later one answers 429 without the password being judged.
        for (int i = 0; i < 10; ++i)
            statuts << c->connecter(QStringLiteral("chef"), QStringLiteral("mauvais %1").arg(i));
        QCOMPARE(statuts.mid(0, Limiteur::EchecsParCompte), QList<int>(Limiteur::EchecsParCompte, 401));
        QCOMPARE(statuts.mid(Limiteur::EchecsParCompte), QList<int>(10 - Limiteur::EchecsParCompte, 429));
        // The right password is refused too while throttled, also in another case of the name.
        QCOMPARE(c->connecter(QStringLiteral("CHEF"), MotDePasseAdmin), 429);
        // Another account from the same address is not locked by these.
        QCOMPARE(client()->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        // Every failure happened at the same virtual instant. Moving exactly FenetreS ahead makes
        // them all exactly FenetreS old, and they no longer count.
        m_horloge->reglerHeure(m_horloge->maintenant().addSecs(Limiteur::FenetreS));
        QCOMPARE(c->connecter(QStringLiteral("chef"), MotDePasseAdmin), 303);
    }

    void connexionLimiteeParAdresse()
    {
        auto c = client();
        // EchecsParAdresse failures, each on a different unknown name so no single account reaches
        // its own limit. Together they lock the client's address, so even the administrator's
        // right password gets 429.
        for (int i = 0; i < Limiteur::EchecsParAdresse; ++i)
            QCOMPARE(c->connecter(QStringLiteral("inconnu%1").arg(i), QStringLiteral("x")), 401);
        QCOMPARE(c->connecter(QStringLiteral("chef"), MotDePasseAdmin), 429);
    }

    void nomAfficheCommeTexteEtStockeTelQuel_data()
    {
        // Each name holds characters that mean something in HTML or SQL. The second column is what
        // the page must contain instead: angle brackets, quotes, apostrophes and ampersands
        // escaped, the accent sent as raw UTF-8, and %2 left as typed rather than replaced by a
        // QString::arg substitution.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QByteArray>("echappe");
        QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>") << QByteArray("&lt;script&gt;alert(1)&lt;/script&gt;");
        QTest::newRow("injection SQL") << QStringLiteral("x'); DROP TABLE Utilisateurs; --")
                                       << QByteArray("x&#39;); DROP TABLE Utilisateurs; --");
        QTest::newRow("attribut et marqueur") << QStringLiteral("\" onmouseover=\"alert(1) %2 & é")
                                              << QByteArray("&quot; onmouseover=&quot;alert(1) %2 &amp; \xc3\xa9");
    }
    void nomAfficheCommeTexteEtStockeTelQuel()
    {
        QFETCH(QString, nom);
        QFETCH(QByteArray, echappe);
        auto c = client();
        // rh may create employees, so the form is accepted and the name reaches both the table and
        // the pages.
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        const ClientGestion::Reponse r = creerSalarie(*c, nom, QStringLiteral("B7"));
        QCOMPARE(r.statut, 303);
        // Stored exactly as typed, since escaping happens only on output. The SQL-looking name is
        // plain data, and the table still answers afterwards.
        QSqlQuery q = m_base->executer(QStringLiteral("SELECT Nom FROM Utilisateurs"), {});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), nom);
        // Releases the result set before the server reads the same base through the next requests.
        q.finish();
        const ClientGestion::Reponse liste = c->get(QStringLiteral("/salaries"));
        QVERIFY2(liste.corps.contains(echappe), liste.corps.constData());
        // The raw name must appear nowhere in the list.
        QVERIFY(!liste.corps.contains(nom.toUtf8()));
        // r.location is the new employee's fiche, where the name is written back into an input's
        // value attribute, so it must be escaped there too.
        const ClientGestion::Reponse fiche = c->get(QString::fromLatin1(r.location));
        QCOMPARE(fiche.statut, 200);
        QVERIFY(fiche.corps.contains("value=\"" + echappe + "\""));
        QVERIFY(!fiche.corps.contains(nom.toUtf8()));
    }

    void roleSansDroitRefuse_data()
    {
        // Each row gives an account, a POST path and the expected status. Seven rows are refused
        // with 403. The two allowed ones, rh on employees and chef on accounts, answer 303 and
        // make exactly one change.
        QTest::addColumn<QString>("compte");
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("statut");
        QTest::newRow("lecteur, salarié") << QStringLiteral("lecteur") << QStringLiteral("/salaries/enregistrer") << 403;
        QTest::newRow("magasinier, salarié") << QStringLiteral("magasin") << QStringLiteral("/salaries/enregistrer") << 403;
        QTest::newRow("rh, compte") << QStringLiteral("rh") << QStringLiteral("/comptes") << 403;
        QTest::newRow("lecteur, compte") << QStringLiteral("lecteur") << QStringLiteral("/comptes") << 403;
        QTest::newRow("magasinier, profil") << QStringLiteral("magasin") << QStringLiteral("/profils/creer") << 403;
        QTest::newRow("rh, planogramme") << QStringLiteral("rh") << QStringLiteral("/armoires/planogramme") << 403;
        QTest::newRow("lecteur, stock") << QStringLiteral("lecteur") << QStringLiteral("/articles/stock") << 403;
        QTest::newRow("rh, salarié") << QStringLiteral("rh") << QStringLiteral("/salaries/enregistrer") << 303;
        QTest::newRow("administrateur, compte") << QStringLiteral("chef") << QStringLiteral("/comptes") << 303;
    }
    void roleSansDroitRefuse()
    {
        QFETCH(QString, compte);
        QFETCH(QString, chemin);
        QFETCH(int, statut);
        auto c = client();
        // Only chef uses the administrator password; the other accounts share the second one.
        QCOMPARE(c->connecter(compte, compte == QLatin1String("chef") ? MotDePasseAdmin : MotDePasseAutres), 303);
        // Any page gives the session a CSRF token, so the POST below is judged on its role and not
        // on a missing token.
        c->get(QStringLiteral("/salaries"));
        const int comptes = compter(QStringLiteral("SELECT COUNT(*) FROM CompteGestion"));
        // One set of fields fits every path, since the employee, account and profile forms each
        // take the fields they need.
        const ClientGestion::Reponse r = c->post(chemin,
            { { QStringLiteral("no"), QStringLiteral("0") }, { QStringLiteral("nom"), QStringLiteral("nouveau") },
                { QStringLiteral("motdepasse"), QStringLiteral("un long mot de passe") },
                { QStringLiteral("role"), QStringLiteral("administrateur") } });
        QCOMPARE(r.statut, statut);
        // An allowed request adds one row to one of the three tables and one audit line, and a
        // refused one adds none. For example, with 4 accounts and no employees or profiles, chef
        // on /comptes must bring the sum from 4 to 5.
        const int changements = statut == 303 ? 1 : 0;
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")) + compter(QStringLiteral("SELECT COUNT(*) FROM CompteGestion"))
                + compter(QStringLiteral("SELECT COUNT(*) FROM ProfileQuota")),
            comptes + changements);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), changements);
    }

    void modificationTraceeDansAudit()
    {
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        // rh creates the employee through the form, which writes the first audit line.
        QCOMPARE(creerSalarie(*c, QStringLiteral("Durand"), QStringLiteral("B2")).statut, 303);
        // The only employee, so the query returns its number.
        const qint64 numero = compter(QStringLiteral("SELECT NoUtilisateur FROM Utilisateurs"));
        // Loads that employee's fiche for the token before the edit is posted.
        c->get(QStringLiteral("/salaries/fiche?no=%1").arg(numero));
        // The edit changes the badge from B2 to B3 and sets a shoe size of 42.
        QCOMPARE(c->post(QStringLiteral("/salaries/enregistrer"),
                      { { QStringLiteral("no"), QString::number(numero) }, { QStringLiteral("nom"), QStringLiteral("Durand") },
                          { QStringLiteral("badge"), QStringLiteral("B3") }, { QStringLiteral("chaussure"), QStringLiteral("42") } })
                     .statut,
            303);
        // Ordered by NoAudit, so the first row is the creation and the second the edit.
        QSqlQuery q = m_base->executer(QStringLiteral("SELECT Compte, Action, Objet, Avant, Apres, Quand FROM AuditGestion ORDER BY NoAudit"), {});
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("salarié créé"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("rh"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("salarié modifié"));
        // The object names the table and the record number.
        QCOMPARE(q.value(2).toString(), QStringLiteral("Utilisateurs %1").arg(numero));
        // Avant and Apres hold Field=value text, before and after the edit.
        QVERIFY(q.value(3).toString().contains(QLatin1String("Badge=B2")));
        QVERIFY(q.value(4).toString().contains(QLatin1String("Badge=B3")));
        QVERIFY(q.value(4).toString().contains(QLatin1String("Chaussure=42")));
        // The time of the change is recorded.
        QVERIFY(!q.value(5).toString().isEmpty());
    }

    void saisieInvalideRefuseeSansRienEcrire_data()
    {
        // Each row replaces or adds one field in an otherwise valid new-employee form. The message
        // is looked for in the 400 page as that page writes it, with apostrophes escaped.
        QTest::addColumn<QString>("champ");
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nom vide") << QStringLiteral("nom") << QString() << QByteArray("Le nom est obligatoire");
        QTest::newRow("badge pris") << QStringLiteral("badge") << QStringLiteral("PRIS") << QByteArray("déjà celui de");
        QTest::newRow("taille") << QStringLiteral("chaussure") << QStringLiteral("quarante") << QByteArray("Une taille");
        QTest::newRow("armoire inconnue") << QStringLiteral("machines") << QStringLiteral("9") << QByteArray("L&#39;armoire 9 n&#39;existe pas");
        // 51 characters, one over the 50 the message names.
        QTest::newRow("nom trop long") << QStringLiteral("nom") << QString(51, QLatin1Char('x')) << QByteArray("dépasse 50");
    }
    void saisieInvalideRefuseeSansRienEcrire()
    {
        QFETCH(QString, champ);
        QFETCH(QString, valeur);
        QFETCH(QByteArray, message);
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        // A first employee with badge PRIS makes the duplicate-badge row collide. Its creation is
        // also the single audit line expected below.
        QCOMPARE(creerSalarie(*c, QStringLiteral("Premier"), QStringLiteral("PRIS")).statut, 303);
        QList<QPair<QString, QString>> champs { { QStringLiteral("no"), QStringLiteral("0") }, { QStringLiteral("nom"), QStringLiteral("Second") } };
        // The default for the tested field is dropped, then the tested value appended, so each
        // field is sent once.
        champs.removeIf([&](const auto& p) { return p.first == champ; });
        champs.append({ champ, valeur });
        const ClientGestion::Reponse r = c->post(QStringLiteral("/salaries/enregistrer"), champs);
        // Rejected with 400 and the reason shown; still one employee and one audit line, so the
        // refused form wrote nothing.
        QCOMPARE(r.statut, 400);
        QVERIFY2(r.corps.contains(message), r.corps.constData());
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")), 1);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 1);
    }

    void salarieAvecVentesDesactiveSansVentesSupprime()
    {
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        QCOMPARE(creerSalarie(*c, QStringLiteral("Acheteur"), QStringLiteral("V1")).statut, 303);
        QCOMPARE(creerSalarie(*c, QStringLiteral("Nouveau"), QStringLiteral("V2")).statut, 303);
        // A sale recorded under badge V1 gives that employee sales; V2 has none.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO Ventes (LaDate, Utilisateur, Nom, Prenom, TypeMouvement, Total) "
                                                "VALUES (?, ?, ?, ?, 1, 0)"),
                          { m_base->date(m_horloge->maintenant()), QStringLiteral("V1"), QStringLiteral("Acheteur"), QStringLiteral("Jean") })
                    .isActive());
        const int acheteur = compter(QStringLiteral("SELECT NoUtilisateur FROM Utilisateurs WHERE NoBadge = ?"), { QStringLiteral("V1") });
        const int nouveau = compter(QStringLiteral("SELECT NoUtilisateur FROM Utilisateurs WHERE NoBadge = ?"), { QStringLiteral("V2") });
        // Each deactivation is posted after loading that employee's fiche for the token.
        for (const int numero : { acheteur, nouveau }) {
            c->get(QStringLiteral("/salaries/fiche?no=%1").arg(numero));
            QCOMPARE(c->post(QStringLiteral("/salaries/desactiver"), { { QStringLiteral("no"), QString::number(numero) } }).statut, 303);
        }
        // Only V1 remains, kept with an empty allowed-machines list. V2 had no sales and was
        // deleted outright.
        QSqlQuery q = m_base->executer(QStringLiteral("SELECT NoBadge, MachineAutorise FROM Utilisateurs"), {});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("V1"));
        // Its allowed machines are emptied, so it keeps its sales history but no cabinet access.
        QCOMPARE(q.value(1).toString(), QString());
        QVERIFY(!q.next());
        q.finish();
        // One audit line of each kind confirms which path each employee took.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion WHERE Action = ?"), { QStringLiteral("salarié désactivé") }), 1);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion WHERE Action = ?"), { QStringLiteral("salarié supprimé") }), 1);
    }

    void rechercheParNomMatriculeOuBadge_data()
    {
        // Searches on part of a name in another case, on part of a badge, on nothing (every
        // employee listed), and on a string matching nobody.
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<QStringList>("trouves");
        QTest::newRow("nom") << QStringLiteral("mar") << QStringList { QStringLiteral("Martin") };
        QTest::newRow("badge") << QStringLiteral("CAFE") << QStringList { QStringLiteral("Bernard") };
        QTest::newRow("tout") << QString() << QStringList { QStringLiteral("Bernard"), QStringLiteral("Martin") };
        QTest::newRow("rien") << QStringLiteral("zz") << QStringList {};
    }
    void rechercheParNomMatriculeOuBadge()
    {
        QFETCH(QString, recherche);
        QFETCH(QStringList, trouves);
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("lecteur"), MotDePasseAutres), 303);
        // Inserted straight into the table, so there are no audit lines. The reader account itself
        // can only read.
        for (const auto& [nom, badge] : { std::pair { QStringLiteral("Martin"), QStringLiteral("0042") },
                 std::pair { QStringLiteral("Bernard"), QStringLiteral("CAFE01") } })
            QVERIFY(m_base->executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MachineAutorise) VALUES (?, ?, ?, ?)"),
                              { nom, QStringLiteral("Jean"), badge, QStringLiteral("1") })
                        .isActive());
        // Percent-encoded, so the empty search sends q= and any sign passes unchanged.
        const ClientGestion::Reponse r = c->get(QStringLiteral("/salaries?q=") + QString::fromLatin1(QUrl::toPercentEncoding(recherche)));
        QCOMPARE(r.statut, 200);
        // A name counts as listed only as a whole cell's text between > and <, so a match inside
        // other markup does not count.
        for (const QString& nom : { QStringLiteral("Martin"), QStringLiteral("Bernard") })
            QCOMPARE(r.corps.contains(">" + nom.toUtf8() + "<"), trouves.contains(nom));
    }

    // The quota as the station's check reads it (SelectionQuotaArticleStock),
    // replaced rather than doubled when written again.
    void profilEtQuotaCommeLaStationLesLit()
    {
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        c->get(QStringLiteral("/profils"));
        // Creating a profile redirects to its fiche with ok=1, the number being the new profile's
        // NoQuota.
        const ClientGestion::Reponse cree = c->post(QStringLiteral("/profils/creer"), { { QStringLiteral("nom"), QStringLiteral("Lunettes hebdo") } });
        QCOMPARE(cree.statut, 303);
        const int profil = compter(QStringLiteral("SELECT NoQuota FROM ProfileQuota WHERE Profile = ?"), { QStringLiteral("Lunettes hebdo") });
        QVERIFY(profil > 0);
        QCOMPARE(cree.location, QStringLiteral("/profils/fiche?no=%1&ok=1").arg(profil).toLatin1());
        // The same article and period are written twice, with quantities 1 then 2. The second
        // write replaces the first, so the station's query finds one row with 2.
        for (const QString& quantite : { QStringLiteral("1"), QStringLiteral("2") }) {
            c->get(QString::fromLatin1(cree.location));
            QCOMPARE(c->post(QStringLiteral("/profils/quota"),
                          { { QStringLiteral("no"), QString::number(profil) }, { QStringLiteral("article"), QStringLiteral("1013") },
                              { QStringLiteral("periode"), QStringLiteral("7") }, { QStringLiteral("quantite"), quantite } })
                         .statut,
                303);
        }
        // Read through the station's own query, so the test checks the exact columns the station
        // uses.
        QSqlQuery q = m_base->SelectionQuotaArticleStock(profil);
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("RefArticle")).toInt(), 1013);
        QCOMPARE(q.value(QStringLiteral("Periodicite")).toInt(), 7);
        QCOMPARE(q.value(QStringLiteral("QtePermise")).toInt(), 2);
        QVERIFY(!q.next());
        q.finish();
        // The line for the replacing write keeps the old quantity in Avant and the new one in
        // Apres.
        QSqlQuery audit = m_base->executer(QStringLiteral("SELECT Avant, Apres FROM AuditGestion WHERE Action = ?"), { QStringLiteral("quota modifié") });
        QVERIFY(audit.next());
        QVERIFY(audit.value(0).toString().contains(QLatin1String("Quantite=1")));
        QVERIFY(audit.value(1).toString().contains(QLatin1String("Quantite=2")));
        audit.finish();
        const ClientGestion::Reponse fiche = c->get(QString::fromLatin1(cree.location));
        // The fiche lists the quota by designation, period and quantity.
        QVERIFY(fiche.corps.contains("<td>Lunettes incolores</td><td>7</td><td>2</td>"));
    }

    void quotaInvalideRefuse_data()
    {
        // Unknown article, zero period, non-numeric period and negative quantity: each is refused
        // with 400.
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("periode");
        QTest::addColumn<QString>("quantite");
        QTest::newRow("article inconnu") << QStringLiteral("9999") << QStringLiteral("7") << QStringLiteral("1");
        QTest::newRow("période nulle") << QStringLiteral("1013") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("période texte") << QStringLiteral("1013") << QStringLiteral("semaine") << QStringLiteral("1");
        QTest::newRow("quantité négative") << QStringLiteral("1013") << QStringLiteral("7") << QStringLiteral("-1");
    }
    void quotaInvalideRefuse()
    {
        QFETCH(QString, article);
        QFETCH(QString, periode);
        QFETCH(QString, quantite);
        // Profile 5 is inserted directly, so this test does not depend on the creation form.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (?, ?)"), { 5, QStringLiteral("P") }).isActive());
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        // Loads the profile's fiche for the token; only the quota's values make the POST fail.
        c->get(QStringLiteral("/profils/fiche?no=5"));
        QCOMPARE(c->post(QStringLiteral("/profils/quota"), { { QStringLiteral("no"), QStringLiteral("5") }, { QStringLiteral("article"), article }, { QStringLiteral("periode"), periode }, { QStringLiteral("quantite"), quantite } })
                     .statut,
            400);
        // Neither a quota row nor an audit line is written.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Quota")), 0);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 0);
    }

    // Withdrawals of the period only, grouped, with totals; the CSV holds the
    // same lines, a formula-looking name kept as text.
    void consommationParServiceEtCsv()
    {
        // Records one sale of article 1013 at the given time, for a service and a quantity, at
        // unit purchase price 2.5. insererAvecIdentifiant returns the new NumVente, which the
        // detail row needs.
        const auto vente = [&](const QDateTime& quand, const QString& service, int quantite) {
            QSqlError erreur;
            const QVariant numero = m_base->insererAvecIdentifiant(QStringLiteral("Ventes"),
                { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom") },
                { m_base->date(quand), QStringLiteral("B1"), QStringLiteral("Martin"), QStringLiteral("Jean") }, QStringLiteral("NumVente"), erreur);
            QVERIFY2(numero.isValid(), qPrintable(erreur.text()));
            QVERIFY(m_base->executer(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, PrixAchatUnit, "
                                                    "NomService, NoMachine) VALUES (?, 1013, 'Lunettes incolores', ?, 2.5, ?, 1)"),
                              { numero, quantite, service })
                        .isActive());
        };
        // 08:00 on the clock's day, one hour before the virtual now.
        const QDateTime mars(QDate(2026, 3, 2), QTime(8, 0));
        // For the month, by service: the Atelier service gets 1 + 2 = 3 units worth 3 × 2.5 =
        // 7.50, the formula-looking service 1 unit, 4 units in all. The sale two days earlier
        // falls in the month before and is left out.
        vente(mars, QStringLiteral("Atelier"), 1);
        vente(mars.addDays(1), QStringLiteral("Atelier"), 2);
        vente(mars, QStringLiteral("=HYPERLINK(\"http://x\")"), 1);
        vente(mars.addDays(-2), QStringLiteral("Atelier"), 5); // February: outside
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("lecteur"), MotDePasseAutres), 303);
        const ClientGestion::Reponse page = c->get(QStringLiteral("/consommation?du=2026-03-01&au=2026-03-31&par=service"));
        QCOMPARE(page.statut, 200);
        QVERIFY2(page.corps.contains("<td>Atelier</td><td class=\"nombre\">3</td><td class=\"nombre\">7.50</td>"), page.corps.constData());
        QVERIFY(page.corps.contains("<th>Total</th><th class=\"nombre\">4</th>"));
        QVERIFY(page.corps.contains("<svg id=\"graphique\""));
        // In the chart, the formula name is plain text inside an SVG text element, with its quotes
        // escaped.
        QVERIFY(page.corps.contains(">=HYPERLINK(&quot;http://x&quot;)</text>"));
        const ClientGestion::Reponse csv = c->get(QStringLiteral("/consommation/csv?du=2026-03-01&au=2026-03-31&par=service"));
        QCOMPARE(csv.statut, 200);
        // UTF-8 byte-order mark before the header line.
        QVERIFY(csv.corps.startsWith("\xEF\xBB\xBF")); // the byte-order mark
        // Semicolon-separated with comma decimals. Text cells are quoted with inner quotes
        // doubled, and a cell starting with = gets a leading apostrophe so a spreadsheet shows it
        // as text. The formula row comes before the Atelier row.
        QCOMPARE(QString::fromUtf8(csv.corps.mid(3)), QStringLiteral("\"Service\";Quantité;Valeur\r\n"
                                                                     "\"'=HYPERLINK(\"\"http://x\"\")\";1;2,50\r\n"
                                                                     "\"Atelier\";3;7,50\r\n"));
        // Per employee over two months, all four sales count: 1 + 2 + 1 + 5 = 9.
        const ClientGestion::Reponse salaries = c->get(QStringLiteral("/consommation?du=2026-02-01&au=2026-03-31&par=salarie"));
        QVERIFY(salaries.corps.contains("<td>Martin Jean</td><td class=\"nombre\">9</td>"));
    }

    // The article of a loading unit, as the refill reads it: created, then
    // changed, then cleared; each change in the audit trail.
    void planogrammeChangeParLeMagasinier()
    {
        // Two slots of cabinet 1 at column 3: slot 1 holds 1013, slot 2 is empty.
        for (const auto& [empl, reference] : { std::pair { 1, QVariant(1013) }, std::pair { 2, QVariant() } })
            QVERIFY(m_base->executer(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) "
                                                    "VALUES (1, ?, 1, 3, ?)"),
                              { empl, reference })
                        .isActive());
        // A second article, 1014 with code 32, to change the unit to.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation) VALUES (?, ?, ?)"),
                          { 1014, 32, QStringLiteral("Lunettes teintées") })
                    .isActive());
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("magasin"), MotDePasseAutres), 303);
        const ClientGestion::Reponse fiche = c->get(QStringLiteral("/armoires/fiche?no=1"));
        QCOMPARE(fiche.statut, 200);
        QVERIFY2(fiche.corps.contains("<tr><td>3</td><td>—</td><td>1 / 2</td>"), fiche.corps.constData()); // column 3, no article yet
        QVERIFY(fiche.corps.contains("<td>Lunettes incolores</td>"));
        // The empty slot is shown in a row of class vide.
        QVERIFY(fiche.corps.contains("<tr class=\"vide\"><td>2</td>"));
        // Each change first loads the cabinet's fiche for the token, then sets the article of
        // loading unit 3.
        const auto changer = [&](const QString& article) {
            c->get(QStringLiteral("/armoires/fiche?no=1"));
            return c->post(QStringLiteral("/armoires/planogramme"),
                        { { QStringLiteral("no"), QStringLiteral("1") }, { QStringLiteral("unite"), QStringLiteral("3") }, { QStringLiteral("article"), article } })
                .statut;
        };
        QCOMPARE(changer(QStringLiteral("1013")), 303);
        QCOMPARE(changer(QStringLiteral("1014")), 303);
        // After two changes, the row for unit 3 holds the last reference and its CodeArticle,
        // taken from ArticleEnStock (1014 gives 32).
        QSqlQuery plan = m_base->executer(QStringLiteral("SELECT ReferenceArticle, CodeArticle FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 3"), {});
        QVERIFY(plan.next());
        QCOMPARE(plan.value(0).toInt(), 1014);
        QCOMPARE(plan.value(1).toInt(), 32);
        QVERIFY(!plan.next());
        plan.finish();
        // An unknown article is refused, with no change and no audit line.
        QCOMPARE(changer(QStringLiteral("9999")), 400);
        // 0 clears the unit, and its reference becomes NULL.
        QCOMPARE(changer(QStringLiteral("0")), 303);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM ConfigMachines WHERE NoMachine = 1 AND Etage = 3 AND ReferenceArticle IS NULL")), 1);
        // Three successful changes (1013, 1014, cleared) give three audit lines; the refused one
        // gives none.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion WHERE Action = ?"), { QStringLiteral("planogramme modifié") }), 3);
        QSqlQuery audit = m_base->executer(QStringLiteral("SELECT Avant, Apres FROM AuditGestion ORDER BY NoAudit"), {});
        // The second audit line is the change from 1013 to 1014. Avant holds the bare reference,
        // and Apres the reference with its designation.
        QVERIFY(audit.next() && audit.next());
        QCOMPARE(audit.value(0).toString(), QStringLiteral("Article=1013"));
        QCOMPARE(audit.value(1).toString(), QStringLiteral("Article=1014 Lunettes teintées"));
    }

    // The overview: fill of each cabinet, articles under their alert level,
    // the latest lines of the error log, each shown as text.
    void vueDEnsemble()
    {
        // Four slots in cabinet 1, three holding 1013 and slot 4 empty, so the overview shows 3 /
        // 4 and 75 %.
        for (int empl = 1; empl <= 4; ++empl)
            QVERIFY(m_base->executer(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) "
                                                    "VALUES (1, ?, 1, ?, ?)"),
                              { empl, empl, empl == 4 ? QVariant() : QVariant(1013) })
                        .isActive());
        // Stock 1 under alert level 5 puts 1013 in the alert list, while 1014 (40 over 10) stays
        // out.
        QVERIFY(m_base->executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = 1, StockAlert = 5 WHERE Reference = 1013"), {}).isActive());
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, QteEnStock, StockAlert) "
                                                "VALUES (1014, 32, 'Lunettes teintées', 40, 10)"),
                          {})
                    .isActive());
        // An error log in the folder the home page reads, timed by the virtual clock. Its message
        // holds markup that must come out escaped.
        const JournalErreurs journal(m_dossier.path() + QLatin1Char('/'), m_horloge.get());
        QVERIFY(journal.creer());
        journal.EcrireErreur(QStringLiteral("Demarrage"), QStringLiteral("<b>base absente</b>"));
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("lecteur"), MotDePasseAutres), 303);
        const ClientGestion::Reponse r = c->get(QStringLiteral("/"));
        QCOMPARE(r.statut, 200);
        QVERIFY2(r.corps.contains("<td>Atelier</td><td>3 / 4</td><td>75 %</td>"), r.corps.constData());
        // The alert row shows the code, the designation, the stock of 1 and the alert level of 5.
        QVERIFY(r.corps.contains("<td>31</td><td>Lunettes incolores</td><td>1</td><td>3</td><td>5</td>"));
        QVERIFY(!r.corps.contains("Lunettes teintées"));
        QVERIFY(r.corps.contains("<td>Demarrage</td><td>&lt;b&gt;base absente&lt;/b&gt;</td>"));
        // Removed because the folder is shared, and later overview tests would otherwise show this
        // line.
        QFile::remove(journal.chemin());
    }

    // What each station last said of itself: nothing yet, in service, out
    // of order, or silent for more than three minutes whatever it said.
    void etatDesArmoires_data()
    {
        QTest::addColumn<int>("ecritIlYA"); // seconds; < 0: never
        QTest::addColumn<bool>("enService");
        QTest::addColumn<QByteArray>("attendu");
        // Expected cells are the state, the last report time to the minute, and the station name.
        // 30, 170 and 190 seconds before 09:00 show 08:59, 08:57 and 08:56, since seconds are
        // dropped. 190 s is past three minutes, so the station shows as silent even though it
        // reported in service.
        QTest::newRow("jamais") << -1 << true << QByteArray("<td class=\"etat-inconnu\">Jamais vue</td><td></td><td></td>");
        QTest::newRow("en service") << 30 << true << QByteArray("<td class=\"etat-service\">En service</td><td>02/03/2026 08:59</td><td>poste-1</td>");
        QTest::newRow("hors service") << 170 << false << QByteArray("<td class=\"etat-panne\">Hors service</td><td>02/03/2026 08:57</td><td>poste-1</td>");
        QTest::newRow("silencieuse") << 190 << true << QByteArray("<td class=\"etat-silence\">Sans nouvelles</td><td>02/03/2026 08:56</td><td>poste-1</td>");
    }

    void etatDesArmoires()
    {
        QFETCH(int, ecritIlYA);
        QFETCH(bool, enService);
        QFETCH(QByteArray, attendu);
        if (ecritIlYA >= 0) {
            // A separate clock set back by ecritIlYA stamps the station's report with that old
            // time, while the server's clock stays at now.
            HorlogeVirtuelle station(m_horloge->maintenant().addSecs(-ecritIlYA));
            PresenceStation presence(station, QStringLiteral("poste-1"));
            QSqlError erreur;
            // signaler has to write the report rather than skip it, or the row checked below would
            // not exist.
            QCOMPARE(presence.signaler(*m_base, 1, 1, enService, erreur), PresenceStation::Issue::Ecrite);
        }
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("lecteur"), MotDePasseAutres), 303);
        const ClientGestion::Reponse r = c->get(QStringLiteral("/"));
        QCOMPARE(r.statut, 200);
        // No slots exist in this test, so the fill reads 0 / 0 and 0 % before the state cells.
        QVERIFY2(r.corps.contains("<td>Atelier</td><td>0 / 0</td><td>0 %</td>" + attendu), r.corps.constData());
    }

    // Refills, sales and the back office's changes of the period, each from
    // its own table; a database without maintenance movements says so.
    void mouvementsDesTroisSources()
    {
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        // Before the maintenance table exists, the page says there are no refills or emptyings
        // instead of failing.
        QVERIFY(c->get(QStringLiteral("/mouvements")).corps.contains("Aucun remplissage ni vidage"));
        QVERIFY(m_base->executer(QString::fromLatin1(MouvementsMaintenance::Creation)).isActive());
        const QString maintenant = m_horloge->maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // One refill now and one long before, which the page's period must leave out.
        for (const QString& date : { maintenant, QStringLiteral("2025-01-01 10:00:00") })
            QVERIFY(m_base->executer(QStringLiteral("INSERT INTO MouvementMaintenance (LaDate, Badge, Operation, NoMachine, TypeUnite, Unite, "
                                                    "Reference, Charges, Vides) VALUES (?, 'M1', 'Tout Remplir', 1, 'Etage', 3, 1013, 4, 0)"),
                              { date })
                        .isActive());
        QSqlError erreur;
        // A sale now with one detail line on cabinet 1, for the sales section.
        const QVariant vente = m_base->insererAvecIdentifiant(QStringLiteral("Ventes"), { QStringLiteral("LaDate"), QStringLiteral("Nom"), QStringLiteral("Prenom") },
            { m_base->date(m_horloge->maintenant()), QStringLiteral("Martin"), QStringLiteral("Jean") }, QStringLiteral("NumVente"), erreur);
        QVERIFY(vente.isValid());
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO DetailVente (NumVente, Designation, Quantite, NoMachine) VALUES (?, 'Lunettes incolores', 1, 1)"),
                          { vente })
                    .isActive());
        // An employee created through the form gives the audit section its line.
        QCOMPARE(creerSalarie(*c, QStringLiteral("Durand"), QStringLiteral("B9")).statut, 303);
        const ClientGestion::Reponse r = c->get(QStringLiteral("/mouvements"));
        QCOMPARE(r.statut, 200);
        const QByteArray corps = r.corps;
        // Cuts the body from an element id to the end of that table, so each check looks only in
        // its own section.
        const auto section = [&](const char* id) {
            const qsizetype debut = corps.indexOf(QByteArray("id=\"") + id);
            return corps.mid(debut, corps.indexOf("</table>", debut) - debut);
        };
        QCOMPARE(section("maintenance").count("<tr><td>"), 1); // the 2025 refill is outside the week
        QVERIFY(section("maintenance").contains("<td>Tout Remplir</td><td>1</td><td>Etage</td><td>3</td><td>Lunettes incolores</td><td>4</td>"));
        // The sale shows the employee's name, first name, article, quantity and cabinet.
        QVERIFY(section("ventes").contains("<td>Martin</td><td>Jean</td><td>Lunettes incolores</td><td>1</td><td>1</td>"));
        QVERIFY(section("audit").contains("<td>rh</td><td>salarié créé</td>"));
    }

    // A storekeeper's adjustment: one relative update, never below zero,
    // with its reason in the audit trail; bad amounts change nothing.
    void ajustementDeStock_data()
    {
        // Stock starts at 10 in every row. +25 gives 35 and −10 gives 0. −11 would go below zero,
        // so it gets 409 and the stock stays 10. A missing reason, a zero amount or a text amount
        // gets 400 and changes nothing.
        QTest::addColumn<QString>("quantite");
        QTest::addColumn<QString>("motif");
        QTest::addColumn<int>("statut");
        QTest::addColumn<int>("stock");
        QTest::newRow("livraison") << QStringLiteral("25") << QStringLiteral("Livraison BL 4711") << 303 << 35;
        QTest::newRow("casse") << QStringLiteral("-10") << QStringLiteral("Casse") << 303 << 0;
        QTest::newRow("sous zéro") << QStringLiteral("-11") << QStringLiteral("Inventaire") << 409 << 10;
        QTest::newRow("sans motif") << QStringLiteral("5") << QString() << 400 << 10;
        QTest::newRow("nulle") << QStringLiteral("0") << QStringLiteral("Rien") << 400 << 10;
        QTest::newRow("texte") << QStringLiteral("dix") << QStringLiteral("Inventaire") << 400 << 10;
    }
    void ajustementDeStock()
    {
        QFETCH(QString, quantite);
        QFETCH(QString, motif);
        QFETCH(int, statut);
        QFETCH(int, stock);
        // Reset to 10 before each row, so the expected stock is 10 plus the amount.
        QVERIFY(m_base->executer(QStringLiteral("UPDATE ArticleEnStock SET QteEnStock = 10 WHERE Reference = 1013"), {}).isActive());
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("magasin"), MotDePasseAutres), 303);
        // Loads the article's fiche for the token.
        c->get(QStringLiteral("/articles/fiche?no=1013"));
        QCOMPARE(c->post(QStringLiteral("/articles/stock"), { { QStringLiteral("no"), QStringLiteral("1013") }, { QStringLiteral("quantite"), quantite }, { QStringLiteral("motif"), motif } })
                     .statut,
            statut);
        QCOMPARE(compter(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = 1013")), stock);
        QSqlQuery audit = m_base->executer(QStringLiteral("SELECT Compte, Avant, Apres FROM AuditGestion WHERE Action = ?"), { QStringLiteral("stock ajusté") });
        // Only the successful rows write the one audit line.
        QCOMPARE(audit.next(), statut == 303);
        if (statut == 303) {
            QCOMPARE(audit.value(0).toString(), QStringLiteral("magasin"));
            QCOMPARE(audit.value(1).toString(), QStringLiteral("QteEnStock=10"));
            // Apres holds the new stock, the signed amount as typed and the reason, one per line.
            // For the breakage row that is QteEnStock=0, Ajustement=-10, Motif=Casse.
            QCOMPARE(audit.value(2).toString(), QStringLiteral("QteEnStock=%1\nAjustement=%2\nMotif=%3").arg(stock).arg(quantite, motif));
        }
    }

    // An article's picture: only a real picture within the bounds, sent by a
    // storekeeper with the session's token, reaches ImageProduit, under the
    // article's image name, and is what the fiche then shows.
    void imageArticle_data()
    {
        QTest::addColumn<QString>("compte");
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<bool>("avecJeton");
        QTest::addColumn<int>("statut");
        // A real 40 × 30 PNG built in memory.
        QByteArray png;
        {
            QBuffer tampon(&png);
            tampon.open(QIODevice::WriteOnly);
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            QVERIFY(image.save(&tampon, "PNG"));
        }
        QByteArray geante;
        {
            QBuffer tampon(&geante);
            tampon.open(QIODevice::WriteOnly);
            QImage image(ImageArticle::CoteMax + 1, 2, QImage::Format_RGB32);
            image.fill(Qt::white);
            QVERIFY(image.save(&tampon, "PNG"));
        }
        QTest::newRow("png du magasinier") << "magasin" << png << true << 303;
        QTest::newRow("texte nommé .png") << "magasin" << QByteArray("<html>pas une image</html>") << true << 400;
        // The first half of a valid PNG, which fails to decode.
        QTest::newRow("png tronqué") << "magasin" << png.left(png.size() / 2) << true << 400;
        QTest::newRow("trop de pixels") << "magasin" << geante << true << 400;
        // A valid PNG followed by TailleMax zero bytes, which exceeds the byte limit.
        QTest::newRow("trop lourde") << "magasin" << png + QByteArray(ImageArticle::TailleMax, '\0') << true << 400;
        // Right account and right picture, but sent without the session's token.
        QTest::newRow("sans jeton") << "magasin" << png << false << 403;
        // A reader is refused for the role even with a valid token.
        QTest::newRow("lecteur") << "lecteur" << png << true << 403;
    }

    void imageArticle()
    {
        QFETCH(QString, compte);
        QFETCH(QByteArray, contenu);
        QFETCH(bool, avecJeton);
        QFETCH(int, statut);
        auto c = client();
        // Both accounts used here share the non-administrator password.
        QCOMPARE(c->connecter(compte, MotDePasseAutres), 303);
        QCOMPARE(c->get(QStringLiteral("/articles/fiche?no=1013")).statut, 200);
        // When avecJeton is false, an empty token is passed in place of the default.
        const ClientGestion::Reponse r = c->envoyerFichier(QStringLiteral("/articles/image?no=1013&nom=lunettes.png"), contenu,
            avecJeton ? std::nullopt : std::optional<QString>(QString()));
        QCOMPARE(r.statut, statut);
        const bool prise = statut == 303;
        // A refused upload writes neither the picture nor an audit line.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM ImageProduit")), prise ? 1 : 0);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), prise ? 1 : 0);
        const ClientGestion::Reponse vue = c->get(QStringLiteral("/articles/image?no=1013"));
        // Asking for the picture gives 404 when none was stored.
        QCOMPARE(vue.statut, prise ? 200 : 404);
        if (!prise)
            return;
        // Success leads back to the fiche with ok=image.
        QCOMPARE(r.location, QByteArray("/articles/fiche?no=1013&ok=image"));
        QCOMPARE(vue.corps, contenu);
        QSqlQuery q = m_base->executer(QStringLiteral("SELECT ArticleEnStock.Image, ImageProduit.Picture FROM ArticleEnStock "
                                                      "INNER JOIN ImageProduit ON ImageProduit.RefImage = ArticleEnStock.Image "
                                                      "WHERE ArticleEnStock.Reference = 1013"),
            {});
        QVERIFY(q.next());
        // The article's Image column names the stored picture article-1013, not the uploaded file
        // name, and the bytes are kept unchanged.
        QCOMPARE(q.value(0).toString(), QStringLiteral("article-1013"));
        QCOMPARE(q.value(1).toByteArray(), contenu);
    }

    // A request past the bound is refused before the server keeps it whole,
    // and the server goes on serving.
    void requeteTropGrandeRefusee()
    {
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("magasin"), MotDePasseAutres), 303);
        c->get(QStringLiteral("/articles/fiche?no=1013"));
        // TailleMaxRequete plus 1 MiB, well past the limit, so the server has to stop before
        // reading it all.
        const ClientGestion::Reponse r = c->envoyerFichier(QStringLiteral("/articles/image?no=1013"),
            QByteArray(ServeurGestion::TailleMaxRequete + 1024 * 1024, 'x'));
        // The answer is 413, or a closed connection when it arrives while the client still sends.
        QVERIFY2(r.statut == 413 || r.statut == 0, qPrintable(QString::number(r.statut)));
        // Nothing is stored from the oversized request.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM ImageProduit")), 0);
        // The same session still gets pages afterwards.
        QCOMPARE(c->get(QStringLiteral("/articles")).statut, 200);
    }

    // The HR workbook sent from the browser goes through the station's own
    // import in a child process; the page follows it to its report. What is
    // not a workbook starts nothing.
    void importClasseur()
    {
        // The child process reads the station's automat.ini from the folder, so the file points at
        // this test's database. On PostgreSQL that is the database gestion followed by m_bases; on
        // SQLite it is the name EPI- followed by m_bases.
        const QString ini = m_postgres
            ? QStringLiteral("[Base de donnée]\nMoteur=POSTGRESQL\nServeur=127.0.0.1\nPort=%1\nNom=gestion%2\nUtilisateur=%3\nP=%4\n")
                  .arg(m_postgres->port())
                  .arg(m_bases)
                  .arg(QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse))
            : QStringLiteral("[Base de donnée]\nMoteur=SQLITE\nNom=EPI-%1\n").arg(m_bases);
        QFile automat(m_dossier.filePath(QStringLiteral("automat.ini")));
        QVERIFY(automat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        automat.write(ini.toUtf8());
        automat.close();
        const QString classeur = m_dossier.filePath(QStringLiteral("effectif.xlsx"));
        // A workbook with one header row and two employees, numbers 40001 and 40002.
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), classeur, QStringLiteral("Rapport 1"),
            QJsonArray { QJsonArray { "Matricule", "Nom", "Prénom", "nom_profil" }, QJsonArray { "40001", "Import", "Un", "Rien" },
                QJsonArray { "40002", "Import", "Deux", "Rien" } }));
        QFile fichier(classeur);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        const QByteArray octets = fichier.readAll();

        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("rh"), MotDePasseAutres), 303);
        QCOMPARE(c->get(QStringLiteral("/import")).statut, 200);
        // A file named .txt is refused with 400 before any import starts, so there is no audit
        // line.
        QCOMPARE(c->envoyerFichier(QStringLiteral("/import?nom=effectif.txt"), "Matricule;Nom\n40003;Texte\n").statut, 400);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 0);
        // The workbook is accepted and the browser is sent back to the import page to follow it.
        const ClientGestion::Reponse envoi = c->envoyerFichier(QStringLiteral("/import?nom=effectif.xlsx"), octets);
        QCOMPARE(envoi.statut, 303);
        QCOMPARE(envoi.location, QByteArray("/import"));
        ClientGestion::Reponse suivi;
        // The import runs in the background, so the page is polled for up to 60 seconds until it
        // reports completion.
        QTRY_VERIFY_WITH_TIMEOUT((suivi = c->get(QStringLiteral("/import"))).corps.contains("Import terminé."), 60000);
        // The report counts 2 rows of 2.
        QVERIFY2(suivi.corps.contains("rows: 2 / 2"), suivi.corps.constData());
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs WHERE MatriculeSalarie IN ('40001', '40002')")), 2);
        // One audit line per imported employee.
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 2);
        // Removed so no later test inherits an ini that points at this test's database.
        automat.remove();
    }

    // Families and sizes: added with the next number, renamed, sizes put in
    // order; a name already used, an empty name or a wrong order changes
    // nothing. Each change is in the audit trail.
    void famillesEtTailles_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("no");
        // Starting data for every row: families 1 Gants and 2 Masques; sizes 6 M at order 20 and 7
        // L at order 30. A new family takes the next number, 3, and a new size 8. The name gants
        // clashes with Gants despite the case (409). A blank name or a negative order gets 400,
        // and an unknown size number gets 404.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("ordre");
        QTest::addColumn<int>("statut");
        QTest::addColumn<QString>("verification"); // SQL giving 1 when the change is there
        QTest::newRow("famille ajoutée") << "famille"
                                         << "0"
                                         << "Casques"
                                         << "" << 303
                                         << "SELECT COUNT(*) FROM Familles WHERE NoFamille = 3 AND NomFamille = 'Casques'";
        QTest::newRow("famille renommée") << "famille"
                                          << "2"
                                          << "Masques FFP2"
                                          << "" << 303
                                          << "SELECT COUNT(*) FROM Familles WHERE NoFamille = 2 AND NomFamille = 'Masques FFP2'";
        QTest::newRow("famille en double") << "famille"
                                           << "0"
                                           << "gants"
                                           << "" << 409 << "";
        QTest::newRow("famille sans nom") << "famille"
                                          << "1"
                                          << "  "
                                          << "" << 400 << "";
        QTest::newRow("taille ajoutée") << "taille"
                                        << "0"
                                        << "XL"
                                        << "40" << 303
                                        << "SELECT COUNT(*) FROM Tailles WHERE NoTaille = 8 AND Taille = 'XL' AND Ordre = 40";
        QTest::newRow("taille réordonnée") << "taille"
                                           << "7"
                                           << "L"
                                           << "5" << 303
                                           << "SELECT COUNT(*) FROM Tailles WHERE NoTaille = 7 AND Ordre = 5";
        QTest::newRow("ordre invalide") << "taille"
                                        << "7"
                                        << "L"
                                        << "-1" << 400 << "";
        QTest::newRow("taille inconnue") << "taille"
                                         << "99"
                                         << "XXL"
                                         << "50" << 404 << "";
    }

    void famillesEtTailles()
    {
        QFETCH(QString, action);
        QFETCH(QString, no);
        QFETCH(QString, nom);
        QFETCH(QString, ordre);
        QFETCH(int, statut);
        QFETCH(QString, verification);
        // The fixed starting data, inserted directly so there are no audit lines.
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (1, 'Gants'), (2, 'Masques')"), {}).isActive());
        QVERIFY(m_base->executer(QStringLiteral("INSERT INTO Tailles (NoTaille, Taille, Ordre) VALUES (6, 'M', 20), (7, 'L', 30)"), {}).isActive());
        // Both tables as sorted text lines, compared before and after to prove a refused request
        // changed nothing.
        const auto etat = [this] {
            QStringList lignes;
            for (const QString& sql : { QStringLiteral("SELECT NoFamille, NomFamille, NULL FROM Familles ORDER BY 1"),
                     QStringLiteral("SELECT NoTaille, Taille, Ordre FROM Tailles ORDER BY 1") }) {
                QSqlQuery q = m_base->executer(sql, {});
                while (q.next())
                    lignes << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
            }
            return lignes;
        };
        const QStringList avant = etat();
        auto c = client();
        QCOMPARE(c->connecter(QStringLiteral("magasin"), MotDePasseAutres), 303);
        QCOMPARE(c->get(QStringLiteral("/familles")).statut, 200);
        QList<QPair<QString, QString>> champs { { QStringLiteral("no"), no }, { QStringLiteral("nom"), nom } };
        // Only sizes take an order field.
        if (action == QLatin1String("taille"))
            champs.append({ QStringLiteral("ordre"), ordre });
        // The path is chosen by the row: /familles/famille or /familles/taille.
        const ClientGestion::Reponse r = c->post(QStringLiteral("/familles/") + action, champs);
        QCOMPARE(r.statut, statut);
        if (statut != 303) {
            QCOMPARE(etat(), avant);
            QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 0);
            return;
        }
        // The row's own SQL must find the change exactly once, with one audit line for it.
        QCOMPARE(compter(verification), 1);
        QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM AuditGestion")), 1);
        // The list page shows the new name as Html::echapper writes it.
        QVERIFY(c->get(QStringLiteral("/familles")).corps.contains(Html::echapper(nom).toUtf8()));
    }

    void httpEnClairRefuse()
    {
        QTcpSocket prise;
        QByteArray recu;
        // Collects whatever the server sends, to check below that it is not an HTTP answer.
        connect(&prise, &QTcpSocket::readyRead, this, [&] { recu += prise.readAll(); });
        prise.connectToHost(QHostAddress::LocalHost, m_port);
        // The TCP connection itself is accepted; only what follows is refused.
        QTRY_COMPARE(prise.state(), QAbstractSocket::ConnectedState);
        // A plain-text HTTP request on the TLS port.
        prise.write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // The server drops the connection without an HTTP answer.
        QTRY_COMPARE_WITH_TIMEOUT(prise.state(), QAbstractSocket::UnconnectedState, 10000);
        // Whatever came back, if anything, is not an HTTP status line.
        QVERIFY2(!recu.startsWith("HTTP/"), recu.constData());
    }

    void fichiersStatiquesEtPageInconnue()
    {
        auto c = client();
        // Static files are served without log-in. The ini file's name under /static is not served.
        QCOMPARE(c->get(QStringLiteral("/static/gestion.js")).statut, 200);
        QCOMPARE(c->get(QStringLiteral("/static/automat.ini")).statut, 404);
        QCOMPARE(c->connecter(QStringLiteral("lecteur"), MotDePasseAutres), 303);
        // Even when logged in, a path no page claims gives 404.
        QCOMPARE(c->get(QStringLiteral("/nulle-part")).statut, 404);
    }
};

// Builds the application object that sockets and timers need, then runs every private slot as a
// test, with init and cleanup around each.
QTEST_MAIN(TstServeurGestion)
#include "tst_serveurgestion.moc"
