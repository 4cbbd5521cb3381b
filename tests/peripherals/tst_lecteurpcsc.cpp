/*
 * Tests the PC/SC badge reader at two levels: the static NumeroUid helpers (UID formatting, GET
 * DATA answer parsing, form-name parsing) run alone, while the other cases go through a private
 * pcscd with a virtual reader and a virtual card. initTestCase starts that daemon once and skips
 * the whole class when it is unavailable. cleanup restores a running daemon and an empty reader
 * after every test, so a case may stop the daemon or leave a card without affecting the next one.
 * Each live case builds a Banc selecting reader kind 8 plus the [Badge] lines under test, calls
 * initialiser, and checks the number read and the station log.
 */
#include "support/AttendreTrame.h"
#include "support/StationPeripherique.h"

#include "core/HorlogeSysteme.h"
#include "peripherals/LecteurPcsc.h"
#include "peripherals/NumeroUid.h"
#include "simulation/CarteVirtuellePcsc.h"
#include "simulation/PcscdPrive.h"

#include <QElapsedTimer>

#include <PCSC/winscard.h>
#include <QTest>

#include <memory>

namespace {

// Read in order, this UID gives 04A1B2C3D4 in hex form; the live cases present it on the virtual
// card.
const QByteArray Uid = QByteArray::fromHex("04A1B2C3D4");

// A station whose reader of kind 8 has the settings `reglages` of [Badge].
struct Banc
{
    // reglages is appended after TypeLecteurBadge=8, so each test writes only the lines it varies;
    // no device path is given to the station.
    explicit Banc(const QString& reglages = {})
        : station(QString(), QStringLiteral("[Badge]\nTypeLecteurBadge=8\n") + reglages)
        , lecteur(station.station)
    {
    }

    // The next number the reader gives within `ms`, empty if none.
    QString attendreNumero(int ms = 5000) { return attendreTrame(lecteur, ms); }

    // Counts only lines that start with the LecteurPcsc prefix followed by the given text, so
    // messages from other parts of the station are not counted.
    int lignesJournal(const QString& debut) const
    {
        int n = 0;
        for (const QString& ligne : station.lignesJournal())
            n += ligne.startsWith(QStringLiteral("LecteurPcsc: ") + debut) ? 1 : 0;
        return n;
    }

    StationPeripherique<HorlogeSysteme> station;
    LecteurPcsc lecteur;
};

// Waits until pcscd sees no card on the first virtual reader.
bool lecteurVide()
{
    // Uses its own PC/SC context, independent of the reader under test, and releases it before
    // returning.
    SCARDCONTEXT contexte = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &contexte) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE etat {};
    etat.szReader = "Virtual PCD 00 00";
    // Starting from UNAWARE makes the first call report the current state at once.
    etat.dwCurrentState = SCARD_STATE_UNAWARE;
    QElapsedTimer chrono;
    chrono.start();
    bool vide = false;
    while (!vide && chrono.elapsed() < 5000) {
        SCardGetStatusChange(contexte, 100, &etat, 1);
        vide = etat.dwEventState & SCARD_STATE_EMPTY;
        // Feeding the event state back as the known state, with the CHANGED flag removed, makes
        // the next call wait for a new change instead of reporting the same one; each call waits
        // at most 100 ms, and the loop gives up after 5 s.
        etat.dwCurrentState = etat.dwEventState & ~SCARD_STATE_CHANGED;
    }
    SCardReleaseContext(contexte);
    return vide;
}

} // namespace

class TestLecteurPcsc : public QObject
{
    Q_OBJECT

    std::unique_ptr<PcscdPrive> m_pcscd;
    std::unique_ptr<CarteVirtuellePcsc> m_carte;

    void demarrerPcscd()
    {
        QString erreur;
        QVERIFY2(m_pcscd->demarrer(erreur), qPrintable(erreur));
    }

private slots:
    void initTestCase()
    {
        // An empty string means pcscd can be used; otherwise the text becomes the skip reason for
        // the whole class.
        const QString absent = PcscdPrive::absent();
        if (!absent.isEmpty())
            QSKIP(qPrintable(absent));
        m_pcscd = std::make_unique<PcscdPrive>();
        demarrerPcscd();
        // The virtual card connects to the daemon's vpcd port; autreLecteurIgnore uses port()+1
        // for another reader.
        m_carte = std::make_unique<CarteVirtuellePcsc>(m_pcscd->port());
    }

    // Each test begins with a running daemon and an empty reader.
    void cleanup()
    {
        m_carte->retirer();
        if (!m_pcscd->enMarche())
            demarrerPcscd();
        // Waits up to 5 s for pcscd to see the removal before the next test starts.
        QVERIFY(lecteurVide());
    }

