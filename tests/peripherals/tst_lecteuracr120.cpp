/*
 * Tests LecteurACR120 against a simulated library installed in a station folder, together with two
 * static helpers for error text and tag formatting. Banc builds the station, installs the library
 * and creates the reader. simulateur.ini sets how the simulator's ports and calls answer,
 * lecteurs.ini lists the tags it presents, and acr120.log records library calls, which appels()
 * returns. A test opens the reader with OuvrirACR120() before polling LireTagACR120().
 */
#include "support/BibliothequeSimulee.h"
#include "support/StationPeripherique.h"

#include "core/HorlogeVirtuelle.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/LecteurACR120.h"

#include <QTest>

namespace {

// Fixed start time given to the station's virtual clock.
const QDateTime Depart(QDate(2026, 3, 2), QTime(10, 0));

// A station with the simulated contactless reader in its folder.
struct Banc
{
    explicit Banc(const QString& simulateurIni = {})
        : station(QStringLiteral("/dev/null"), QString(), Depart)
        , lecteur(station.station)
    {
        // The library is installed under the file name LecteurACR120 looks for. installe records
        // whether that worked, and the simulator tests check it first.
        installe = installerBibliothequeSimulee(station.dossier, QLatin1String(LecteurACR120::NomFichier));
        if (!simulateurIni.isEmpty())
            station.dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateurIni);
    }

    void presenter(const QString& tags) const
    {
        // Rewrites lecteurs.ini with a comma-separated list of hex tag numbers, replacing whatever
        // was presented before.
        station.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"), QStringLiteral("[ACR120]\nTags=") + tags + '\n');
    }

    QStringList appels() const
    {
        QStringList lignes;
        // Each log line keeps only its text from the third space-separated field on. For the close
        // checked below, that text is ACR120_Close(16) = 0.
        for (const QString& ligne : QString::fromLatin1(station.dossier.lire(QStringLiteral("acr120.log"))).split('\n', Qt::SkipEmptyParts))
            lignes << ligne.section(QLatin1Char(' '), 2).trimmed();
        return lignes;
    }

    StationPeripherique<HorlogeVirtuelle> station;
    LecteurACR120 lecteur;
    bool installe = false;
};

} // namespace

class TestLecteurACR120 : public QObject
{
    Q_OBJECT

private slots:
    void TexteErreurACR120_data()
    {
        // Every known code maps to the form "( X ) message : code". An unknown code such as -4040,
        // and 0, give an empty string.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("texte");
        QTest::newRow("-1000") << -1000 << QStringLiteral("( X ) Unexpected Internal Library Error : -1000");
        QTest::newRow("-2000") << -2000 << QStringLiteral("( X ) Invalid Port : -2000");
        QTest::newRow("-2010") << -2010 << QStringLiteral("( X ) Port Occupied by Another Application : -2010");
        QTest::newRow("-2020") << -2020 << QStringLiteral("( X ) Invalid Handle : -2020");
        QTest::newRow("-2030") << -2030 << QStringLiteral("( X ) Incorrect Parameter : -2030");
        QTest::newRow("-3000") << -3000 << QStringLiteral("( X ) No TAG Selected or in Reachable Range : -3000");
        QTest::newRow("-3010") << -3010 << QStringLiteral("( X ) Read Failed after Operation : -3010");
        QTest::newRow("-3020") << -3020 << QStringLiteral("( X ) Block doesn't contain value : -3020");
        QTest::newRow("-3030") << -3030 << QStringLiteral("( X ) Operation Failed : -3030");
        QTest::newRow("-3040") << -3040 << QStringLiteral("( X ) Unknown Reader Error : -3040");
        QTest::newRow("-4010") << -4010 << QStringLiteral("( X ) Invalid stored key format in login process : -4010");
        QTest::newRow("-4020") << -4020 << QStringLiteral("( X ) Reader can't read after write operation : -4020");
        QTest::newRow("-4030") << -4030 << QStringLiteral("( X ) Decrement Failure (Empty) : -4030");
        QTest::newRow("inconnu") << -4040 << QString();
        QTest::newRow("zéro") << 0 << QString();
    }

    void TexteErreurACR120()
    {
        QFETCH(int, code);
        QFETCH(QString, texte);
        QCOMPARE(LecteurACR120::TexteErreurACR120(code), texte);
    }

    void texteDernierTag_data()
    {
        QTest::addColumn<int>("nombre");
        QTest::addColumn<int>("longueurDernier");
        QTest::addColumn<QString>("texte");
        // Bytes come out as two upper-case hex digits each. A length of 200 is cut to 10 bytes, 0A
        // through 13.
        QTest::newRow("aucun") << 0 << 4 << QString();
        QTest::newRow("deux") << 2 << 4 << QStringLiteral("0A0B0C0D");
        QTest::newRow("longueur au-delà de 10") << 2 << 200 << QStringLiteral("0A0B0C0D0E0F10111213");
        QTest::newRow("compte au-delà de 45") << 250 << 4 << QStringLiteral("E0E1E2E3");
    }

