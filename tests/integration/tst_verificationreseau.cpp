#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/postgresql/DialectePostgres.h"
#include "data/sqlite/DialecteSqlite.h"
#include "data/sqlserver/DialecteSqlServer.h"
#include "integration/IndicateurReseau.h"
#include "integration/VerificationReseau.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

class IndicateurEspion : public IndicateurReseau
{
public:
    void afficherEtatReseau(bool connecte) override { etats.append(connecte); }
    QList<bool> etats;
};

// A station whose embedded database can be taken away and given back.
struct StationReseau
{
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
        base->connexion().close();
        QVERIFY(QFile::rename(fichier, fichier + QStringLiteral(".ailleurs")));
        QVERIFY(QDir().mkdir(fichier));
    }

    void retablir()
    {
        QVERIFY(QDir().rmdir(fichier));
        QVERIFY(QFile::rename(fichier + QStringLiteral(".ailleurs"), fichier));
    }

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
        const QDateTime debut = s.horloge.maintenant();
        s.reseau.VerifierConnexionReseau();

        QCOMPARE(s.coupuresJournal(), 1);
        QVERIFY(s.ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
        QVERIFY(debut.secsTo(s.horloge.maintenant()) >= 2);

        // Still down: one more line, still red.
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.coupuresJournal(), 2);
        QCOMPARE(s.indicateur.etats.last(), false);

        s.retablir();
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats.last(), true);
        QVERIFY(s.base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).isActive());
        // The link is good again: the next check says nothing.
        s.ecran.vider();
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats.last(), true);
        QVERIFY(s.ecran.messages().isEmpty());
        QCOMPARE(s.coupuresJournal(), 3);
    }

    void baseVideNeCompteePasCommeRetablie()
    {
        // The reconnection reaches something, but not the station's data.
        StationReseau s;
        s.base->connexion().close();
        QVERIFY(QFile::rename(s.fichier, s.fichier + QStringLiteral(".ailleurs")));
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
    }

    void sansBase()
    {
        StationReseau s;
        s.station.setBase(nullptr);
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
        QCOMPARE(s.coupuresJournal(), 1);
    }

    // Each engine has its own rule; a connection that could not open counts
    // on every engine.
    void erreurReseau_data()
    {
        QTest::addColumn<QString>("moteur");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("reseau");

        const int requete = QSqlError::StatementError;
        QTest::newRow("SQL Server, liaison de communication") << "SQLSERVER" << "[Microsoft][ODBC SQL Server Driver]Échec de la liaison de communication" << "08S01" << requete << true;
        QTest::newRow("SQL Server, DBNETLIB") << "SQLSERVER" << "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server n'existe pas" << "17" << requete << true;
        QTest::newRow("SQL Server, 3709") << "SQLSERVER" << "connexion fermee" << "3709" << requete << true;
        QTest::newRow("SQL Server, autre") << "SQLSERVER" << "Nom d'objet 'InfoSociete' non valide." << "208" << requete << false;
        QTest::newRow("SQL Server, texte PostgreSQL") << "SQLSERVER" << "server closed the connection unexpectedly" << "" << requete << false;
        QTest::newRow("PostgreSQL, classe 08") << "POSTGRESQL" << "could not open connection" << "08006" << requete << true;
        QTest::newRow("PostgreSQL, arret administrateur") << "POSTGRESQL" << "FATAL: terminating connection due to administrator command" << "57P01" << requete << true;
        QTest::newRow("PostgreSQL, arret brutal") << "POSTGRESQL" << "FATAL: terminating connection because of crash of another server process" << "57P02" << requete << true;
        QTest::newRow("PostgreSQL, demarrage") << "POSTGRESQL" << "FATAL: the database system is starting up" << "57P03" << requete << true;
        QTest::newRow("PostgreSQL, connexion perdue") << "POSTGRESQL" << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally" << "" << requete << true;
        QTest::newRow("PostgreSQL, plus de connexion") << "POSTGRESQL" << "no connection to the server\n" << "" << requete << true;
        QTest::newRow("PostgreSQL, serveur injoignable") << "POSTGRESQL" << "connection to server at \"127.0.0.1\", port 5433 failed: Connection refused" << "" << requete << true;
        QTest::newRow("PostgreSQL, table absente") << "POSTGRESQL" << "ERROR: relation \"infosociete\" does not exist" << "42P01" << requete << false;
        QTest::newRow("PostgreSQL, conflit") << "POSTGRESQL" << "ERROR: could not serialize access due to concurrent update" << "40001" << requete << false;
        QTest::newRow("PostgreSQL, texte SQL Server") << "POSTGRESQL" << "[DBNETLIB] liaison de communication" << "" << requete << false;
        QTest::newRow("SQLite, jamais") << "SQLITE" << "database is locked" << "5" << requete << false;
        QTest::newRow("SQLite, texte SQL Server") << "SQLITE" << "[DBNETLIB] liaison de communication" << "3709" << requete << false;
        QTest::newRow("SQLite, ouverture impossible") << "SQLITE" << "unable to open database file" << "14" << int(QSqlError::ConnectionError) << true;
        QTest::newRow("PostgreSQL, ouverture impossible") << "POSTGRESQL" << "password authentication failed" << "28P01" << int(QSqlError::ConnectionError) << true;
    }

    void erreurReseau()
    {
        QFETCH(QString, moteur);
        QFETCH(QString, texte);
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(bool, reseau);
        std::shared_ptr<const Dialecte> dialecte;
        if (moteur == QLatin1String("SQLSERVER"))
            dialecte = std::make_shared<DialecteSqlServer>();
        else if (moteur == QLatin1String("POSTGRESQL"))
            dialecte = std::make_shared<DialectePostgres>();
        else
            dialecte = std::make_shared<DialecteSqlite>();
        const Base base(dialecte, QStringLiteral("inutilisee"));
        const QSqlError erreur(QString(), texte, QSqlError::ErrorType(type), code);
        QCOMPARE(VerificationReseau::estErreurReseau(&base, erreur), reseau);
        QCOMPARE(VerificationReseau::estErreurReseau(nullptr, erreur), type == QSqlError::ConnectionError);
    }
};

QTEST_GUILESS_MAIN(TestVerificationReseau)
#include "tst_verificationreseau.moc"
