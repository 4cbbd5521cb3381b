/*
 * Uses Qt Test to check that ProgessBarre draws its value as a left-anchored fill scaled to the
 * widget width, with a red percentage label as wide as the widget. It also checks that a resize
 * moves the label at once but changes the fill width only on the next setValue, and that colour
 * and font properties read back as set. Each test builds its own widget.
 */
#include "support/Capture.h"
#include "tools/ProgessBarre.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

class TestProgessBarre : public QObject
{
    Q_OBJECT

private slots:
    void valeur_data()
    {
        QTest::addColumn<int>("valeur");
        QTest::addColumn<int>("largeur");
        QTest::addColumn<QString>("texte");
        // Rows follow width = valeur * 200 / 100: 50 gives 100 pixels, and 150 gives 300, wider
        // than the widget, so the fill is not clamped.
        QTest::newRow("vide") << 0 << 0 << QStringLiteral("0%");
        QTest::newRow("moitie") << 50 << 100 << QStringLiteral("50%");
        QTest::newRow("plein") << 100 << 200 << QStringLiteral("100%");
        QTest::newRow("au-dela") << 150 << 300 << QStringLiteral("150%");
    }

    void valeur()
    {
        QFETCH(int, valeur);
        QFETCH(int, largeur);
        QFETCH(QString, texte);
        ProgessBarre barre;
        barre.resize(200, 40);
        barre.show();
        barre.setValue(valeur);
        QCOMPARE(barre.rectangle()->width(), largeur);
        QCOMPARE(barre.rectangle()->height(), 40);
        QCOMPARE(barre.rectangle()->x(), 0);
        QCOMPARE(barre.texte()->text(), texte);
        capturerSiDemande(barre, QStringLiteral("jauge-") + QString::number(valeur));
        QCOMPARE(barre.texte()->width(), 200);
        QCOMPARE(barre.texte()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }

    // The label follows the size at once; the bar only at the next value.
    void redimensionnement()
    {
        ProgessBarre barre;
        barre.resize(200, 40);
        barre.show();
        barre.setValue(50);
        barre.resize(400, 100);
        // Width is still 50% of the old 200, while the height already matches the new 100.
        QCOMPARE(barre.rectangle()->width(), 100);
        QCOMPARE(barre.rectangle()->height(), 100);
        QCOMPARE(barre.texte()->width(), 400);
        const int hauteur = barre.texte()->height();
        // The label is vertically centred, and one pixel of tolerance covers integer rounding of
        // odd heights.
        QVERIFY(qAbs(barre.texte()->y() - (100 - hauteur) / 2) <= 1);
        barre.setValue(50);
        // Setting the same value again now uses the new width: 50% of 400.
        QCOMPARE(barre.rectangle()->width(), 200);
    }

    void proprietes()
    {
        ProgessBarre barre;
        // A fresh bar reads 100% before any setValue.
        QCOMPARE(barre.texte()->text(), QStringLiteral("100%"));
        barre.setBackColor(Qt::yellow);
        barre.setFillCouleur(Qt::green);
        barre.setFontSize(14);
        barre.setFontBold(true);
        QCOMPARE(barre.BackColor(), QColor(Qt::yellow));
        QCOMPARE(barre.FillCouleur(), QColor(Qt::green));
        QCOMPARE(barre.FontSize(), 14);
        QVERIFY(barre.FontBold());
        barre.setFontBold(false);
        QVERIFY(!barre.FontBold());
    }
};

QTEST_MAIN(TestProgessBarre)
#include "tst_progessbarre.moc"
