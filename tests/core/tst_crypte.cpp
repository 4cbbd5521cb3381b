/*
 * Checks Crypte::Decrypter on byte arrays and on strings. Each byte is reduced by the key letter
 * at its position, and 255 is added when the byte is below that letter. The key restarts at its
 * first letter on every call. Data rows feed decrypter and decrypterTexte through QFETCH, while
 * two other slots sweep every byte code and repeat calls.
 */
#include "core/Crypte.h"

#include <QTest>

class TestCrypte : public QObject
{
    Q_OBJECT

private slots:
    void decrypter_data()
    {
        QTest::addColumn<QByteArray>("brouille");
        QTest::addColumn<QByteArray>("clair");

        QTest::newRow("vide") << QByteArray() << QByteArray();
        QTest::newRow("egal a la cle donne 0") << QByteArray("w") << QByteArray(1, '\0');
        QTest::newRow("la cle entiere donne des 0") << QByteArray("wokrenba") << QByteArray(8, '\0');
        // 9 characters: key letters 1 to 8, then 1 again.
        QTest::newRow("neuvieme caractere reprend la cle") << QByteArray("xpltfocbx") << QByteArray("\x01\x01\x01\x02\x01\x01\x01\x01\x01", 9);
        // Below the key letter: + 255, not 256.
        QTest::newRow("sous la cle, plus 255") << QByteArray(1, '\0') << QByteArray(1, char(255 - 'w'));
        // 'v' is one below the first key letter, so it gives -1 + 255 = 254.
        QTest::newRow("juste sous la cle") << QByteArray("v") << QByteArray(1, char(254));
        // 255 is never below a key letter, so it takes the plain subtraction and lands on the same
        // value that code 0 reaches with + 255.
        QTest::newRow("code 255") << QByteArray(1, char(255)) << QByteArray(1, char(255 - 'w'));
        QTest::newRow("mot de passe") << QByteArray("\xDA\xD0\xDF\xD7\xD7\xDE\xCB\xCD", 8) << QByteArray("caterpil");
    }

    void decrypter()
    {
        QFETCH(QByteArray, brouille);
        QFETCH(QByteArray, clair);
        QCOMPARE(Crypte::Decrypter(brouille), clair);
    }

    // For each of the eight key positions, the input is padded with filler bytes and then ends in
    // every code from 0 to 255. A result of 255 cannot occur: + 255 only applies below the letter,
    // which gives at most 254, and subtraction gives at most 255 minus the letter.
    void neDonneJamais255()
    {
        const QByteArray cle("wokrenba");
        for (int position = 0; position < cle.size(); ++position) {
            for (int code = 0; code < 256; ++code) {
                const QByteArray entree = QByteArray(position, 'w') + char(code);
                QVERIFY(static_cast<unsigned char>(Crypte::Decrypter(entree).back()) != 255);
            }
        }
    }

    // The second call must give the same first letter as the first call, which shows that no key
    // position carries over between calls.
    void chaqueAppelRepartDuDebutDeLaCle()
    {
        QCOMPARE(Crypte::Decrypter(QByteArray("\xE3\xD4\xE0", 3)), QByteArray("leu"));
        QCOMPARE(Crypte::Decrypter(QByteArray("\xE3", 1)), QByteArray("l"));
    }

    // Text read from a settings file goes through its windows-1252 codes.
    void decrypterTexte_data()
    {
        QTest::addColumn<QString>("brouille");
        QTest::addColumn<QString>("clair");
        QTest::newRow("latin") << QStringLiteral("\u00DA\u00D0\u00DF\u00D7") << QStringLiteral("cate");
        // 0x80 is the euro sign in windows-1252: 0x80 - 'w' = 9 (tab).
        QTest::newRow("euro") << QStringLiteral("\u20AC") << QStringLiteral("\t");
        // 0x9D has no character in windows-1252 but keeps its code.
        QTest::newRow("code non defini") << QStringLiteral("\u009D") << QString(QChar(0x9D - 'w'));
        QTest::newRow("vide") << QString() << QString();
    }

    void decrypterTexte()
    {
        QFETCH(QString, brouille);
        QFETCH(QString, clair);
        QCOMPARE(Crypte::Decrypter(brouille), clair);
    }
};

QTEST_GUILESS_MAIN(TestCrypte)
#include "tst_crypte.moc"
