/*
 * Tests PortsSerie in two ways: how a port number maps to a device path through the [PortCom]
 * section of automat.ini, and how the badge reader port is searched over real pseudo-terminals.
 * PairePseudoTerminaux runs socat to create two linked ptys, published as symbolic links in the
 * temporary station folder. automatIni then writes a settings file in which every port leads to a
 * missing file except the chosen ones, so only those ports can open. The station-level tests check
 * three things: the search changes only the in-memory setting, port 1 starts no search, and a
 * failed search logs one error.
 */
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "peripherals/PortsSerie.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Two linked pseudo-terminals made by socat, reachable through symbolic
// links in the station folder: real serial devices for the port search.
class PairePseudoTerminaux
{
public:
    // Both link paths are computed before socat starts, because socat creates the links itself
    // once its ptys exist.
    explicit PairePseudoTerminaux(const DossierStation& dossier)
        : lienA(dossier.chemin(nomUnique(dossier, QLatin1Char('A'))))
        , lienB(dossier.chemin(nomUnique(dossier, QLatin1Char('B'))))
    {
        // Each address is a raw pty without echo, published at its link path, so the port search
        // sees an ordinary tty device.
        m_socat.start(QStringLiteral("socat"),
            { QStringLiteral("pty,raw,echo=0,link=") + lienA, QStringLiteral("pty,raw,echo=0,link=") + lienB });
    }

    ~PairePseudoTerminaux()
    {
        // In the tests the pair is declared after the folder, so it is destroyed first. Stopping
        // socat here ends it before QTemporaryDir removes the folder holding its links.
        m_socat.terminate();
        m_socat.waitForFinished(3000);
    }

    // Must be called before automat.ini is written, since the links only appear once socat has
    // created its ptys. The process gets 3 s to start, and the two links get 5 s to show up.
    bool pret()
    {
        return m_socat.waitForStarted(3000)
            && QTest::qWaitFor([&] { return QFileInfo::exists(lienA) && QFileInfo::exists(lienB); }, 5000);
    }

    const QString lienA;
    const QString lienB;

private:
    // The serial port's lock file is named after the device's file name:
    // names unique to the folder keep tests running side by side apart.
    static QString nomUnique(const DossierStation& dossier, QChar lettre)
    {
        // chopped(1) drops the trailing '/' so fileName() yields the folder's own name: a folder
        // ".../abc123/" gives "ttyabc123A" and "ttyabc123B".
        return QStringLiteral("tty") + QFileInfo(dossier.dossier().chopped(1)).fileName() + lettre;
    }

    QProcess m_socat;
};

// automat.ini whose ports 2 to 40 lead nowhere but for the given ones.
QString automatIni(const DossierStation& dossier, const QMap<int, QString>& ports, int portLecteur = 3, int portModem = 0)
{
    // The reader port defaults to 3 and the modem to 0, so most rows have no modem port to skip.
    QString texte = QStringLiteral("[PortCom]\nPortLecteurBadge=%1\nPortModem=%2\n").arg(portLecteur).arg(portModem);
    // Port 1 gets no key here; ports 2 to 40 without a pty point at "absentN" in the folder, a
    // file that never exists, so opening them fails.
    for (int numero = 2; numero <= 40; ++numero) {
        texte += QStringLiteral("COM%1=%2\n")
                     .arg(numero)
                     .arg(ports.value(numero, dossier.chemin(QStringLiteral("absent%1").arg(numero))));
    }
    return texte;
}

// A fixed start for the virtual clock, so runs do not depend on the time they happen.
const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

} // namespace

