/*
 * Tests VerificationReseau, which reports the database link to an IndicateurReseau and, on an
 * outage, shows "PROBLEME DE RESEAU" and logs "Coupure reseau Ethernet" once per outage. It also
 * tests the per-engine rules that decide whether an SQL error means a lost link. StationReseau
 * simulates an outage on an SQLite station by closing the connection and putting a folder where
 * the database file was, and retablir undoes this. A PostgreSQL case freezes a real server to
 * check that detection happens without any call and that later checks are not held up. The
 * data-driven case feeds each Dialecte error texts and native codes.
 */
#include "support/DossierStation.h"
#include "support/ServeurPostgres.h"

#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeSysteme.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/postgresql/DialectePostgres.h"
#include "data/sqlite/DialecteSqlite.h"
#include "data/sqlserver/DialecteSqlServer.h"
#include "integration/IndicateurReseau.h"
#include "integration/VerificationReseau.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Records each state the check reports, in order, so tests can compare the whole sequence or only
// the last entry.
class IndicateurEspion : public IndicateurReseau
{
public:
    void afficherEtatReseau(bool connecte) override { etats.append(connecte); }
    QList<bool> etats;
};

// A station whose embedded database can be taken away and given back.
struct StationReseau
{
    // The engine is set to SQLite before Base::ouvrir so that a file database is opened, and its
    // path is kept for couper and retablir. The base is handed to the station only after it is
    // opened.
    StationReseau()
        : horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)))
        , station(dossier.dossier(), horloge, afficheur)
        , reseau(station, &indicateur)
    {
        afficheur.ajouterSortie(&ecran);
        dossier.creerJournal();
        station.parametres.Moteur = QStringLiteral("SQLITE");
        base = Base::ouvrir(station);
        station.setBase(base.get());
        fichier = Base::fichierSqlite(station);
    }

    // The server goes away: the link drops, and the file cannot be opened
    // (a folder stands where the database was).
    void couper()
    {
        // Closing forces the next check to reopen, and the folder at the file's path makes that
        // reopening fail instead of creating a fresh file.
        base->connexion().close();
        QVERIFY(QFile::rename(fichier, fichier + QStringLiteral(".ailleurs")));
        QVERIFY(QDir().mkdir(fichier));
    }

    void retablir()
    {
        // The folder must be removed first, because renaming the file back needs its path to be
        // free.
        QVERIFY(QDir().rmdir(fichier));
        QVERIFY(QFile::rename(fichier + QStringLiteral(".ailleurs"), fichier));
    }

    // Counts only log lines from VerifierConnexionReseau whose message is the outage text, and
    // adds each comparison as 0 or 1.
    int coupuresJournal() const
    {
        int n = 0;
        for (const QStringList& ligne : dossier.erreursJournal())
            n += ligne.value(1) == QLatin1String("VerifierConnexionReseau") && ligne.value(2) == QLatin1String("Coupure reseau Ethernet");
        return n;
    }

    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    IndicateurEspion indicateur;
    VerificationReseau reseau;
    std::unique_ptr<Base> base;
    QString fichier;
};

} // namespace