    void formesDuNumero_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<int>("forme");
        QTest::addColumn<QString>("numero");
        const int hex = int(NumeroUid::Forme::Hexadecimal);
        const int inv = int(NumeroUid::Forme::HexadecimalInverse);
        const int dec = int(NumeroUid::Forme::DecimalInverse);
        QTest::newRow("hex") << Uid << hex << QStringLiteral("04A1B2C3D4");
        QTest::newRow("hex inversé") << Uid << inv << QStringLiteral("D4C3B2A104");
        // Decimal inverse reads the UID in reverse byte order: 04A1B2C3D4 becomes 0xD4C3B2A104,
        // which is 913816330500.
        QTest::newRow("décimal inversé") << Uid << dec << QStringLiteral("913816330500");
        QTest::newRow("zéros de tête gardés en hex") << QByteArray::fromHex("00000001") << hex << QStringLiteral("00000001");
        // Reversed, 01000000 becomes 00000001, which is 1; in hex form, as in the row above,
        // leading zeros are kept.
        QTest::newRow("zéros de fin sans effet en décimal") << QByteArray::fromHex("01000000") << dec << QStringLiteral("1");
        QTest::newRow("uid nul") << QByteArray::fromHex("00000000") << dec << QStringLiteral("0");
        QTest::newRow("7 octets") << QByteArray::fromHex("04112233445566") << dec << QStringLiteral("28804199028494596");
        // Ten 0xFF bytes make 2^80 - 1, so the conversion cannot go through a 64-bit integer.
        QTest::newRow("10 octets au-delà de 64 bits") << QByteArray(10, char(0xFF)) << dec
                                                      << QStringLiteral("1208925819614629174706175");
    }

    void formesDuNumero()
    {
        QFETCH(QByteArray, uid);
        QFETCH(int, forme);
        QFETCH(QString, numero);
        QCOMPARE(NumeroUid::texte(uid, NumeroUid::Forme(forme)), numero);
    }

    void reponseGetData_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<QByteArray>("uid");
        // The UID is every byte before a trailing 90 00; another status word, an answer with no
        // UID, an answer shorter than the status word, or an 11-byte UID all give an empty array.
        QTest::newRow("uid et 90 00") << QByteArray::fromHex("04A1B2C3D49000") << Uid;
        QTest::newRow("commande refusée") << QByteArray::fromHex("6A81") << QByteArray();
        QTest::newRow("90 00 sans uid") << QByteArray::fromHex("9000") << QByteArray();
        QTest::newRow("autre statut") << QByteArray::fromHex("04A1B2C3D46300") << QByteArray();
        QTest::newRow("11 octets") << QByteArray(11, 'A') + QByteArray::fromHex("9000") << QByteArray();
        QTest::newRow("un octet") << QByteArray::fromHex("90") << QByteArray();
        QTest::newRow("vide") << QByteArray() << QByteArray();
    }

    void reponseGetData()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(QByteArray, uid);
        QCOMPARE(NumeroUid::uid(reponse), uid);
    }

    void formeReglee_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("connue");
        QTest::addColumn<int>("forme");
        QTest::newRow("hex") << QStringLiteral("hex") << true << int(NumeroUid::Forme::Hexadecimal);
        // Form names are matched ignoring case and surrounding blanks; DEC and the empty text are
        // refused.
        QTest::newRow("HexInv entouré de blancs") << QStringLiteral(" HexInv ") << true << int(NumeroUid::Forme::HexadecimalInverse);
        QTest::newRow("DECINV") << QStringLiteral("DECINV") << true << int(NumeroUid::Forme::DecimalInverse);
        QTest::newRow("vide") << QString() << false << 0;
        QTest::newRow("DEC") << QStringLiteral("DEC") << false << 0;
    }

    void formeReglee()
    {
        QFETCH(QString, texte);
        QFETCH(bool, connue);
        QFETCH(int, forme);
        // lue is only compared when the form is known, so its value after a refusal is not
        // checked.
        NumeroUid::Forme lue = NumeroUid::Forme::Hexadecimal;
        QCOMPARE(NumeroUid::lireForme(texte, lue), connue);
        if (connue)
            QCOMPARE(int(lue), forme);
    }

    // Through pcscd, its vpcd reader and a virtual card.
    void carteLue_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<QString>("numero");
        QTest::newRow("par défaut") << QString() << QStringLiteral("04A1B2C3D4");
        QTest::newRow("HEXINV") << QStringLiteral("FormeUID=HEXINV\n") << QStringLiteral("D4C3B2A104");
        // The setting "pcd 00 00" still finds the first virtual reader, so the name setting need
        // not repeat the whole reader name or its case.
        QTest::newRow("DECINV, lecteur nommé") << QStringLiteral("FormeUID=DECINV\nLecteurPCSC=pcd 00 00\n")
                                               << QStringLiteral("913816330500");
    }

    void carteLue()
    {
        QFETCH(QString, reglages);
        QFETCH(QString, numero);
        Banc banc(reglages);
        QVERIFY(banc.lecteur.initialiser());
        QVERIFY(m_carte->presenter(Uid));
        QCOMPARE(banc.attendreNumero(), numero);
        // A successful read leaves the station log empty.
        QVERIFY(banc.station.lignesJournal().isEmpty());
    }

    void carteTenueLueUneFois()
    {
        Banc banc;
        QVERIFY(banc.lecteur.initialiser());
        QVERIFY(m_carte->presenter(Uid));
        QCOMPARE(banc.attendreNumero(), QStringLiteral("04A1B2C3D4"));
        // Left on the reader: never read again.
        QCOMPARE(banc.attendreNumero(2000), QString());
        // The card saw exactly one read, so leaving it on the reader triggers no further access.
        QCOMPARE(m_carte->lectures(), 1);

        // Taken away and put back: read again.
        m_carte->retirer();
        // Gives the reader time to see the empty slot before the next card is presented.
        QTest::qWait(1500);
        QVERIFY(m_carte->presenter(QByteArray::fromHex("0411223344")));
        QCOMPARE(banc.attendreNumero(), QStringLiteral("0411223344"));
    }

    // The card of another reader is not this reader's.
    void autreLecteurIgnore()
    {
        Banc banc(QStringLiteral("LecteurPCSC=PCD 00 00\n"));
        QVERIFY(banc.lecteur.initialiser());
        // A card on a different virtual reader; lectures() staying at 0 shows that this reader
        // never sent it a command.
        CarteVirtuellePcsc autre(m_pcscd->port() + 1);
        QVERIFY(autre.presenter(Uid));
        QCOMPARE(banc.attendreNumero(2000), QString());
        QCOMPARE(autre.lectures(), 0);
    }

    void pcscdRedemarre()
    {
        Banc banc;
        QVERIFY(banc.lecteur.initialiser());
        m_pcscd->arreter();
        // While the daemon is down, lireTrame returns an empty text.
        QTest::qWait(1500);
        QCOMPARE(banc.lecteur.lireTrame(), QString());
        demarrerPcscd();
        QElapsedTimer retour;
        retour.start();
        // The reader is back within 5 s of the daemon's return: a card put
        // on it now is read.
        bool presentee = false;
        // presenter can fail until the restarted daemon accepts the virtual card, so it is retried
        // every 50 ms for up to 3 s.
        while (!presentee && retour.elapsed() < 3000) {
            presentee = m_carte->presenter(Uid);
            QTest::qWait(50);
        }
        QVERIFY(presentee);
        QCOMPARE(banc.attendreNumero(5000), QStringLiteral("04A1B2C3D4"));
        QVERIFY2(retour.elapsed() < 5000, qPrintable(QString::number(retour.elapsed())));
        // Loss and recovery are each logged exactly once, however many polls fall in between.
        QCOMPARE(banc.lignesJournal(QStringLiteral("lecteur PC/SC perdu")), 1);
        QCOMPARE(banc.lignesJournal(QStringLiteral("lecteur PC/SC retrouvé")), 1);
    }

    void pasDeLecteurAuDemarrage_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<bool>("pcscd");
        QTest::addColumn<QString>("journal");
        QTest::newRow("lecteur absent") << QStringLiteral("LecteurPCSC=ACR122\n") << true
                                        << QStringLiteral("LecteurPcsc: aucun lecteur PC/SC \"ACR122\" : ");
        // pcscd is stopped before the Banc is built; cleanup restarts it afterwards.
        QTest::newRow("pcscd arrêté") << QString() << false << QStringLiteral("LecteurPcsc: pcscd ne répond pas");
        QTest::newRow("forme inconnue") << QStringLiteral("FormeUID=DEC\n") << true
                                        << QStringLiteral("LecteurPcsc: FormeUID=DEC : forme inconnue (HEX, HEXINV ou DECINV)");
    }

    void pasDeLecteurAuDemarrage()
    {
        QFETCH(QString, reglages);
        QFETCH(bool, pcscd);
        QFETCH(QString, journal);
        if (!pcscd)
            m_pcscd->arreter();
        Banc banc(reglages);
        QVERIFY(!banc.lecteur.initialiser());
        const QStringList lignes = banc.station.lignesJournal();
        // Each cause of failure yields exactly one log line, and that line begins with the
        // expected text.
        QCOMPARE(lignes.size(), 1);
        QVERIFY2(lignes.first().startsWith(journal), qPrintable(lignes.first()));
    }
};

QTEST_GUILESS_MAIN(TestLecteurPcsc)
#include "tst_lecteurpcsc.moc"
