#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "data/Base.h"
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

    void erreurReseau_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("reseau");

        QTest::newRow("liaison de communication") << "[Microsoft][ODBC SQL Server Driver]Échec de la liaison de communication" << "08S01" << true;
        QTest::newRow("DBNETLIB") << "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server n'existe pas" << "17" << true;
        QTest::newRow("3709") << "connexion fermee" << "3709" << true;
        QTest::newRow("autre") << "no such table: InfoSociete" << "1" << false;
    }

    void erreurReseau()
    {
        QFETCH(QString, texte);
        QFETCH(QString, code);
        QFETCH(bool, reseau);
        QCOMPARE(VerificationReseau::estErreurReseau(QSqlError(QString(), texte, QSqlError::StatementError, code)), reseau);
    }
};

QTEST_GUILESS_MAIN(TestVerificationReseau)
#include "tst_verificationreseau.moc"