class TestVerificationReseau : public QObject
{
    Q_OBJECT

private slots:
    void liaisonBonne()
    {
        StationReseau s;
        QVERIFY(s.base->estOuverte());
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { true });
        QCOMPARE(s.coupuresJournal(), 0);
        QVERIFY(s.ecran.messages().isEmpty());
    }

    void coupurePuisRetour()
    {
        StationReseau s;
        s.couper();
        // A failed check advances the virtual clock by at least 2 s, so its wait is measured on
        // the station clock.
        const QDateTime debut = s.horloge.maintenant();
        s.reseau.VerifierConnexionReseau();

        QCOMPARE(s.coupuresJournal(), 1);
        // The outage message has an empty second line.
        QVERIFY(s.ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
        QVERIFY(debut.secsTo(s.horloge.maintenant()) >= 2);

        // Still down: still red, the same outage is not logged again.
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.coupuresJournal(), 1);
        QCOMPARE(s.indicateur.etats.last(), false);

        // After the file is restored the check reconnects, turns green, and the station's tables
        // can be queried again.
        s.retablir();
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats.last(), true);
        QVERIFY(s.base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).isActive());
        // The link is good again: the next check says nothing.
        s.ecran.vider();
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats.last(), true);
        QVERIFY(s.ecran.messages().isEmpty());
        QCOMPARE(s.coupuresJournal(), 1);

        // Another outage is another line.
        s.couper();
        s.reseau.VerifierConnexionReseau();
        // A good check between the two outages lets the second one add its own log line.
        QCOMPARE(s.coupuresJournal(), 2);
        s.retablir();
    }

    // A frozen server (its processes stopped, TCP still acknowledged by the
    // kernel) on an idle station: red, the message and one log line within
    // 15 s; a check meanwhile does not wait on it; back by itself after.
    void serveurGeleSignaleEtRetabli()
    {
        // The case needs the PostgreSQL server programs and is skipped without them.
        if (ServeurPostgres::dossierProgrammes().isEmpty())
            QSKIP("PostgreSQL server programs not installed (package postgresql)");
        ServeurPostgres serveur;
        QString erreur;
        QVERIFY2(serveur.demarrer(erreur), qPrintable(erreur));
        QVERIFY2(serveur.creerBase(QStringLiteral("reseau"), erreur), qPrintable(erreur));
        // The port and credentials come from the test server, and the connection, query and
        // monitoring settings are read by LecteurParametres from this ini.
        DossierStation dossier(QStringLiteral("[Base de donnée]\nMoteur=POSTGRESQL\nServeur=127.0.0.1\nPort=%1\nNom=reseau\n"
                                              "Utilisateur=%2\nP=%3\nDelaiConnexion=2\nDelaiRequete=3\nSurveillanceServeur=1\n")
                                   .arg(serveur.port())
                                   .arg(QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse)));
        dossier.creerJournal();
        // The real system clock is used because the frozen server must be noticed in real time
        // while the station sits idle.
        HorlogeSysteme horloge;
        Afficheur afficheur;
        EnregistreurAffichage ecran;
        afficheur.ajouterSortie(&ecran);
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        auto base = Base::ouvrir(station);
        QVERIFY(base->estOuverte());
        station.setBase(base.get());
        IndicateurEspion indicateur;
        VerificationReseau reseau(station, &indicateur);
        reseau.VerifierConnexionReseau();
        QCOMPARE(indicateur.etats, QList<bool> { true });
        // Unlike coupuresJournal, this counts every log line from VerifierConnexionReseau,
        // whatever its text.
        const auto coupures = [&] {
            int n = 0;
            for (const QStringList& ligne : dossier.erreursJournal())
                n += ligne.value(1) == QLatin1String("VerifierConnexionReseau");
            return n;
        };

        QVERIFY(serveur.geler());
        QElapsedTimer duree;
        duree.start();
        // QTRY processes events while polling, so the state turns red without any call to
        // VerifierConnexionReseau.
        QTRY_VERIFY_WITH_TIMEOUT(!indicateur.etats.isEmpty() && !indicateur.etats.last(), 15000);
        QVERIFY2(duree.elapsed() < 15000, qPrintable(QString::number(duree.elapsed())));
        QVERIFY(ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        duree.restart();
        // A check made during the freeze must return within 1 s and stay red instead of waiting on
        // the server.
        reseau.VerifierConnexionReseau();
        QVERIFY2(duree.elapsed() < 1000, qPrintable(QString::number(duree.elapsed())));
        QCOMPARE(indicateur.etats.last(), false);
        QVERIFY(!base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).isActive());
        QCOMPARE(coupures(), 1);

        QVERIFY(serveur.degeler());
        // The link comes back by itself once the server resumes, and the recovery adds no log
        // line.
        QTRY_VERIFY_WITH_TIMEOUT(indicateur.etats.last(), 15000);
        QVERIFY(base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).isActive());
        QCOMPARE(coupures(), 1);
    }

    void baseVideNeCompteePasCommeRetablie()
    {
        // The reconnection reaches something, but not the station's data.
        StationReseau s;
        // The file is moved away without leaving a folder, so reopening reaches an empty new
        // database that lacks the station's tables, and the link must still count as down.
        s.base->connexion().close();
        QVERIFY(QFile::rename(s.fichier, s.fichier + QStringLiteral(".ailleurs")));
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
    }

    void sansBase()
    {
        StationReseau s;
        // With no base at all, the check reports red and logs one outage.
        s.station.setBase(nullptr);
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
        QCOMPARE(s.coupuresJournal(), 1);
    }

    // Each engine has its own rule.
    void erreurReseau_data()
    {
        QTest::addColumn<QString>("moteur");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("reseau");

        // For SQL Server, code 08S01, a DBNETLIB text and code 3709 each count as a lost link,
        // while object error 208 does not.
        QTest::newRow("SQL Server, liaison de communication") << "SQLSERVER"
                                                              << "[Microsoft][ODBC SQL Server Driver]Échec de la liaison de communication"
                                                              << "08S01" << true;
        QTest::newRow("SQL Server, DBNETLIB") << "SQLSERVER"
                                              << "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server n'existe pas"
                                              << "17" << true;
        QTest::newRow("SQL Server, 3709") << "SQLSERVER"
                                          << "connexion fermee"
                                          << "3709" << true;
        QTest::newRow("SQL Server, autre") << "SQLSERVER"
                                           << "Nom d'objet 'InfoSociete' non valide."
                                           << "208" << false;
        // A PostgreSQL connection text means nothing to the SQL Server rule, so each engine reads
        // only its own errors.
        QTest::newRow("SQL Server, texte PostgreSQL") << "SQLSERVER"
                                                      << "server closed the connection unexpectedly"
                                                      << "" << false;
        // For PostgreSQL, connection class 08 and shutdown or startup codes 57P01 to 57P03 count.
        QTest::newRow("PostgreSQL, classe 08") << "POSTGRESQL"
                                               << "could not open connection"
                                               << "08006" << true;
        QTest::newRow("PostgreSQL, arret administrateur") << "POSTGRESQL"
                                                          << "FATAL: terminating connection due to administrator command"
                                                          << "57P01" << true;
        QTest::newRow("PostgreSQL, arret brutal") << "POSTGRESQL"
                                                  << "FATAL: terminating connection because of crash of another server process"
                                                  << "57P02" << true;
        QTest::newRow("PostgreSQL, demarrage") << "POSTGRESQL"
                                               << "FATAL: the database system is starting up"
                                               << "57P03" << true;
        // With an empty code, PostgreSQL recognises connection loss from the message text alone.
        QTest::newRow("PostgreSQL, connexion perdue") << "POSTGRESQL"
                                                      << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally"
                                                      << "" << true;
        QTest::newRow("PostgreSQL, plus de connexion") << "POSTGRESQL"
                                                       << "no connection to the server\n"
                                                       << "" << true;
        QTest::newRow("PostgreSQL, serveur injoignable") << "POSTGRESQL"
                                                         << "connection to server at \"127.0.0.1\", port 5433 failed: Connection refused"
                                                         << "" << true;
        // A missing table, a serialization conflict and a failed password are not network errors.
        QTest::newRow("PostgreSQL, table absente") << "POSTGRESQL"
                                                   << "ERROR: relation \"infosociete\" does not exist"
                                                   << "42P01" << false;
        QTest::newRow("PostgreSQL, conflit") << "POSTGRESQL"
                                             << "ERROR: could not serialize access due to concurrent update"
                                             << "40001" << false;
        QTest::newRow("PostgreSQL, mot de passe") << "POSTGRESQL"
                                                  << "FATAL: password authentication failed for user \"station\""
                                                  << "28P01" << false;
        QTest::newRow("PostgreSQL, texte SQL Server") << "POSTGRESQL"
                                                      << "[DBNETLIB] liaison de communication"
                                                      << "" << false;
        // For SQLite, neither a lock nor SQL Server's code and text count.
        QTest::newRow("SQLite, verrou") << "SQLITE"
                                        << "database is locked"
                                        << "5" << false;
        QTest::newRow("SQLite, texte SQL Server") << "SQLITE"
                                                  << "[DBNETLIB] liaison de communication"
                                                  << "3709" << false;
    }

    void erreurReseau()
    {
        QFETCH(QString, moteur);
        QFETCH(QString, texte);
        QFETCH(QString, code);
        QFETCH(bool, reseau);
        // Unknown engine names fall back to the SQLite dialect.
        std::unique_ptr<Dialecte> dialecte;
        if (moteur == QLatin1String("SQLSERVER"))
            dialecte = std::make_unique<DialecteSqlServer>();
        else if (moteur == QLatin1String("POSTGRESQL"))
            dialecte = std::make_unique<DialectePostgres>();
        else
            dialecte = std::make_unique<DialecteSqlite>();
        // The error is built with an empty driver text, the engine message as database text, the
        // statement type and the native code.
        QCOMPARE(dialecte->estErreurReseau(QSqlError(QString(), texte, QSqlError::StatementError, code)), reseau);
    }

    // On every engine: a connection that could not open, or a statement on
    // a connection the driver closed, is a lost link; a statement error on
    // an open connection is the engine's to judge.
    void erreurReseauSurToutMoteur()
    {
        StationReseau s;
        // A statement error on an open connection is left to the engine, and SQLite's rule says it
        // is not a link loss.
        const QSqlError requete(QString(), QStringLiteral("no such table: Ailleurs"), QSqlError::StatementError, QStringLiteral("1"));
        QVERIFY(!VerificationReseau::estErreurReseau(s.base.get(), requete));
        // Without a base there is no engine to ask, so the same statement error still does not
        // count.
        QVERIFY(!VerificationReseau::estErreurReseau(nullptr, requete));
        // A connection error counts as a lost link on any engine, even with a null base.
        const QSqlError ouverture(QString(), QStringLiteral("unable to open database file"), QSqlError::ConnectionError, QStringLiteral("14"));
        QVERIFY(VerificationReseau::estErreurReseau(s.base.get(), ouverture));
        QVERIFY(VerificationReseau::estErreurReseau(nullptr, ouverture));
        s.base->connexion().close();
        // Once the driver's connection is closed, even an empty error counts as a lost link.
        QVERIFY(VerificationReseau::estErreurReseau(s.base.get(), QSqlError()));
    }
};

QTEST_GUILESS_MAIN(TestVerificationReseau)
#include "tst_verificationreseau.moc"
