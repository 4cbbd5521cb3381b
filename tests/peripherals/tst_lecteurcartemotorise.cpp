/*
 * Tests LecteurCarteMotorise against LecteurCartesSimule, a simulated card reader reached through
 * a pseudo-terminal. The static helpers are checked first on fixed bytes: control byte, frame,
 * status and card-number parsing, and acknowledgements. The Banc tests then drive echanger() and
 * lireCarte(). They compare the commands the simulator received, and what the station's screen
 * showed, with the expected sequence: C00, C:61400 and CN31 to initialise, C11 for status, C62 to
 * read the card and C6s at the end.
 */
#include "support/StationPeripherique.h"

#include "core/HorlogeSysteme.h"
#include "peripherals/LecteurCarteMotorise.h"
#include "simulation/LecteurCartesSimule.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

using L = LecteurCarteMotorise;

// The card reader on the simulated reader's pseudo-terminal.
struct Banc
{
    // carte is declared before station and lecteur, so it is built first and its device exists
    // when station is built from it.
    Banc()
        : station(carte.peripherique())
        , lecteur(station.station)
    {
    }

    // The commands received since (and including) the first `code`.
    QStringList depuis(const QString& code) const
    {
        const QStringList& toutes = carte.commandes();
        const qsizetype debut = toutes.indexOf(code);
        // Empty when code was never received.
        return debut < 0 ? QStringList() : toutes.mid(debut);
    }

    LecteurCartesSimule carte;
    StationPeripherique<HorlogeSysteme> station;
    LecteurCarteMotorise lecteur;
};

// Builds a list of fois copies of texte, used for runs of the same command.
QStringList repete(const QString& texte, int fois)
{
    QStringList liste;
    for (int i = 0; i < fois; ++i)
        liste << texte;
    return liste;
}

} // namespace

class TestLecteurCarteMotorise : public QObject
{
    Q_OBJECT

private slots:
    void octetControle_data()
    {
        QTest::addColumn<QByteArray>("texte");
        QTest::addColumn<int>("controle");
        // The control byte is the XOR of every byte of the text with a closing 0x03. For C11,
        // 0x43^0x31^0x31^0x03 = 0x40, and an empty text gives 0x03 alone.
        QTest::newRow("C11") << QByteArray("C11") << 0x40;
        QTest::newRow("C62") << QByteArray("C62") << 0x44;
        QTest::newRow("C:61400") << QByteArray("C:61400") << (0x43 ^ 0x3A ^ 0x36 ^ 0x31 ^ 0x34 ^ 0x30 ^ 0x30 ^ 0x03);
        QTest::newRow("vide") << QByteArray() << 0x03;
    }

    void octetControle()
    {
        QFETCH(QByteArray, texte);
        QFETCH(int, controle);
        QCOMPARE(uchar(L::octetControle(texte)), uchar(controle));
    }

    void trame()
    {
        // A frame is DLE STX, the text, DLE ETX, then the control byte of the text.
        QCOMPARE(L::trame("C11"), QByteArray("\x10\x02"
                                             "C11"
                                             "\x10\x03"
                                             "\x40"));
    }