class TestPortsSerie : public QObject
{
    Q_OBJECT

private slots:
    // As the rows show, the section and key are matched without regard to case, and the value is
    // trimmed. A missing key, an empty value or a key in another section falls back to
    // /dev/ttyS(N-1): port 5 gives /dev/ttyS4.
    void peripheriqueDuNumero_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("peripherique");
        QTest::newRow("cle COM1") << QStringLiteral("[PortCom]\nCOM1=/dev/ttyUSB0\n") << 1 << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("cle en minuscules, blancs") << QStringLiteral("[portcom]\ncom12 =  /dev/ttyACM1 \n") << 12
                                                   << QStringLiteral("/dev/ttyACM1");
        QTest::newRow("sans cle: port 1") << QStringLiteral("[PortCom]\nCOM2=/dev/ttyUSB0\n") << 1 << QStringLiteral("/dev/ttyS0");
        QTest::newRow("sans cle: port 5") << QString() << 5 << QStringLiteral("/dev/ttyS4");
        QTest::newRow("cle vide: port 3") << QStringLiteral("[PortCom]\nCOM3=\n") << 3 << QStringLiteral("/dev/ttyS2");
        QTest::newRow("cle d'une autre section") << QStringLiteral("[Badge]\nCOM2=/dev/ttyUSB0\n") << 2
                                                 << QStringLiteral("/dev/ttyS1");
    }

    void peripheriqueDuNumero()
    {
        QFETCH(QString, ini);
        QFETCH(int, numero);
        QFETCH(QString, peripherique);
        // An empty QString writes no automat.ini at all, so the row "sans cle: port 5" reads from
        // a file that does not exist.
        DossierStation dossier(ini);
        PortsSerie ports(dossier.chemin(QStringLiteral("automat.ini")), nullptr);
        QCOMPARE(ports.peripherique(numero), peripherique);
    }

    // The rows describe the search. Ports are tried from 2 upward and the first that opens is
    // returned. The modem port is skipped without using up a try. After 30 tries the search stops
    // and returns 0, so it normally covers ports 2 to 31. With the modem on port 5, one port
    // inside that range is skipped and the last try moves to 32.
    void rechercheSurDesPseudoTerminaux_data()
    {
        QTest::addColumn<int>("portA");
        QTest::addColumn<int>("portB");
        QTest::addColumn<int>("portModem");
        QTest::addColumn<int>("trouve");
        QTest::newRow("premier port qui s'ouvre") << 4 << 6 << 0 << 4;
        QTest::newRow("port 2 essaye d'abord") << 2 << 3 << 0 << 2;
        QTest::newRow("port du modem saute") << 4 << 6 << 4 << 6;
        QTest::newRow("modem sur 2: on commence a 3") << 2 << 3 << 2 << 3;
        QTest::newRow("30e essai: port 31") << 31 << 35 << 0 << 31;
        QTest::newRow("au-dela de 30 essais: rien") << 32 << 35 << 0 << 0;
        QTest::newRow("modem saute sans compter un essai: port 32") << 32 << 35 << 5 << 32;
    }

    void rechercheSurDesPseudoTerminaux()
    {
        QFETCH(int, portA);
        QFETCH(int, portB);
        QFETCH(int, portModem);
        QFETCH(int, trouve);
        DossierStation dossier;
        PairePseudoTerminaux paire(dossier);
        QVERIFY(paire.pret());
        QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"),
            automatIni(dossier, { { portA, paire.lienA }, { portB, paire.lienB } })));
        PortsSerie ports(dossier.chemin(QStringLiteral("automat.ini")), nullptr);

        QCOMPARE(ports.chercherPortLecteurBadge(portModem), trouve);
    }

    // The station-level search uses the port it finds for this run only: the setting in memory
    // changes while automat.ini stays byte for byte the same.
    void rechercheAuDemarrageRemplaceLePortPourCetteExecution()
    {
        DossierStation dossier;
        PairePseudoTerminaux paire(dossier);
        QVERIFY(paire.pret());
        const QString ini = automatIni(dossier, { { 5, paire.lienA } });
        QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"), ini));
        const QByteArray avant = dossier.lire(QStringLiteral("automat.ini"));
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        // Port 3 leads to "absent3" in this file, so the configured port cannot open and a search
        // has to replace it.
        station.parametres.PortLecteurBadge = 3;

        PortsSerie::RechercherPortLecteurBadge(station);

        QCOMPARE(station.parametres.PortLecteurBadge, 5);
        QCOMPARE(dossier.lire(QStringLiteral("automat.ini")), avant);
    }

    // A reader on port 1 starts no search, even though port 2 here would open.
    void portLecteur1NeDeclenchePasDeRecherche()
    {
        DossierStation dossier;
        PairePseudoTerminaux paire(dossier);
        QVERIFY(paire.pret());
        QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(dossier, { { 2, paire.lienA } })));
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres.PortLecteurBadge = 1;

        PortsSerie::RechercherPortLecteurBadge(station);

        QCOMPARE(station.parametres.PortLecteurBadge, 1);
    }

    void aucunPortGardeLeReglageEtLeJournalise()
    {
        DossierStation dossier;
        // erreursJournal reads nothing unless the log file exists, so it is created before the
        // search runs.
        QVERIFY(dossier.creerJournal());
        // With an empty map every port from 2 to 40 leads to a missing file, so the search finds
        // nothing.
        QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(dossier, {})));
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres.PortLecteurBadge = 3;

        PortsSerie::RechercherPortLecteurBadge(station);

        QCOMPARE(station.parametres.PortLecteurBadge, 3);
        const QList<QStringList> erreurs = dossier.erreursJournal();
        QCOMPARE(erreurs.size(), 1);
        // Index 1 is the Contexte column, following the order DateErreur, Contexte, Erreur.
        QCOMPARE(erreurs[0][1], QStringLiteral("RechercherPortLecteurBadge"));
    }
};

QTEST_GUILESS_MAIN(TestPortsSerie)
#include "tst_portsserie.moc"
