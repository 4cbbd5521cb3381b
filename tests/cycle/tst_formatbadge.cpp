/*
 * Table-driven checks of how FormatBadge turns a format string such as HE-XXXXXXXX into badge
 * extraction. The two-letter code selects hexadecimal, decimal-to-hexadecimal or plain text, and
 * the X block gives the position and length taken from the raw frame. Each row calls definir, then
 * ExtraireNoBadge with an error journal in a temporary folder, and compares the number and the
 * length. The other tests cover the flags definir sets and the frame filter trameAcceptee.
 */
#include "core/JournalErreurs.h"
#include "cycle/FormatBadge.h"

#include <QTemporaryDir>
#include <QTest>

class TestFormatBadge : public QObject
{
    Q_OBJECT

private:
    // Folder for the error journal that each extraction writes to; all rows share it.
    QTemporaryDir dossier;

private slots:
    void extraction_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("trame");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("longueur");

        // 1A2B3C4D read as hexadecimal gives 439041101, lower case gives the same, and FFFFFFFF
        // gives 4294967295, so the value is read as unsigned 32 bits.
        QTest::newRow("HE huit chiffres") << "HE-XXXXXXXX"
                                          << "1A2B3C4D"
                                          << "439041101" << 8;
        QTest::newRow("HE minuscules") << "HE-XXXXXXXX"
                                       << "1a2b3c4d"
                                       << "439041101" << 8;
        QTest::newRow("HE bit de poids fort positif") << "HE-XXXXXXXX"
                                                      << "FFFFFFFF"
                                                      << "4294967295" << 8;
        // PO-00XXXX skips two characters and takes four, so 99123456 gives 1234; extra trailing
        // characters such as CR LF are ignored.
        QTest::newRow("PO au milieu") << "PO-00XXXX"
                                      << "99123456"
                                      << "1234" << 4;
        QTest::newRow("PO trame plus longue") << "PO-00XXXX"
                                              << "99123456\r\n"
                                              << "1234" << 4;
        QTest::newRow("DH") << "DH-XXXXXX"
                            << "16777215"
                            << "16777215" << 6;
        QTest::newRow("DH partie centrale") << "DH-0XX"
                                            << "4660"
                                            << "35" << 2; // 4660 = 0x1234 -> "23"
        // The length is the count of X and the start is the first X, so X0X applied to abc takes
        // ab.
        QTest::newRow("X non contigus pris d'un bloc") << "PO-X0X"
                                                       << "abc"
                                                       << "ab" << 2;
        // An unknown code, an empty format or a format without X extracts nothing and leaves the
        // length at 0.
        QTest::newRow("autre code") << "AB-XXXX"
                                    << "12345678"
                                    << "" << 0;
        QTest::newRow("format vide") << ""
                                     << "12345678"
                                     << "" << 0;
        // A failed extraction still reports the format's length. 99123 is too short to skip two
        // characters and take four, G and the 0x prefix are refused, and DH refuses 2147483648,
        // one past the largest signed 32-bit value.
        QTest::newRow("trame trop courte") << "PO-00XXXX"
                                           << "99123"
                                           << "" << 4;
        QTest::newRow("HE non hexadecimal") << "HE-XXXX"
                                            << "12G4"
                                            << "" << 4;
        QTest::newRow("HE prefixe 0x refuse") << "HE-XXXX"
                                              << "0x1F"
                                              << "" << 4;
        QTest::newRow("DH au-dela de 32 bits") << "DH-XXXXXXXX"
                                               << "2147483648"
                                               << "" << 8;
        QTest::newRow("DH non decimal") << "DH-XXXX"
                                        << "12A4"
                                        << "" << 4;
        // Without the dash after the code, as in POXXXX, no number comes out although the length
        // is 4.
        QTest::newRow("X en troisieme position") << "POXXXX"
                                                 << "123456"
                                                 << "" << 4;
        QTest::newRow("sans X") << "PO-0000"
                                << "123456"
                                << "" << 0;
    }

    void extraction()
    {
        QFETCH(QString, format);
        QFETCH(QString, trame);
        QFETCH(QString, badge);
        QFETCH(int, longueur);

        FormatBadge formatBadge;
        formatBadge.definir(format);
        const JournalErreurs journal(dossier.path());
        QCOMPARE(formatBadge.ExtraireNoBadge(trame, journal), badge);
        QCOMPARE(formatBadge.LongueurBadge(), longueur);
        // No row sets a prefix.
        QVERIFY(formatBadge.PrefixeBadge().isEmpty());
    }

    void drapeaux()
    {
        FormatBadge format;
        format.definir(QStringLiteral("DH-XXXXXX"));
        QVERIFY(format.decimalVersHexadecimal());
        QVERIFY(!format.hexadecimal());
        format.definir(QStringLiteral("HE-XXXX"));
        QVERIFY(format.hexadecimal());
        QVERIFY(!format.decimalVersHexadecimal());
        // debut is 1 for HE-XXXX, where the X block follows the dash directly.
        QCOMPARE(format.debut(), 1);
        // An unknown code clears both flags and keeps the rest as it was.
        format.definir(QStringLiteral("ZZ-00XX"));
        QVERIFY(!format.hexadecimal());
        QVERIFY(!format.decimalVersHexadecimal());
        // The 4 is the length set by HE-XXXX; ZZ-00XX, with two X, does not change it.
        QCOMPARE(format.LongueurBadge(), 4);
    }

    void controleTrame_data()
    {
        QTest::addColumn<QString>("trame");
        QTest::addColumn<bool>("acceptee");

        // Frames shorter than four characters are refused, as are frames containing iso or mult in
        // any case; arbitrary bytes, even NUL and 0xFF, pass.
        QTest::newRow("trois caracteres") << "123" << false;
        QTest::newRow("vide") << "" << false;
        QTest::newRow("quatre caracteres") << "1234" << true;
        QTest::newRow("iso minuscules") << "12iso345" << false;
        QTest::newRow("ISO majuscules") << "ISO14443" << false;
        QTest::newRow("Iso mixte") << "abIsOcd" << false;
        QTest::newRow("mult") << "xxMulT" << false;
        QTest::newRow("octets quelconques") << QString::fromLatin1("\x01\xff\x00\x7f", 4) << true;
    }

    void controleTrame()
    {
        QFETCH(QString, trame);
        QFETCH(bool, acceptee);
        FormatBadge format;
        format.definir(QStringLiteral("PO-XXXX"));
        QCOMPARE(format.trameAcceptee(trame), acceptee);
    }
};

QTEST_GUILESS_MAIN(TestFormatBadge)
#include "tst_formatbadge.moc"
