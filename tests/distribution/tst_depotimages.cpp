/*
 * Checks the picture store DepotImages against the bench database and picture folder. imageBase
 * decodes pictures from ImageProduit rows, imageFichier reads them from the image folder, and
 * redimensionnee hands out scaled pixmaps. Each test builds its own bench and store, writes a
 * picture, then changes or removes its source and checks that the next lookup follows it. The last
 * test pushes far more decoded bytes through than the two budgets allow and reads octetsEnCache
 * after every call.
 */
#include "BancDistribution.h"

#include "distribution/DepotImages.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

namespace {

// Draws a solid picture and returns it encoded in `format` in memory. Since the fill is uniform,
// every pixel of any scaled copy keeps the fill colour: for example, pixel (5, 5) of a 20x10 copy
// of a 200x100 picture.
QByteArray image(int largeur, int hauteur, const char* format = "PNG")
{
    QImage dessin(largeur, hauteur, QImage::Format_RGB32);
    dessin.fill(QColor(40, 120, 200));
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    dessin.save(&tampon, format);
    return octets;
}

} // namespace

// The pictures of the touch-screen station: kept within a byte budget,
// and never shown stale once the row or the file changed.
class TestDepotImages : public QObject
{
    Q_OBJECT

private slots:
    // A picture replaced in the database shows at once, at every size.
    void ligneRemplacee()
    {
        BancDistribution banc;
        DepotImages depot(banc.station);
        banc.sql(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES ('gant', ?)"), { image(200, 100) });
        const QImage avant = depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage"));
        QCOMPARE(avant.size(), QSize(200, 100));
        // The scaled copy is asked for under the key "base:gant", and the same key is used again
        // after the row changes below. The red check therefore shows that new content under an
        // unchanged key is not served from the old copy.
        QCOMPARE(depot.redimensionnee(QStringLiteral("base:gant"), avant, QSize(20, 10)).toImage().pixelColor(5, 5), QColor(40, 120, 200));
        // Unchanged: the same decoded picture is served.
        QCOMPARE(depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage")).cacheKey(), avant.cacheKey());

        QImage rouge(50, 80, QImage::Format_RGB32);
        rouge.fill(Qt::red);
        QByteArray octets;
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        rouge.save(&tampon, "PNG");
        banc.sql(QStringLiteral("UPDATE ImageProduit SET Picture = ? WHERE RefImage = 'gant'"), { octets });
        const QImage apres = depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage"));
        QCOMPARE(apres.size(), QSize(50, 80));
        QCOMPARE(depot.redimensionnee(QStringLiteral("base:gant"), apres, QSize(20, 10)).toImage().pixelColor(5, 5), QColor(Qt::red));

        banc.sql(QStringLiteral("DELETE FROM ImageProduit"));
        // With the row gone, the store answers a null picture instead of the picture it decoded
        // before.
        QVERIFY(depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage")).isNull());
    }

    // A picture file replaced, or removed, is noticed.
    void fichierRemplace()
    {
        BancDistribution banc;
        DepotImages depot(banc.station);
        // JPEG is lossy, so the file tests compare sizes only and never colours; 100x300 and then
        // 30x60 tell the two files apart.
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/gant.jpg"), image(100, 300, "JPG")));
        QCOMPARE(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).size(), QSize(100, 300));
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/gant.jpg"), image(30, 60, "JPG")));
        QCOMPARE(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).size(), QSize(30, 60));
        // Once the file is removed, the next lookup is null, so a picture read earlier is not
        // served after its file is gone.
        QVERIFY(QFile::remove(banc.dossier.chemin(QStringLiteral("image/gant.jpg"))));
        QVERIFY(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).isNull());
    }

    // Files copied from a Windows site keep whatever case they had there.
    void casseDuNomDeFichier_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("nom");
        QTest::newRow("extension in capitals") << "Gant.JPG" << "Gant";
        QTest::newRow("name in another case") << "GANT.jpg" << "gant";
        QTest::newRow("mixed") << "gAnT.JpG" << "Gant";
    }
    void casseDuNomDeFichier()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, nom);
        BancDistribution banc;
        DepotImages depot(banc.station);
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/") + fichier, image(100, 300, "JPG")));
        QCOMPARE(depot.imageFichier(nom, QStringLiteral("ChargerImage")).size(), QSize(100, 300));
        // A name with no file at all gives a null picture and, as the empty log checked next
        // shows, writes no log line.
        QVERIFY(depot.imageFichier(QStringLiteral("casque"), QStringLiteral("ChargerImage")).isNull());
        QVERIFY(banc.dossier.erreursJournal().isEmpty());
    }

    // Many large pictures, each shown at two sizes: the caches stay within
    // their budget, and every picture is still served right.
    void memoireBornee()
    {
        BancDistribution banc;
        DepotImages depot(banc.station);
        constexpr int Images = 12;
        // Far more than both budgets go through.
        static_assert(qsizetype(Images) * 1200 * 1200 * 4 > 2 * (DepotImages::OctetsMaxImages + DepotImages::OctetsMaxRedimensionnees));
        for (int n = 0; n < Images; ++n) {
            QImage dessin(1200, 1200, QImage::Format_RGB32);
            // n * 20 runs from 0 to 220, so each picture has its own colour and a thumbnail served
            // for the wrong name fails the pixel check.
            dessin.fill(QColor(n * 20, 100, 200));
            QByteArray octets;
            QBuffer tampon(&octets);
            tampon.open(QIODevice::WriteOnly);
            dessin.save(&tampon, "PNG");
            banc.sql(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"), { QStringLiteral("photo%1").arg(n), octets });
        }
        // The bound checked below leaves room for only part of the first round, so the second
        // round asks again for pictures that had to be decoded and scaled anew.
        for (int tour = 0; tour < 2; ++tour) {
            for (int n = 0; n < Images; ++n) {
                const QString nom = QStringLiteral("photo%1").arg(n);
                const QImage decodee = depot.imageBase(nom, QStringLiteral("ChargerImageListing"));
                QCOMPARE(decodee.size(), QSize(1200, 1200));
                const QPixmap vignette = depot.redimensionnee(QStringLiteral("base:") + nom, decodee, QSize(96, 96));
                QCOMPARE(vignette.toImage().pixelColor(10, 10), QColor(n * 20, 100, 200));
                depot.redimensionnee(QStringLiteral("base:") + nom, decodee, QSize(425, 425));
                QVERIFY2(depot.octetsEnCache() <= DepotImages::OctetsMaxImages + DepotImages::OctetsMaxRedimensionnees,
                    qPrintable(QString::number(depot.octetsEnCache())));
            }
        }
    }
};

// QTEST_MAIN creates a full GUI application, which the QPixmap returned by redimensionnee needs.
QTEST_MAIN(TestDepotImages)
#include "tst_depotimages.moc"