    void etat_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<bool>("positive");
        QTest::addColumn<bool>("carte");
        // A P in third place marks a positive answer, and the card flag is the ninth character. An
        // eight-character answer is therefore positive with no card, and a two-character one is
        // neither.
        QTest::newRow("carte") << QByteArray("11P000001000000000000000000") << true << true;
        QTest::newRow("pas de carte") << QByteArray("11P000000000000000000000000") << true << false;
        QTest::newRow("négatif") << QByteArray("11N000001000000000000000000") << false << false;
        QTest::newRow("huit caractères") << QByteArray("11P00000") << true << false;
        QTest::newRow("deux caractères") << QByteArray("11") << false << false;
    }

    void etat()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(bool, positive);
        QFETCH(bool, carte);
        QCOMPARE(L::positive(reponse), positive);
        QCOMPARE(L::carteInseree(reponse), carte);
    }

    void numeroCarte_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<QString>("numero");
        // The number is the six characters after the first ten, so it needs a positive answer of
        // at least 16 characters. Anything after those is ignored, and a 14-character answer gives
        // an empty string.
        QTest::newRow("lecture") << QByteArray("62P0000000123456") << QStringLiteral("123456");
        QTest::newRow("suite ignorée") << QByteArray("62P0000000123456789") << QStringLiteral("123456");
        QTest::newRow("coupée à 14") << QByteArray("62P00000001234") << QString();
        QTest::newRow("négative") << QByteArray("62N0000000123456") << QString();
        QTest::newRow("vide") << QByteArray() << QString();
    }

    void numeroCarte()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(QString, numero);
        QCOMPARE(L::numeroCarte(reponse), numero);
    }

    void accuse_data()
    {
        QTest::addColumn<QByteArray>("recu");
        QTest::addColumn<int>("accuse");
        // Only DLE followed by ACK counts as accepted, and a lone NAK counts as refused. A DLE
        // alone, or the two bytes in reverse order, count as neither.
        QTest::newRow("DLE ACK") << QByteArray("\x10\x06") << int(L::Accuse::Accepte);
        QTest::newRow("NAK") << QByteArray("\x15") << int(L::Accuse::Refuse);
        QTest::newRow("rien") << QByteArray() << int(L::Accuse::Autre);
        QTest::newRow("DLE seul") << QByteArray("\x10") << int(L::Accuse::Autre);
        QTest::newRow("ACK seul") << QByteArray("\x06\x10") << int(L::Accuse::Autre);
    }

    void accuse()
    {
        QFETCH(QByteArray, recu);
        QFETCH(int, accuse);
        QCOMPARE(int(L::accuse(recu)), accuse);
    }

    void nakDeuxFoisPuisAccepte()
    {
        Banc banc;
        banc.carte.insererCarte(QStringLiteral("123456"));
        // The simulator answers NAK twice; the third identical send is accepted, and its answer
        // shows a card.
        banc.carte.refuserProchaines(2);
        QVERIFY(L::carteInseree(banc.lecteur.echanger("11", 27)));
        QCOMPARE(banc.carte.commandes(), repete(QStringLiteral("C11"), 3));
    }

    void nakToujours()
    {
        Banc banc;
        // The refusals outlast the retries.
        banc.carte.refuserProchaines(100);
        QCOMPARE(banc.lecteur.echanger("11", 27), QByteArray());
        // Three sends, then the exchange is called off.
        QCOMPARE(banc.carte.commandes(), repete(QStringLiteral("C11"), 3) << QStringLiteral("EOT"));
    }

    void lecteurMuet()
    {
        Banc banc;
        banc.carte.setMuet(true);
        QElapsedTimer chrono;
        chrono.start();
        QCOMPARE(banc.lecteur.echanger("11", 27), QByteArray());
        // One wait of two seconds for the acknowledgement, no more.
        QVERIFY2(chrono.elapsed() >= 1900 && chrono.elapsed() < 3500, qPrintable(QString::number(chrono.elapsed())));
        QCOMPARE(banc.carte.commandes(), QStringList { QStringLiteral("C11") });
    }

    // Back from a power loss, the reader has lost its settings: it is
    // initialised again before its card is read.
    void reinitialiseApresCoupure()
    {
        Banc banc;
        // The first call initialises the answering reader and finds no card. The two calls made
        // while it is mute send one C11 each and nothing else.
        QCOMPARE(banc.lecteur.lireCarte(), QString());
        banc.carte.setMuet(true);
        QCOMPARE(banc.lecteur.lireCarte(), QString());
        QCOMPARE(banc.lecteur.lireCarte(), QString());
        banc.carte.setMuet(false);
        banc.carte.insererCarte(QStringLiteral("123456"));
        banc.carte.retirerApresEtats(1);
        // Once the reader answers again, that call's status request is the fourth C11. The reader
        // is then initialised anew before C11 and C62, which are commands 7 to 11.
        QCOMPARE(banc.lecteur.lireCarte(), QStringLiteral("123456"));
        const QStringList init { "C00", "C:61400", "CN31" };
        const QStringList avantRetour = init + QStringList { "C11", "C11", "C11", "C11" };
        const QStringList apresRetour = init + QStringList { "C11", "C62" };
        QCOMPARE(banc.carte.commandes().mid(0, 7), avantRetour);
        QCOMPARE(banc.carte.commandes().mid(7, 5), apresRetour);

        // Answering all along: no initialisation again.
        const qsizetype avant = banc.carte.commandes().size();
        banc.lecteur.lireCarte();
        QVERIFY(!banc.carte.commandes().mid(avant).contains(QStringLiteral("C00")));
    }

    void carteLueEtRetiree()
    {
        Banc banc;
        banc.carte.insererCarte(QStringLiteral("123456"));
        // The card leaves after three more status answers. The three C11 sent after C62 poll until
        // it is gone, and then C6s is sent.
        banc.carte.retirerApresEtats(3);
        QCOMPARE(banc.lecteur.lireCarte(), QStringLiteral("123456"));
        QVERIFY(banc.lecteur.estInitialise());
        const QStringList attendues = QStringList { "C00", "C:61400", "CN31", "C11", "C62" } + repete("C11", 3) << "C6s";
        QCOMPARE(banc.carte.commandes(), attendues);
        const EnregistreurAffichage& ecran = banc.station.ecran;
        QVERIFY(ecran.aAffiche(QStringLiteral("Retirez votre carte"), QStringLiteral("123456")));
        // The prompt blinks: the number alone between two full messages.
        QVERIFY(ecran.aAffiche(QString(), QStringLiteral("123456")));

        // The next poll: no card, nothing more than the status.
        QCOMPARE(banc.lecteur.lireCarte(), QString());
        QCOMPARE(banc.carte.commandes().mid(attendues.size()), QStringList { QStringLiteral("C11") });
    }

    void carteIllisibleLaissee()
    {
        Banc banc;
        // false inserts a card that cannot be read, and lireCarte() then returns NO.
        banc.carte.insererCarte(QStringLiteral("654321"), false);
        QCOMPARE(banc.lecteur.lireCarte(), QStringLiteral("NO"));
        // One status before the prompt, 31 passes, then "6s" all the same.
        QCOMPARE(banc.depuis(QStringLiteral("C62")), QStringList { "C62" } + repete("C11", 32) << "C6s");
        QVERIFY(banc.station.ecran.aAffiche(QStringLiteral("Mauvaise lecture"), QStringLiteral("Retirez votre carte")));
        QVERIFY(banc.station.ecran.aAffiche(QStringLiteral("Mauvaise lecture"), QString()));

        // Still in: the next poll reads it again.
        banc.carte.insererCarte(QStringLiteral("654321"));
        banc.carte.retirerApresEtats(1);
        const qsizetype avant = banc.carte.commandes().size();
        QCOMPARE(banc.lecteur.lireCarte(), QStringLiteral("654321"));
        QCOMPARE(banc.carte.commandes().mid(avant, 2), (QStringList { "C11", "C62" }));
    }

    void pasDeCarte()
    {
        Banc banc;
        QCOMPARE(banc.lecteur.lireCarte(), QString());
        // Without a card only the status is asked for, and no C62 follows it.
        QVERIFY(!banc.carte.commandes().contains(QStringLiteral("C62")));
        QCOMPARE(banc.carte.commandes().last(), QStringLiteral("C11"));
    }
};

QTEST_GUILESS_MAIN(TestLecteurCarteMotorise)
#include "tst_lecteurcartemotorise.moc"
