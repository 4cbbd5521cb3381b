/*
 * Tests the key reader in two ways: the static numeroCle parser against byte tables, and
 * LireEuroKey end to end through a simulated reader on a pseudo-terminal. Each end-to-end case
 * builds its members in a fixed order: the simulated key first, then a station on that key's
 * device, then the reader on that station. The simulator records the bytes it receives. It can be
 * muted, emptied, fed a truncated memory or destroyed. The tests check the returned text, the time
 * spent and the station log.
 */
#include "support/StationPeripherique.h"

#include "core/HorlogeSysteme.h"
#include "peripherals/LecteurEuroKey.h"
#include "simulation/CleEuroKeySimulee.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Builds a byte array from small integers so the tables can mix decimal and hex; each int is
// narrowed to char, so 255 and 0xFF give the same byte.
QByteArray memoire(std::initializer_list<int> octets)
{
    QByteArray texte;
    for (int octet : octets)
        texte += static_cast<char>(octet);
    return texte;
}

// The key reader on the simulated reader's pseudo-terminal.
struct Banc
{
    Banc()
        : station(cle.peripherique())
        , lecteur(station.station)
    {
    }

    // Declaration order is construction order: the initializer list reads cle and then station, so
    // they must stay above lecteur in this order.
    CleEuroKeySimulee cle;
    StationPeripherique<HorlogeSysteme> station;
    LecteurEuroKey lecteur;
};

} // namespace

class TestLecteurEuroKey : public QObject
{
    Q_OBJECT

private slots:
    void numeroCle_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<QString>("numero");
        // The number is bytes 9 to 12, counted from zero, read big-endian as a signed 32-bit
        // value: 12 34 56 78 gives 305419896, and FF FF FF FE gives -2.
        QTest::newRow("octets 10 à 13") << memoire({ 1, 2, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0 })
                                        << QStringLiteral("305419896");
        QTest::newRow("bit de poids fort: négatif") << memoire({ 1, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0 })
                                                    << QStringLiteral("-2");
        // Thirteen bytes is the shortest answer that still reaches byte 12; the twelve-byte answer
        // yields an empty text.
        QTest::newRow("treize octets suffisent") << memoire({ 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 }) << QStringLiteral("256");
        QTest::newRow("douze octets: rien") << memoire({ 1, 2, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56 }) << QString();
        // Only both leading bytes at 255 mean no key; a single 255 still lets the number through.
        QTest::newRow("255 255: pas de clé") << memoire({ 255, 255, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0 })
                                             << QString();
        QTest::newRow("un seul 255: une clé") << memoire({ 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0 })
                                              << QStringLiteral("7");
        QTest::newRow("vide") << QByteArray() << QString();
    }

    void numeroCle()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(QString, numero);
        QCOMPARE(LecteurEuroKey::numeroCle(reponse), numero);
    }

    void cleLueSurLeTerminal()
    {
        Banc banc;
        QVERIFY(banc.cle.estOuvert());
        banc.cle.insererCle(0x12345678);
        QCOMPARE(banc.lecteur.LireEuroKey(), QStringLiteral("305419896"));
        // Wake-up, select, memory read.
        QCOMPARE(banc.cle.recus(), memoire({ 0, 4, 0 }));

        banc.cle.retirerCle();
        QCOMPARE(banc.lecteur.LireEuroKey(), QString());
        // 0x0000BEEF is 48879; reading after a removal and a new insertion shows that no earlier
        // number is kept.
        banc.cle.insererCle(0x0000BEEF);
        QCOMPARE(banc.lecteur.LireEuroKey(), QStringLiteral("48879"));
    }

    void lecteurMuet()
    {
        Banc banc;
        banc.cle.insererCle(1);
        banc.cle.setMuet(true);
        QElapsedTimer chrono;
        chrono.start();
        QCOMPARE(banc.lecteur.LireEuroKey(), QStringLiteral("ERREUR"));
        // Only the wake-up is sent, and only its one-second wait is spent.
        QCOMPARE(banc.cle.recus(), memoire({ 0 }));
        // The bound leaves room for the one-second wake-up wait, but not for a further memory-read
        // wait.
        QVERIFY2(chrono.elapsed() < 2500, qPrintable(QString::number(chrono.elapsed())));
        banc.cle.setMuet(false);
        // Unmuting is enough for the next poll to succeed; nothing has to be reset on the reader
        // side.
        QCOMPARE(banc.lecteur.LireEuroKey(), QStringLiteral("1"));
    }

    void reponseTronquee()
    {
        // Half a memory answer: the read waits its two seconds, then gives nothing.
        Banc banc;
        banc.cle.setMemoire(memoire({ 1, 2, 0, 0, 0, 0, 0, 0 }));
        // Eight bytes fall short of the thirteen the number needs, so the text is empty rather
        // than "ERREUR".
        QCOMPARE(banc.lecteur.LireEuroKey(), QString());
    }

    void lecteurDebranche()
    {
        // Held by unique_ptr so that reset can destroy the simulated reader while station and
        // lecteur live on.
        auto cle = std::make_unique<CleEuroKeySimulee>();
        StationPeripherique<HorlogeSysteme> station(cle->peripherique());
        LecteurEuroKey lecteur(station.station);
        cle->insererCle(42);
        QCOMPARE(lecteur.LireEuroKey(), QStringLiteral("42"));
        // The reader goes away: every poll answers at once, the loss is said once.
        cle.reset();
        QElapsedTimer chrono;
        chrono.start();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lecteur.LireEuroKey(), QStringLiteral("ERREUR"));
        // Three polls take under four seconds in total, so a lost reader does not cost a full read
        // wait per poll.
        QVERIFY2(chrono.elapsed() < 4000, qPrintable(QString::number(chrono.elapsed())));
        QVERIFY(station.lignesJournal().filter(QStringLiteral("LireEuroKey")).size() <= 2);
    }

    void portAbsent()
    {
        // The path names no device, so opening the port fails at every poll.
        StationPeripherique<HorlogeSysteme> station(QStringLiteral("/nonexistent/tty-cle"));
        LecteurEuroKey lecteur(station.station);
        QCOMPARE(lecteur.LireEuroKey(), QStringLiteral("ERREUR"));
        QCOMPARE(lecteur.LireEuroKey(), QStringLiteral("ERREUR"));
        // Said once, not at every poll.
        QCOMPARE(station.lignesJournal().filter(QStringLiteral("LireEuroKey")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLecteurEuroKey)
#include "tst_lecteureurokey.moc"