    void texteDernierTag()
    {
        QFETCH(int, nombre);
        QFETCH(int, longueurDernier);
        QFETCH(QString, texte);
        // Tag 0 gets bytes A0 to A9, tag 1 gets bytes from 0A upward and tag 44 gets bytes from E0
        // upward; everything else is zero. The output therefore shows both which tag was read and
        // how many of its bytes.
        uint8_t longueurs[ACR120_TAILLE_LONGUEURS] = {};
        uint8_t numeros[ACR120_TAILLE_NUMEROS] = {};
        for (int i = 0; i < ACR120_TAILLE_NUMEROS; ++i)
            numeros[i] = static_cast<uint8_t>(i < 10 ? 0xA0 + i : 0);
        for (int i = 0; i < ACR120_OCTETS_PAR_TAG; ++i) {
            numeros[ACR120_OCTETS_PAR_TAG + i] = static_cast<uint8_t>(0x0A + i);
            numeros[44 * ACR120_OCTETS_PAR_TAG + i] = static_cast<uint8_t>(0xE0 + i);
        }
        // The last tag is number min(nombre, ACR120_MAX_TAGS) - 1: a count of 2 gives tag 1 and a
        // count of 250 gives tag 44. A count of 0 sets no length at all.
        const int dernier = qMin(nombre, ACR120_MAX_TAGS) - 1;
        if (dernier >= 0)
            longueurs[dernier] = static_cast<uint8_t>(longueurDernier);
        QCOMPARE(LecteurACR120::texteDernierTag(nombre, longueurs, numeros), texte);
    }

    void deuxTagsLeSecond()
    {
        Banc banc;
        QVERIFY(banc.installe);
        QCOMPARE(banc.lecteur.OuvrirACR120(), LecteurACR120::Ok);
        // An open reader with nothing presented returns an empty string.
        QCOMPARE(banc.lecteur.LireTagACR120(), QString());
        // With two tags listed, the second is returned. Lower-case hex comes back upper-case.
        banc.presenter(QStringLiteral("04A1B2C3,0411223344556F"));
        QCOMPARE(banc.lecteur.LireTagACR120(), QStringLiteral("0411223344556F"));
        banc.presenter(QStringLiteral("04a1b2c3"));
        QCOMPARE(banc.lecteur.LireTagACR120(), QStringLiteral("04A1B2C3"));
        // Closing twice must release the library once, so only one ACR120_Close call is logged.
        banc.lecteur.fermer();
        banc.lecteur.fermer();
        QCOMPARE(banc.appels().filter(QStringLiteral("ACR120_Close")), QStringList { QStringLiteral("ACR120_Close(16) = 0") });
    }

    void premierPortQuiRepond()
    {
        // With Ports=5 in the simulator settings, six ACR120_Open calls are logged and
        // OuvrirACR120() reports Ok.
        Banc banc(QStringLiteral("[acr120]\nPorts=5\n"));
        QCOMPARE(banc.lecteur.OuvrirACR120(), LecteurACR120::Ok);
        QCOMPARE(banc.appels().filter(QStringLiteral("ACR120_Open")).size(), 6);
        banc.presenter(QStringLiteral("0102"));
        QCOMPARE(banc.lecteur.LireTagACR120(), QStringLiteral("0102"));
    }

    void aucunLecteur()
    {
        QString reglages = QStringLiteral("[acr120]\nPorts=\n");
        // Ports 0 to 6 answer -2010 and port 7 answers -3040. That last code's text is what
        // OuvrirACR120() returns and logs, after eight calls in all.
        for (int port = 0; port < 7; ++port)
            reglages += QStringLiteral("ErreurPort%1=-2010\n").arg(port);
        reglages += QStringLiteral("ErreurPort7=-3040\n");
        Banc banc(reglages);
        const QString texte = QStringLiteral("( X ) Unknown Reader Error : -3040");
        QCOMPARE(banc.lecteur.OuvrirACR120(), texte);
        QCOMPARE(banc.appels().size(), 8);
        QVERIFY(banc.station.lignesJournal().contains(QStringLiteral("OuvrirACR120: ") + texte));
        QCOMPARE(banc.lecteur.LireTagACR120(), QString());
        // When opening fails, the factory gives no contactless reader.
        QCOMPARE(FabriqueLecteurBadge::creer(banc.station.station, TypeLecteur::SansContact), nullptr);
    }

    void listeEnErreur()
    {
        // ACR120_ListTags is made to fail with -3000, so a presented tag still reads as an empty
        // string.
        Banc banc(QStringLiteral("[Echecs]\nACR120_ListTags=-3000\n"));
        QVERIFY(banc.installe);
        QCOMPARE(banc.lecteur.OuvrirACR120(), LecteurACR120::Ok);
        banc.presenter(QStringLiteral("04A1B2C3"));
        QCOMPARE(banc.lecteur.LireTagACR120(), QString());
    }

    void bibliothequeAbsente()
    {
        // No library is installed here. Opening fails, and the first log line carries the
        // OuvrirACR120: prefix.
        StationPeripherique<HorlogeVirtuelle> station(QStringLiteral("/dev/null"), QString(), Depart);
        LecteurACR120 lecteur(station.station);
        QVERIFY(lecteur.OuvrirACR120() != LecteurACR120::Ok);
        QVERIFY(station.lignesJournal().value(0).startsWith(QStringLiteral("OuvrirACR120: ")));
    }
};

QTEST_GUILESS_MAIN(TestLecteurACR120)
#include "tst_lecteuracr120.moc"
