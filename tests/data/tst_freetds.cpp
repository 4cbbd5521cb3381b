// The SQL Server connection string of the station, unchanged, reaches the
// FreeTDS ODBC driver once that driver is declared under the name
// "SQL Server" (here in a private odbcinst.ini, as the README explains for
// /etc/odbcinst.ini). No server listens: the driver itself must answer.
#include "StationDeTest.h"

#include "core/LecteurParametres.h"
#include "data/sqlserver/DialecteSqlServer.h"

#include <QTemporaryDir>
#include <QTest>

class TestFreeTds : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_configuration;

private slots:
    void initTestCase()
    {
        QFile ini(m_configuration.filePath(QStringLiteral("odbcinst.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SQL Server]\nDescription=FreeTDS for the station\nDriver=libtdsodbc.so\n");
        ini.close();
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
        QVERIFY2(erreur.contains(QStringLiteral("FreeTDS")), qPrintable(erreur));
        QVERIFY2(!erreur.contains(QStringLiteral("not found"), Qt::CaseInsensitive), qPrintable(erreur));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("Base") });
        // No embedded database is made for a SQL Server station.
        QVERIFY(!t.dossier.existe(QStringLiteral("EPI.db")));
    }
};

QTEST_GUILESS_MAIN(TestFreeTds)
#include "tst_freetds.moc"
