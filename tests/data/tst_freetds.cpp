// The SQL Server connection string of the station, unchanged, reaches the
// FreeTDS ODBC driver once that driver is declared under the name
// "SQL Server" (here in a private odbcinst.ini, as the README explains for
// /etc/odbcinst.ini). No server listens: the driver itself must answer.
#include "StationDeTest.h"

#include "core/LecteurParametres.h"
#include "data/sqlserver/DialecteSqlServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs against the FreeTDS ODBC driver through unixODBC. initTestCase must run first, because it
// points the driver manager at a private odbcinst.ini. Each test then builds the connection string
// from station parameters, exactly as the station does, and opens a Base with it.
class TestFreeTds : public QObject
{
    Q_OBJECT

private:
    // Holds odbcinst.ini and odbc.ini for the whole life of the test object, so the files named by
    // ODBCSYSINI and ODBCINI stay on disk for every test function.
    QTemporaryDir m_configuration;

    // tests/data/serveur_tds.py: takes one log-in and prints what it carried.
    struct ServeurTds
    {
        // Standard error is forwarded to the test's own output, so script failures show up.
        // Standard output carries only the PORT line and the JSON log-in line.
        QProcess processus;
        quint16 port = 0;

        ServeurTds()
        {
            processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            processus.start(QStringLiteral("python3"), { QStringLiteral(VOVIZUDE_SOURCES "/tests/data/serveur_tds.py") });
            const QByteArray ligne = lireLigne();
            // The first line reads like 'PORT 40123'. mid(5) skips the five characters of 'PORT '
            // and toUInt gives 40123. Any other line leaves port at 0, which the test checks
            // before use.
            if (ligne.startsWith("PORT "))
                port = static_cast<quint16>(ligne.mid(5).toUInt());
        }
        ~ServeurTds()
        {
            // Killed rather than awaited, because the script may still be waiting for a log-in
            // when a test fails early. The wait afterwards is capped at 5 s.
            processus.kill();
            processus.waitForFinished(5000);
        }
        QByteArray lireLigne()
        {
            // Waits in 15 s slices until a whole line is buffered. A timeout or a finished process
            // also ends the loop, and readLine then returns whatever is buffered, possibly
            // nothing.
            while (!processus.canReadLine() && processus.waitForReadyRead(15000)) {
            }
            return processus.readLine().trimmed();
        }
        // A line that is not a JSON object gives an empty object, so every field compared
        // afterwards reads as an empty string.
        QJsonObject login() { return QJsonDocument::fromJson(lireLigne()).object(); }
    };

private slots:
    void initTestCase()
    {
        QFile ini(m_configuration.filePath(QStringLiteral("odbcinst.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The section name must be exactly 'SQL Server' for the station's unchanged 'driver={SQL
        // Server}' to resolve. The library is named by file only, so the dynamic loader's search
        // path has to find it.
        ini.write("[SQL Server]\nDescription=FreeTDS for the station\nDriver=libtdsodbc.so\n");
        ini.close();
        // ODBCINI points at this empty file, so no DSN from the user's own configuration takes
        // part.
        QFile vide(m_configuration.filePath(QStringLiteral("odbc.ini")));
        QVERIFY(vide.open(QIODevice::WriteOnly));
        qputenv("ODBCSYSINI", m_configuration.path().toLocal8Bit());
        qputenv("ODBCINI", vide.fileName().toLocal8Bit());
    }

    void chaineDeConnexionAtteintFreeTds()
    {
        StationDeTest t;
        t.station.parametres.Moteur.clear();
        t.station.parametres.Serveur = QStringLiteral("127.0.0.1");
        t.station.parametres.P = QStringLiteral("secret");
        t.station.parametres.Utilisateur = QStringLiteral("station");
        t.station.ChaineConnexion = LecteurParametres::ChaineConnexion(t.station.parametres);
        QVERIFY(t.station.ChaineConnexion.contains(QStringLiteral("driver={SQL Server}; server=127.0.0.1")));

        Base& base = t.ouvrirBase();
        QCOMPARE(base.dialecte().nom(), QStringLiteral("SQLSERVER"));
        QVERIFY(!base.estOuverte());
        const QString erreur = base.erreurOuverture().text();
        // An error text naming FreeTDS shows the library was loaded and answered by itself. A 'not
        // found' text would mean the name 'SQL Server' did not resolve to a driver.
        QVERIFY2(erreur.contains(QStringLiteral("FreeTDS")), qPrintable(erreur));
        QVERIFY2(!erreur.contains(QStringLiteral("not found"), Qt::CaseInsensitive), qPrintable(erreur));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("Base") });
        // No embedded database is made for a SQL Server station.
        QVERIFY(!t.dossier.existe(QStringLiteral("EPI.db")));
    }

    // What the SQL Server receives at log-in is the account and database as
    // configured, whatever ';' or braces they hold: nothing cut, nothing added.
    void compteAtteintLeServeurTelQuel_data()
    {
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("nom");
        QTest::newRow("simple") << "station"
                                << "secret"
                                << "EPI";
        // A ';' left as is would start a second attribute and switch the database. The server must
        // still receive the whole password.
        QTest::newRow("attribut ajoute") << "station"
                                         << "x;database=master"
                                         << "EPI";
        QTest::newRow("accolade fermante") << "sta}tion"
                                           << "se}cret"
                                           << "EPI";
        QTest::newRow("accolade ouvrante en tete") << "station"
                                                   << "{secret"
                                                   << "EPI";
        QTest::newRow("blancs autour") << "station"
                                       << " secret "
                                       << "EPI";
        QTest::newRow("base entre accolades") << "station"
                                              << "secret"
                                              << "EPI;uid=sa";
    }

    void compteAtteintLeServeurTelQuel()
    {
        QFETCH(QString, utilisateur);
        QFETCH(QString, motDePasse);
        QFETCH(QString, nom);
        ServeurTds serveur;
        QVERIFY2(serveur.port != 0, "the TDS stand-in did not start");
        // FreeTDS takes its port from TDSPORT. The variable is removed right after the opening, so
        // later cases never aim at a port whose script is gone.
        qputenv("TDSPORT", QByteArray::number(serveur.port));
        StationDeTest t;
        t.station.parametres.Moteur.clear();
        t.station.parametres.Serveur = QStringLiteral("127.0.0.1");
        t.station.parametres.Nom = nom;
        t.station.parametres.Utilisateur = utilisateur;
        t.station.parametres.P = motDePasse;
        t.station.ChaineConnexion = LecteurParametres::ChaineConnexion(t.station.parametres);

        QVERIFY(!t.ouvrirBase().estOuverte());
        qunsetenv("TDSPORT");
        // Read only after the opening attempt, because the script prints its line once it has
        // received the log-in.
        const QJsonObject login = serveur.login();
        QCOMPARE(login.value(QStringLiteral("utilisateur")).toString(), utilisateur);
        QCOMPARE(login.value(QStringLiteral("motDePasse")).toString(), motDePasse);
        QCOMPARE(login.value(QStringLiteral("base")).toString(), nom);
    }
};

QTEST_GUILESS_MAIN(TestFreeTds)
#include "tst_freetds.moc"
