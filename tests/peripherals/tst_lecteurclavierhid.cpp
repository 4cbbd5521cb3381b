/*
 * Tests DecodeurClavierHid, which turns Linux input-event bytes into badge strings, and
 * LecteurClavierHid, which reads badges from a device that types like a keyboard. The decoding
 * tests feed event bytes built by frappes() straight to the decoder. The device tests use a FIFO
 * in place of the device, write events into it and wait for the reader to return a badge. Settings
 * come from a [Badge] section naming the device, with extra keys such as EcartMaxHID appended.
 */
#include "support/AttendreTrame.h"
#include "support/StationPeripherique.h"

#include "core/HorlogeSysteme.h"
#include "peripherals/DecodeurClavierHid.h"
#include "peripherals/LecteurClavierHid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Start time, in microseconds, of the generated events. The rows offset from it to model slow
// keys, a late Enter or time going back.
constexpr int64_t Depart = 1700000000LL * 1000000;

// Each character becomes key events ecartUs apart, starting at depuisUs; the default gap is 8 ms.
QByteArray frappes(const QString& texte, int64_t depuisUs = Depart, int64_t ecartUs = 8000)
{
    return DecodeurClavierHid::frappes(texte, depuisUs, ecartUs);
}

// A FIFO standing for an input device, with its writer.
struct Fifo
{
    // Creates the FIFO with mode 0600. The destructor closes the writer but leaves the FIFO on
    // disk.
    explicit Fifo(const QString& chemin)
        : chemin(chemin)
    {
        ::mkfifo(QFile::encodeName(chemin).constData(), 0600);
    }
    ~Fifo() { fermer(); }

    // The reader must hold the FIFO open first.
    bool ecrire(const QByteArray& octets)
    {
        // Opened on the first write, and again after fermer(). With O_NONBLOCK, opening for
        // writing fails while no reader holds the FIFO, so ecrire() returns false until one does.
        if (ecrivain < 0)
            ecrivain = ::open(QFile::encodeName(chemin).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // A short write counts as a failure.
        return ecrivain >= 0 && ::write(ecrivain, octets.constData(), size_t(octets.size())) == octets.size();
    }

    void fermer()
    {
        if (ecrivain >= 0)
            ::close(ecrivain);
        ecrivain = -1;
    }

    QString chemin;
    int ecrivain = -1;
};

struct Banc
{
    explicit Banc(const QString& peripherique, const QString& reglages = {})
        : station(QString(), QStringLiteral("[Badge]\nTypeLecteurBadge=9\nPeripheriqueHID=") + peripherique + QLatin1Char('\n') + reglages)
        , lecteur(station.station)
    {
    }

    // Returns the badge that arrives within ms milliseconds, or an empty string if none does.
    QString attendreBadge(int ms = 3000) { return attendreTrame(lecteur, ms); }

    StationPeripherique<HorlogeSysteme> station;
    LecteurClavierHid lecteur;
};

} // namespace

class TestLecteurClavierHid : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dossier;

