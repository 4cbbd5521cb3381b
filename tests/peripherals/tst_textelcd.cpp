/*
 * Checks that TexteLCD::composer turns two lines of text into the list of sends for the display.
 * The lines are joined with no padding between them, then filled with spaces or cut to 40
 * characters, and each character becomes one data code. Four accented letters map to the display's
 * own codes 0 to 3, other characters go through windows-1252, and anything outside that code page
 * becomes '?'. attendu builds the expected list from a 40-byte text.
 */
#include "peripherals/TexteLCD.h"

#include <QTest>

namespace {

using Envois = QList<EnvoiLCD>;

// The 40 codes of a text, with the second-row command before the 21st.
Envois attendu(const QByteArray& quarante)
{
    Envois envois;
    for (int i = 0; i < quarante.size(); ++i) {
        // Index 20 is the 21st character, the first one of the display's second row.
        if (i == 20)
            envois.append({ EnvoiLCD::Commande, 192 });
        envois.append({ EnvoiLCD::Donnee, static_cast<uint8_t>(quarante[i]) });
    }
    return envois;
}

} // namespace

class TestTexteLCD : public QObject
{
    Q_OBJECT

private slots:
    void composer_data()
    {
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");
        QTest::addColumn<Envois>("envois");

        QTest::newRow("premiere ligne de 20: l'heure sur la deuxieme rangee")
            << QStringLiteral("PASSEZ VOTRE BADGE !") << QStringLiteral("      10:42:07")
            << attendu("PASSEZ VOTRE BADGE !      10:42:07      ");
        // "BONJOUR" is 7 characters long, so "DUPONT JEAN" starts at position 7 on the first row
        // rather than at 20.
        QTest::newRow("premiere ligne courte: la seconde commence sur la premiere rangee")
            << QStringLiteral("BONJOUR") << QStringLiteral("DUPONT JEAN")
            << attendu("BONJOURDUPONT JEAN                      ");
        QTest::newRow("texte trop long coupe a 40")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << QStringLiteral("abcdefghijklmnopqrstuvwxyz")
            << attendu("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
        QTest::newRow("seconde ligne seule") << QString() << QStringLiteral("X") << attendu(QByteArray("X").leftJustified(40));
        // Two empty lines send nothing at all, while a single space (next row) is padded and sent
        // as 40 codes.
        QTest::newRow("deux lignes vides: rien") << QString() << QString() << Envois {};
        QTest::newRow("lignes de blancs: envoyees") << QStringLiteral(" ") << QString() << attendu(QByteArray(40, ' '));
        QTest::newRow("accents de l'afficheur")
            << QStringLiteral("àéèë") << QString()
            << attendu(QByteArray("\x00\x01\x02\x03", 4) + QByteArray(36, ' '));
        QTest::newRow("autres accents en windows-1252")
            << QStringLiteral("ÀÉçô€ü") << QString()
            << attendu(QByteArray("\xC0\xC9\xE7\xF4\x80\xFC") + QByteArray(34, ' '));
        // U+4E2D and the emoji, which is a UTF-16 surrogate pair, each give one '?', so the text
        // becomes "a?b?c" followed by 35 spaces.
        QTest::newRow("hors de la page de code: point d'interrogation")
            << QStringLiteral("a\u4E2Db") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("c") << QString()
            << attendu(QByteArray("a?b?c") + QByteArray(35, ' '));
    }

    void composer()
    {
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        QFETCH(Envois, envois);
        QCOMPARE(TexteLCD::composer(ligne1, ligne2), envois);
    }
};

QTEST_GUILESS_MAIN(TestTexteLCD)
#include "tst_textelcd.moc"
