/*
 * Tests EcranLCDSimule, which rebuilds the two visible 20-character rows from lcd.bin. That file
 * is a sequence of 3-byte records: the port's low byte, its high byte, then the value written. The
 * helpers encode each byte in 4-bit mode as a data or command record sequence, and the tests check
 * four things: screen contents after display commands, that half-written records and writes to the
 * control port change nothing, that a read with no news returns false, and that a shrunk file is
 * read again from its start.
 */
#include "support/DossierStation.h"

#include "simulation/EcranLCDSimule.h"

#include <QTest>

namespace {

constexpr uint16_t PortDonnees = 888;
constexpr uint16_t PortControle = 890;
// The lowest line selects data (1) or command (0); bit 0x02 is the enable line raised and lowered
// in enregistrements.
constexpr uint8_t Donnee = 0x01;
constexpr uint8_t Commande = 0x00;

// The lcd.bin records of one value sent in 4-bit mode: each half put on the
// lines, enable raised, enable lowered (the controller takes the half then).
QByteArray enregistrements(uint8_t valeur, uint8_t selection, uint16_t port = PortDonnees)
{
    QByteArray octets;
    // Worked example: 'A' (0x41) gives the halves 0x40 and 0x10, each placed on the upper four
    // lines. Each half makes three records, so one value takes 18 bytes.
    for (uint8_t moitie : { static_cast<uint8_t>(valeur & 0xF0), static_cast<uint8_t>((valeur & 0x0F) << 4) }) {
        const uint8_t lignes = moitie | selection;
        for (uint8_t ecrit : { lignes, static_cast<uint8_t>(lignes | 0x02), lignes }) {
            // The port is stored low byte first: 888 is written as 0x78 then 0x03.
            octets.append(static_cast<char>(port & 0xFF));
            octets.append(static_cast<char>(port >> 8));
            octets.append(static_cast<char>(ecrit));
        }
    }
    return octets;
}

QByteArray texte(const QByteArray& caracteres)
{
    QByteArray octets;
    for (char c : caracteres)
        octets += enregistrements(static_cast<uint8_t>(c), Donnee);
    return octets;
}

QByteArray commande(uint8_t valeur)
{
    return enregistrements(valeur, Commande);
}

} // namespace

class TestEcranLCDSimule : public QObject
{
    Q_OBJECT

private slots:
    void rangeesVisibles_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("rangee1");
        QTest::addColumn<QString>("rangee2");

        // The expected text of an empty row: Colonnes spaces.
        const QString vide(EcranLCDSimule::Colonnes, u' ');
        QTest::newRow("effacement puis texte") << commande(0x01) + texte("BONJOUR") << QStringLiteral("BONJOUR             ")
                                               << vide;
        QTest::newRow("curseur sur la deuxieme rangee")
            << commande(0x01) + texte("A") + commande(0xC0 + 2) + texte("B") << QStringLiteral("A                   ")
            << QStringLiteral("  B                 ");
        // 40 cells per row in memory, 20 visible: the 41st character goes to row 2.
        QTest::newRow("la premiere rangee deborde sur la seconde")
            << commande(0x01) + texte(QByteArray(40, 'x') + "Y") << QString(EcranLCDSimule::Colonnes, u'x')
            << QStringLiteral("Y                   ");
        // 0x02 moves the cursor home without clearing, so "Z" overwrites only the "A".
        QTest::newRow("retour au debut") << commande(0x01) + texte("ABC") + commande(0x02) + texte("Z")
                                         << QStringLiteral("ZBC                 ") << vide;
        // Loading a custom character (CGRAM) never shows on the screen.
        QTest::newRow("caractere personnalise non affiche")
            << commande(0x01) + commande(0x40) + texte(QByteArray(8, '\x1f')) + commande(0x80) + texte("OK")
            << QStringLiteral("OK                  ") << vide;
        // Codes 0 to 3 show the display's own accented letters, and the other bytes are read as
        // windows-1252: 0xE9 gives é and 0x80 gives €.
        QTest::newRow("accents de l'afficheur et windows-1252")
            << commande(0x01) + texte(QByteArray("\x00\x01\x02\x03 \xe9\x80", 7)) << QStringLiteral("àéèë é€             ")
            << vide;
    }

    void rangeesVisibles()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, rangee1);
        QFETCH(QString, rangee2);
        DossierStation dossier;
        QVERIFY(dossier.ecrire(QStringLiteral("lcd.bin"), octets));
        EcranLCDSimule ecran;

        QVERIFY(ecran.lireFichier(dossier.chemin(QStringLiteral("lcd.bin"))));

        QCOMPARE(ecran.ligne(0), rangee1);
        QCOMPARE(ecran.ligne(1), rangee2);
    }

    // The station may be caught half-way through a record; writes to the
    // control register share the file and change nothing on the screen.
    void enregistrementCoupeEtAutrePort()
    {
        DossierStation dossier;
        const QString chemin = dossier.chemin(QStringLiteral("lcd.bin"));
        const QByteArray message = commande(0x01) + texte("PASSEZ");
        EcranLCDSimule ecran;

        // Dropping 4 bytes removes the last record and one byte of the record before it, so the
        // low half of 'Z' never completes and only "PASSE" shows.
        QVERIFY(dossier.ecrire(QStringLiteral("lcd.bin"), message.left(message.size() - 4)));
        QVERIFY(ecran.lireFichier(chemin));
        QCOMPARE(ecran.ligne(0), QStringLiteral("PASSE               "));

        // A data value addressed to the control port: its records lie in the file but must leave
        // the screen as it is.
        const QByteArray controle = enregistrements('Q', Donnee, PortControle);
        QVERIFY(dossier.ecrire(QStringLiteral("lcd.bin"), message + controle));
        // This read picks up the remaining bytes of 'Z' together with the control records, which
        // leave the text unchanged.
        QVERIFY(ecran.lireFichier(chemin));
        QCOMPARE(ecran.ligne(0), QStringLiteral("PASSEZ              "));
        // With the file unchanged since the last read, the reader reports false.
        QVERIFY(!ecran.lireFichier(chemin));
    }

    // A shorter file is a new one (the station started again): read from its start.
    void fichierRecommence()
    {
        DossierStation dossier;
        const QString chemin = dossier.chemin(QStringLiteral("lcd.bin"));
        EcranLCDSimule ecran;
        QVERIFY(dossier.ecrire(QStringLiteral("lcd.bin"), commande(0x01) + texte("PREMIER DEMARRAGE")));
        QVERIFY(ecran.lireFichier(chemin));

        // "NOUVEAU" takes fewer records than "PREMIER DEMARRAGE", so the file is now shorter than
        // the part already read.
        QVERIFY(dossier.ecrire(QStringLiteral("lcd.bin"), commande(0x01) + texte("NOUVEAU")));
        QVERIFY(ecran.lireFichier(chemin));

        // Nothing of the first text remains, because the clear command at the new file's start is
        // read again.
        QCOMPARE(ecran.ligne(0), QStringLiteral("NOUVEAU             "));
    }
};

QTEST_GUILESS_MAIN(TestEcranLCDSimule)
#include "tst_ecranlcdsimule.moc"