private slots:
    void decodage_data()
    {
        QTest::addColumn<QByteArray>("evenements");
        QTest::addColumn<int>("toucheFin");
        QTest::addColumn<QStringList>("badges");
        const int entree = KEY_ENTER;
        QTest::newRow("badge et Entrée") << frappes(QStringLiteral("0410007919\n")) << entree << QStringList { QStringLiteral("0410007919") };
        QTest::newRow("deux badges") << frappes(QStringLiteral("12345\n")) + frappes(QStringLiteral("ABC\n"), Depart + 1000000) << entree
                                     << QStringList { QStringLiteral("12345"), QStringLiteral("ABC") };
        // With 200 ms between keys a new badge starts, so only 007919 is kept. An Enter that comes
        // 500 ms late completes nothing.
        QTest::newRow("touche lente : nouveau badge") << frappes(QStringLiteral("0410")) + frappes(QStringLiteral("007919\n"), Depart + 200000)
                                                      << entree << QStringList { QStringLiteral("007919") };
        QTest::newRow("Entrée tardive : rien") << frappes(QStringLiteral("0410007919")) + frappes(QStringLiteral("\n"), Depart + 500000)
                                               << entree << QStringList();
        QTest::newRow("Entrée seule") << frappes(QStringLiteral("\n")) << entree << QStringList();
        // A timestamp that goes back also starts a new badge, so only 10 is kept.
        QTest::newRow("temps qui recule") << frappes(QStringLiteral("04")) + frappes(QStringLiteral("10\n"), Depart - 1000000) << entree
                                          << QStringList { QStringLiteral("10") };
        // With Tab as the end key, Enter is neither kept nor treated as an end, so 12 and 34 are
        // joined.
        QTest::newRow("touche de fin Tab") << frappes(QStringLiteral("12\n34\t")) << int(KEY_TAB) << QStringList { QStringLiteral("1234") };
        // Keypad digits and keypad Enter count like the main keys, and a key-repeat event (value
        // 2) adds nothing.
        QTest::newRow("pavé numérique") << DecodeurClavierHid::evenement(Depart, EV_KEY, KEY_KP4, 1)
                + DecodeurClavierHid::evenement(Depart + 1000, EV_KEY, KEY_KP2, 1)
                + DecodeurClavierHid::evenement(Depart + 2000, EV_KEY, KEY_KPENTER, 1)
                                        << entree << QStringList { QStringLiteral("42") };
        QTest::newRow("répétition ignorée") << DecodeurClavierHid::evenement(Depart, EV_KEY, KEY_5, 1)
                + DecodeurClavierHid::evenement(Depart + 1000, EV_KEY, KEY_5, 2)
                + DecodeurClavierHid::evenement(Depart + 2000, EV_KEY, KEY_ENTER, 1)
                                            << entree << QStringList { QStringLiteral("5") };
        // Sixty-five sevens 100 µs apart are too long for one badge and are dropped whole.
        QTest::newRow("65 caractères : trop long") << frappes(QString(65, QLatin1Char('7')) + QLatin1Char('\n'), Depart, 100) << entree
                                                   << QStringList();
    }

    void decodage()
    {
        QFETCH(QByteArray, evenements);
        QFETCH(int, toucheFin);
        QFETCH(QStringList, badges);
        DecodeurClavierHid decodeur(toucheFin);
        QCOMPARE(decodeur.ajouter(evenements), badges);

        // The same bytes in odd pieces give the same badges.
        DecodeurClavierHid parMorceaux(toucheFin);
        QStringList lus;
        // Pieces of 7 bytes cut events across calls, so the decoder has to keep partial events
        // between ajouter() calls.
        for (qsizetype i = 0; i < evenements.size(); i += 7)
            lus += parMorceaux.ajouter(evenements.mid(i, 7));
        QCOMPARE(lus, badges);
    }

    void badgeDuFifo()
    {
        Fifo fifo(m_dossier.filePath(QStringLiteral("lecteur")));
        Banc banc(fifo.chemin);
        QVERIFY(banc.lecteur.initialiser());
        // A FIFO cannot be grabbed: logged once, read all the same.
        QCOMPARE(banc.station.lignesJournal().size(), 1);
        QVERIFY(banc.station.lignesJournal().first().contains(QStringLiteral("refuse la saisie exclusive")));
        QVERIFY(fifo.ecrire(frappes(QStringLiteral("0410007919\n"))));
        QCOMPARE(banc.attendreBadge(), QStringLiteral("0410007919"));
        // The writer goes away and comes back: nothing is lost, nothing logged.
        fifo.fermer();
        // After the writer closes, the reader sees end of file. 300 ms with no badge shows that
        // nothing is produced from that.
        QCOMPARE(banc.attendreBadge(300), QString());
        // The reopened writer starts a fresh stream, and the later timestamps keep the decoder's
        // clock moving forward.
        QVERIFY(fifo.ecrire(frappes(QStringLiteral("12\n"), Depart + 10000000)));
        QCOMPARE(banc.attendreBadge(), QStringLiteral("12"));
        QCOMPARE(banc.station.lignesJournal().size(), 1);
    }

    void touchesDAutresPeripheriques()
    {
        Fifo lecteur(m_dossier.filePath(QStringLiteral("badges")));
        Fifo clavier(m_dossier.filePath(QStringLiteral("clavier")));
        Banc banc(lecteur.chemin);
        QVERIFY(banc.lecteur.initialiser());
        // The test holds the keyboard FIFO open for reading, so the write below can succeed and
        // its bytes stay queued.
        const int lectureClavier = ::open(QFile::encodeName(clavier.chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(clavier.ecrire(frappes(QStringLiteral("4711\n"))));
        // The reader is bound to the badges FIFO only, so nothing arrives from the keyboard within
        // 500 ms.
        QCOMPARE(banc.attendreBadge(500), QString());
        // Still there for whoever reads the keyboard.
        char octet = 0;
        QCOMPARE(::read(lectureClavier, &octet, 1), ssize_t(1));
        ::close(lectureClavier);
    }

    void peripheriqueRebranche()
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("rebranche"));
        auto fifo = std::make_unique<Fifo>(chemin);
        Banc banc(chemin);
        QVERIFY(banc.lecteur.initialiser());
        // Unplugged: the device goes away.
        fifo.reset();
        ::unlink(QFile::encodeName(chemin).constData());
        // Waits long enough for the reader to notice the device is gone; lireTrame() then gives
        // nothing.
        QTest::qWait(1200);
        QCOMPARE(banc.lecteur.lireTrame(), QString());
        // Plugged back: a new device under the same name, read within 5 s.
        fifo = std::make_unique<Fifo>(chemin);
        QElapsedTimer retour;
        retour.start();
        // The write fails until the reader has reopened the new FIFO, so lireTrame() is called
        // between tries to let it do so, for at most 5 s.
        while (!fifo->ecrire(frappes(QStringLiteral("0410007919\n"), Depart)) && retour.elapsed() < 5000) {
            banc.lecteur.lireTrame();
            QTest::qWait(50);
        }
        QCOMPARE(banc.attendreBadge(5000), QStringLiteral("0410007919"));
        QVERIFY(retour.elapsed() < 5000);
        // The loss and the recovery must each be logged exactly once.
        int perdu = 0;
        int retrouve = 0;
        for (const QString& ligne : banc.station.lignesJournal()) {
            perdu += ligne.contains(QStringLiteral(" perdu : ")) ? 1 : 0;
            retrouve += ligne.endsWith(QStringLiteral(" retrouvé")) ? 1 : 0;
        }
        QCOMPARE(perdu, 1);
        QCOMPARE(retrouve, 1);
    }

    void reglagesRefuses_data()
    {
        QTest::addColumn<QString>("peripherique");
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<QString>("journal");
        // Each bad setting makes initialiser() fail with a single log line: no device name, a path
        // that does not exist, or EcartMaxHID set to 0.
        QTest::newRow("aucun périphérique") << QString() << QString() << QStringLiteral("PeripheriqueHID vide");
        QTest::newRow("périphérique absent") << QStringLiteral("/dev/input/by-id/absent-event-kbd") << QString()
                                             << QStringLiteral("/dev/input/by-id/absent-event-kbd : ");
        QTest::newRow("écart nul") << QStringLiteral("/dev/null") << QStringLiteral("EcartMaxHID=0\n") << QStringLiteral("EcartMaxHID=0");
    }

    void reglagesRefuses()
    {
        QFETCH(QString, peripherique);
        QFETCH(QString, reglages);
        QFETCH(QString, journal);
        Banc banc(peripherique, reglages);
        QVERIFY(!banc.lecteur.initialiser());
        const QStringList lignes = banc.station.lignesJournal();
        QCOMPARE(lignes.size(), 1);
        QVERIFY2(lignes.first().startsWith(QStringLiteral("LecteurClavierHid: ") + journal), qPrintable(lignes.first()));
    }
};

QTEST_GUILESS_MAIN(TestLecteurClavierHid)
#include "tst_lecteurclavierhid.moc"
