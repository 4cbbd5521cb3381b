/*
 * Drives an LCD display through a recording parallel port, then feeds the recorded bytes to
 * DecodeurLCD and checks that it rebuilds the two 20-character rows. PortEnregistre keeps every
 * Out32 call as a 3-byte record. SortieLCD and AfficheurLCD, running on a virtual clock, produce
 * those records. The decoder must accept the stream split at any point, and must leave the rows
 * blank for writes to another port.
 */
#include "app/DecodeurLCD.h"
#include "core/HorlogeVirtuelle.h"
#include "peripherals/AfficheurLCD.h"
#include "peripherals/PortParallele.h"
#include "peripherals/SortieLCD.h"

#include <QTest>

namespace {

// The parallel port as lcd.bin records it: port low, port high, value.
class PortEnregistre : public PortParallele
{
public:
    // Each write adds one record with the low byte of the port first, so port 0x1234 with value
    // 0x41 appends 0x34 0x12 0x41.
    void Out32(uint16_t port, uint8_t valeur) override
    {
        octets.append(static_cast<char>(port & 0xFF));
        octets.append(static_cast<char>(port >> 8));
        octets.append(static_cast<char>(valeur));
    }
    // Holds every record written since construction; the test reads it only after both messages
    // are out.
    QByteArray octets;
};

} // namespace

class TestDecodeurLCD : public QObject
{
    Q_OBJECT

private slots:
    void messageDeLaStation_data()
    {
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");
        QTest::addColumn<QString>("rangee1");
        QTest::addColumn<QString>("rangee2");

        QTest::newRow("attente") << "PASSEZ VOTRE BADGE !" << "      10:00:00" << "PASSEZ VOTRE BADGE !" << "      10:00:00      ";
        // The expected rows show the two lines written one after the other: 10 + 9 = 19
        // characters, then one blank, fill row 1, and row 2 stays blank.
        QTest::newRow("premiere ligne courte") << "BADGE NON " << "RECONNU !" << "BADGE NON RECONNU ! " << "                    ";
        // 14 + 10 = 24 characters overflow: the first 20 fill row 1 and the last 4, with the
        // accented letter kept as one character, start row 2.
        QTest::newRow("accents") << "Matricule deja" << "enregistré" << "Matricule dejaenregi" << "stré                ";
        QTest::newRow("vide") << "" << "" << "                    " << "                    ";
    }

    void messageDeLaStation()
    {
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        QFETCH(QString, rangee1);
        QFETCH(QString, rangee2);
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        PortEnregistre port;
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);
        // Something on the display first: each message must replace it.
        sortie.afficher(QStringLiteral("XXXXXXXXXXXXXXXXXXXX"), QStringLiteral("YYYYYYYYYYYYYYYYYYYY"));
        horloge.avancer(100);
        sortie.afficher(ligne1, ligne2);
        horloge.avancer(100);

        DecodeurLCD decodeur;
        // Records may arrive cut anywhere.
        decodeur.lireEnregistrements(port.octets.left(7));
        // Offset 7 is two whole records plus the first byte of the third, so the decoder must keep
        // a partial record between calls.
        decodeur.lireEnregistrements(port.octets.mid(7));
        QCOMPARE(decodeur.ligne(0), rangee1);
        QCOMPARE(decodeur.ligne(1), rangee2);
    }

    void autresPortsIgnores()
    {
        DecodeurLCD decodeur;
        const QByteArray controle("\x7a\x03\x43\x7a\x03\x41", 6); // port 890
        decodeur.lireEnregistrements(controle);
        // A decoder that has seen no write to its own port reports each row as 20 blanks.
        QCOMPARE(decodeur.ligne(0), QString(20, QLatin1Char(' ')));
    }
};

QTEST_GUILESS_MAIN(TestDecodeurLCD)
#include "tst_decodeurlcd.moc"
