/*
 * Drives the touch-screen product list FrmTactileHO on a bench station. It covers paging, which
 * articles are listed (loaded in this station, one entry per code, profile quotas), the empty
 * list, thumbnails and the large picture, and keys passed to the covered window. It also covers
 * ImageArticleEcran's picture sizing and the DepotImages store. Each form test queues its touches
 * on the bench clock with alors, then calls executer, which runs the form until it closes or times
 * out. The test then reads CodeChoisi, the screen and the log.
 */
#include "BancDistribution.h"

#include "distribution/DepotImages.h"
#include "distribution/FrmTactileHO.h"
#include "distribution/ImageArticleEcran.h"

#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// The same solid-picture encoder, with a colour argument so the store tests can make a red or
// per-index picture in one call.
QByteArray image(int largeur, int hauteur, const char* format = "PNG", const QColor& couleur = QColor(40, 120, 200))
{
    QImage dessin(largeur, hauteur, QImage::Format_RGB32);
    dessin.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    dessin.save(&tampon, format);
    return octets;
}

// A station with the product list over the articles put in by each test.
struct Liste
{
    // Members are built before this body runs, so images and formulaire already exist when these
    // two flags are set.
    Liste()
    {
        banc.station.parametres.EcranTactile = true;
        banc.station.parametres.ListeProduitDefilante = true;
    }

    // Article n: reference 100 + n, code n, offered and loaded in machine 1.
    void articles(int nombre)
    {
        // For n = 3 this gives article(103, 3), offrir(1, 3, 103, 3) and charger(1, 3, 3, 103), so
        // code n always names reference 100 + n.
        for (int n = 1; n <= nombre; ++n) {
            banc.article(100 + n, n, QStringLiteral("Article %1").arg(n));
            banc.offrir(1, n, 100 + n, n);
            banc.charger(1, n, n, 100 + n);
        }
    }

    void image(qint64 reference, const QString& nom, const QByteArray& octets)
    {
        // Links the article to the picture name, then stores the bytes under that name exactly as
        // given, whether or not they form a valid picture.
        banc.sql(QStringLiteral("UPDATE ArticleEnStock SET Image = ? WHERE Reference = ?"), { nom, reference });
        banc.sql(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"), { nom, octets });
    }

    QStringList page() const
    {
        QStringList lignes;
        // Designations are numbered from 1; the checks below show pages of five entries.
        for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k)
            lignes.append(formulaire.designation(k)->text());
        return lignes;
    }

    // Plays `actions` at `apresMs` while the form is open.
    void alors(qint64 apresMs, std::function<void()> actions) { banc.horloge.programmer(apresMs, std::move(actions)); }

    void cliquer(QWidget* widget) const
    {
        // Clicks near the widget's top-left corner at (4, 4), which lands inside even a small
        // label or button.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
    }

    // banc is declared first because images and formulaire are built from banc.station, and
    // members are built in declaration order.
    BancDistribution banc;
    DepotImages images { banc.station };
    FrmTactileHO formulaire { banc.station, images };
};

QStringList articles(int premier, int dernier)
{
    QStringList noms;
    for (int n = premier; n <= dernier; ++n)
        noms.append(QStringLiteral("Article %1").arg(n));
    // Pads with empty names to a full page, matching the cleared entries after the last article:
    // articles(11, 12) gives two names and three empty ones.
    while (noms.size() < FrmTactileHO::EntreesParPage)
        noms.append(QString());
    return noms;
}

} // namespace

class TestNavigateur : public QObject
{
    Q_OBJECT

private slots:
    void pages()
    {
        Liste liste;
        QVERIFY(liste.banc.pret());
        liste.articles(12);
        liste.alors(100, [&] {
            // 12 articles at five a page give pages 1-5, 6-10 and 11-12. Next on the last page and
            // Previous on the first leave the page unchanged.
            QCOMPARE(liste.page(), articles(1, 5));
            liste.cliquer(liste.formulaire.boutonSuivant());
            QCOMPARE(liste.page(), articles(6, 10));
            liste.cliquer(liste.formulaire.boutonSuivant());
            QCOMPARE(liste.page(), articles(11, 12));
            // The third entry of the last page has no article, so its size text is empty too.
            QCOMPARE(liste.formulaire.taille(3)->text(), QString());
            liste.cliquer(liste.formulaire.boutonSuivant());
            QCOMPARE(liste.page(), articles(11, 12));
            // An empty entry of the last page opens nothing.
            liste.cliquer(liste.formulaire.entree(4));
            QVERIFY(liste.formulaire.panneauDetail()->isHidden());
            liste.cliquer(liste.formulaire.boutonPrecedent());
            QCOMPARE(liste.page(), articles(6, 10));
            liste.cliquer(liste.formulaire.boutonPrecedent());
            QCOMPARE(liste.page(), articles(1, 5));
            liste.cliquer(liste.formulaire.boutonPrecedent());
            QCOMPARE(liste.page(), articles(1, 5));
        });
        const QDateTime debut = liste.banc.horloge.maintenant();
        liste.formulaire.executer();
        // 60 seconds after the last touch (seven touches, each flashing
        // its button), nothing chosen.
        QCOMPARE(liste.formulaire.CodeChoisi(), 0.0);
        QCOMPARE(debut.msecsTo(liste.banc.horloge.maintenant()), 100 + 6 * FrmTactileHO::ClignotementMs + FrmTactileHO::InactiviteMs);
    }

    void unArticleParCode()
    {
        Liste liste;
        liste.banc.station.parametres.NbMachine = 2;
        liste.banc.article(201, 7, QStringLiteral("Gants nitrile"));
        liste.banc.article(202, 9, QStringLiteral("Masque FFP2"));
        liste.banc.offrir(1, 1, 201, 7);
        liste.banc.offrir(2, 1, 201, 7);
        liste.banc.offrir(2, 2, 202, 9);
        for (int empl = 1; empl <= 4; ++empl)
            liste.banc.charger(1, empl, empl, 201);
        for (int empl = 1; empl <= 3; ++empl)
            liste.banc.charger(2, empl, empl, 201);
        liste.banc.charger(2, 8, 8, 202);
        // An empty slot never lists its article.
        liste.banc.article(203, 11, QStringLiteral("Casque"));
        liste.banc.offrir(1, 2, 203, 11);
        // Slot 20 is inserted without a reference, so no slot holds reference 203.
        liste.banc.sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne) VALUES (1, 20, 2, 1)"));
        liste.alors(100, [&] {
            QCOMPARE(liste.page(), (QStringList { QStringLiteral("Gants nitrile"), QStringLiteral("Masque FFP2"), {}, {}, {} }));
            // Designation 2 is "Masque FFP2", and OK on its detail returns its code, 9.
            liste.cliquer(liste.formulaire.designation(2));
            QVERIFY(!liste.formulaire.panneauDetail()->isHidden());
            liste.cliquer(liste.formulaire.boutonOK());
        });
        liste.formulaire.executer();
        QCOMPARE(liste.formulaire.CodeChoisi(), 9.0);
    }

    // Only articles loaded in this station's cabinets are listed: one set
    // up here but loaded only in another station's cabinet (3, sharing
    // the database) could not be delivered. With and without a profile.
    void chargeDansUneAutreStation_data()
    {
        QTest::addColumn<int>("profil");
        QTest::newRow("unlimited") << 0;
        QTest::newRow("profile 5") << 5;
    }
    void chargeDansUneAutreStation()
    {
        QFETCH(int, profil);
        Liste liste;
        liste.banc.station.parametres.NbMachine = 2;
        liste.banc.article(201, 7, QStringLiteral("Gants nitrile"));
        liste.banc.article(202, 9, QStringLiteral("Masque FFP2"));
        liste.banc.article(203, 11, QStringLiteral("Casque"));
        for (qint64 reference : { 201, 202, 203 }) {
            // References 201, 202 and 203 get offer positions 1, 2 and 3 and codes 7, 9 and 11
            // (1*2+5, 2*2+5, 3*2+5). They are offered in machine 1 and in machine 3, and profile 5
            // has a quota for each.
            liste.banc.offrir(1, static_cast<int>(reference - 200), reference, static_cast<int>(reference % 100) * 2 + 5);
            liste.banc.offrir(3, static_cast<int>(reference - 200), reference, static_cast<int>(reference % 100) * 2 + 5);
            liste.banc.quota(5, reference, 30, 10);
        }
        liste.banc.charger(1, 1, 1, 201);
        liste.banc.charger(2, 4, 4, 203);
        // With NbMachine at 2, 202 is loaded only in machine 3, so only 201 and 203 appear, in
        // both the unlimited and the profile rows.
        liste.banc.charger(3, 2, 2, 202);
        liste.banc.station.UtilisateurCourant.Quota = profil;
        liste.alors(100, [&] {
            QCOMPARE(liste.page(), (QStringList { QStringLiteral("Gants nitrile"), QStringLiteral("Casque"), {}, {}, {} }));
            // Closing the form from inside the action ends executer without a choice.
            liste.formulaire.close();
        });
        liste.formulaire.executer();
    }

    // A profile lists only its articles; a used-up quota is refused for 2
    // seconds and the entry stays closed.
    void quota()
    {
        Liste liste;
        liste.articles(3);
        liste.banc.station.UtilisateurCourant.Quota = 5;
        liste.banc.quota(5, 101, 30, 1);
        // Profile 5 has quotas only for 101 and 103, so Article 2 is not listed. The sale of 101
        // the day before uses up the quota whose last argument is 1.
        liste.banc.quota(5, 103, 30, 2);
        liste.banc.vente(BancDistribution::depart().addDays(-1), QStringLiteral("Martin"), QStringLiteral("Claire"), 101, 101);
        liste.alors(100, [&] {
            QCOMPARE(liste.page(), (QStringList { QStringLiteral("Article 1"), QStringLiteral("Article 3"), {}, {}, {} }));
            // Touching the size of entry 1 asks for Article 1, whose quota is used up.
            liste.cliquer(liste.formulaire.taille(1));
        });
        // At 1500 ms the refusal is on screen. By 2300 ms, more than 2 s after the touch at 100
        // ms, it has gone, and the detail panel never opened.
        liste.alors(1500, [&] {
            QVERIFY(!liste.formulaire.panneauMessage()->isHidden());
            QCOMPARE(liste.formulaire.panneauMessage()->text(), QStringLiteral("QUOTA DEPASSE POUR: \r\nArticle 1"));
        });
        liste.alors(2300, [&] {
            QVERIFY(liste.formulaire.panneauMessage()->isHidden());
            QVERIFY(liste.formulaire.panneauDetail()->isHidden());
            // Entry 2 is Article 3, which has no sale against its quota, so its detail opens;
            // Cancel then closes the form with code 0.
            liste.cliquer(liste.formulaire.entree(2));
            QVERIFY(!liste.formulaire.panneauDetail()->isHidden());
            liste.cliquer(liste.formulaire.boutonAnnuler());
        });
        liste.formulaire.executer();
        QCOMPARE(liste.formulaire.CodeChoisi(), 0.0);
        QVERIFY(!liste.formulaire.isVisible());
    }

    void listeVide()
    {
        Liste liste;
        // The article is offered but loaded in no slot, so the list is empty. The form shows
        // "Article Indisponible", 3 s pass on the clock, and the form is closed afterwards.
        liste.banc.article(101, 1, QStringLiteral("Article 1"));
        liste.banc.offrir(1, 1, 101, 1);
        const QDateTime debut = liste.banc.horloge.maintenant();
        liste.formulaire.executer();
        QCOMPARE(liste.formulaire.CodeChoisi(), 0.0);
        QVERIFY(liste.banc.ecran.aAffiche(QStringLiteral("Article Indisponible"), QString()));
        QVERIFY(!liste.formulaire.isVisible());
        QCOMPARE(debut.secsTo(liste.banc.horloge.maintenant()), 3);
    }

    // Small pictures from the database; the large one from the picture
    // folder first. A corrupt picture is hidden and logged once.
    void images()
    {
        Liste liste;
        liste.articles(3);
        liste.image(101, QStringLiteral("gant"), image(200, 100));
        // Bytes that form no picture at all are stored under casque for reference 102, and
        // reference 103 gets no picture.
        liste.image(102, QStringLiteral("casque"), "this is not a picture");
        // The detail shows the file of the same name, 100x300, while the 200x100 row gives the
        // thumbnail.
        liste.banc.dossier.ecrire(QStringLiteral("image/gant.jpg"), image(100, 300, "JPG"));
        liste.alors(100, [&] {
            QVERIFY(!liste.formulaire.vignette(1)->isHidden());
            QVERIFY(!liste.formulaire.vignette(1)->pixmap().isNull());
            QVERIFY(liste.formulaire.vignette(2)->isHidden());
            QVERIFY(liste.formulaire.vignette(3)->isHidden());
            liste.cliquer(liste.formulaire.entree(1));
            // 6375 twips high (425 pixels at 800x600), a third as wide.
            QCOMPARE(liste.formulaire.grandeImage()->pixmap().size(), QSize(142, 425));
            liste.cliquer(liste.formulaire.boutonAnnuler());
        });
        liste.formulaire.executer();
        QStringList contextes;
        for (const QStringList& ligne : liste.banc.dossier.erreursJournal())
            contextes.append(ligne[1]);
        // There is one log line for the whole run, in the listing context, from the corrupt row;
        // reference 103, which has no picture, logs nothing.
        QCOMPARE(contextes, QStringList { QStringLiteral("ChargerImageListing") });
    }

    // Keys typed on the list reach the window it covers, whose keypad
    // handling serves the service key "F".
    void touchesVersLaFenetre()
    {
        Liste liste;
        liste.articles(1);
        QWidget fenetre;
        // The form is parented to fenetre, which carries the bench keypad filter; the checks after
        // executer show the keys reached it.
        fenetre.installEventFilter(&liste.banc.clavier);
        FrmTactileHO formulaire(liste.banc.station, liste.images, &fenetre);
        liste.alors(100, [&] {
            QTest::keyClick(&formulaire, Qt::Key_7, Qt::NoModifier);
            QTest::keyClick(&formulaire, Qt::Key_Return, Qt::NoModifier);
            formulaire.close();
        });
        formulaire.executer();
        QCOMPARE(liste.banc.station.cycle.SaisieChiffres, QStringLiteral("7"));
        // Key 7 is collected as a digit and Return as the OK key.
        QCOMPARE(liste.banc.station.cycle.SaisieClavier, QStringLiteral("OK"));
    }

    void tailleImageEcran_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("affichee");
        // Sizes are in twips and divided by 15 to give pixels. The square and the landscape
        // picture take a width of 5414. The picture twice as high takes a height of 5535 and half
        // that as width, 2767.5. The 400x100 landscape keeps a quarter of its width as height,
        // 5414 / 4.
        QTest::newRow("carree") << QSize(100, 100) << QSizeF(5414 / 15.0, 5414 / 15.0);
        QTest::newRow("deux fois plus haute") << QSize(100, 200) << QSizeF(2767.5 / 15.0, 5535 / 15.0);
        QTest::newRow("paysage") << QSize(400, 100) << QSizeF(5414 / 15.0, 5414 / 60.0);
    }

    void tailleImageEcran()
    {
        QFETCH(QSize, image);
        QFETCH(QSizeF, affichee);
        const QSizeF taille = ImageArticleEcran::tailleAffichee(image);
        // The sizes are fractional doubles, so they are compared with a tolerance.
        QVERIFY(qAbs(taille.width() - affichee.width()) < 1e-9);
        QVERIFY(qAbs(taille.height() - affichee.height()) < 1e-9);
    }

    // A name without picture hides the previous one; % matches as a pattern.
    void imageEcran()
    {
        Liste liste;
        liste.articles(2);
        liste.image(101, QStringLiteral("gant-bleu"), image(100, 200));
        QWidget fenetre;
        fenetre.resize(1600, 1200);
        QLabel cible(&fenetre);
        // The factor function returns 2.0, so the label takes tailleAffichee doubled.
        ImageArticleEcran ecran(liste.images, cible, [] { return 2.0; });
        QVERIFY(ecran.ChargerImage(QStringLiteral("gant%")));
        QVERIFY(!cible.isHidden());
        // gant-bleu is 100x200, the twice-as-high case: 2767.5 / 15 * 2 = 369 wide and 5535 / 15 *
        // 2 = 738 high.
        QCOMPARE(cible.size(), QSize(qRound(2767.5 / 15 * 2), qRound(5535 / 15.0 * 2)));
        QVERIFY(!ecran.ChargerImage(QStringLiteral("casque")));
        QVERIFY(cible.isHidden());
        // The missing picture writes no log line.
        QVERIFY(liste.banc.dossier.erreursJournal().isEmpty());
    }

    // The picture store: kept within a byte budget, and never stale once
    // the row or the file changed.
    // A picture replaced in the database shows at once, at every size.
    void ligneRemplacee()
    {
        BancDistribution banc;
        DepotImages depot(banc.station);
        banc.sql(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES ('gant', ?)"), { image(200, 100) });
        const QImage avant = depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage"));
        QCOMPARE(avant.size(), QSize(200, 100));
        // redimensionnee is given the key "base:gant", the decoded picture and a 20x10 target, and
        // pixel (5, 5) of the result shows the fill colour.
        QCOMPARE(depot.redimensionnee(QStringLiteral("base:gant"), avant, QSize(20, 10)).toImage().pixelColor(5, 5), QColor(40, 120, 200));
        // Unchanged: the same decoded picture is served.
        QCOMPARE(depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage")).cacheKey(), avant.cacheKey());

        // New bytes go in under the same RefImage and the same scaling key; the 50x80 size and the
        // red pixel show that neither cache kept the old picture.
        banc.sql(QStringLiteral("UPDATE ImageProduit SET Picture = ? WHERE RefImage = 'gant'"), { image(50, 80, "PNG", Qt::red) });
        const QImage apres = depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage"));
        QCOMPARE(apres.size(), QSize(50, 80));
        QCOMPARE(depot.redimensionnee(QStringLiteral("base:gant"), apres, QSize(20, 10)).toImage().pixelColor(5, 5), QColor(Qt::red));

        banc.sql(QStringLiteral("DELETE FROM ImageProduit"));
        // An emptied table gives a null picture, not the picture decoded before.
        QVERIFY(depot.imageBase(QStringLiteral("gant"), QStringLiteral("ChargerImage")).isNull());
    }

    // A picture file replaced, or removed, is noticed.
    void fichierRemplace()
    {
        BancDistribution banc;
        DepotImages depot(banc.station);
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/gant.jpg"), image(100, 300, "JPG")));
        QCOMPARE(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).size(), QSize(100, 300));
        // JPEG colours are not exact, so the size alone tells the new file from the old one.
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/gant.jpg"), image(30, 60, "JPG")));
        QCOMPARE(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).size(), QSize(30, 60));
        QVERIFY(QFile::remove(banc.dossier.chemin(QStringLiteral("image/gant.jpg"))));
        QVERIFY(depot.imageFichier(QStringLiteral("gant"), QStringLiteral("ChargerImage")).isNull());
    }

    // Files copied from a Windows site keep whatever case they had there.
    void casseDuNomDeFichier_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("nom");
        QTest::newRow("extension in capitals") << "Gant.JPG"
                                               << "Gant";
        // Both the name and the extension vary in case, and the lookup by gant or Gant finds the
        // file either way.
        QTest::newRow("name in another case") << "GANT.jpg"
                                              << "gant";
        QTest::newRow("mixed") << "gAnT.JpG"
                               << "Gant";
    }
    void casseDuNomDeFichier()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, nom);
        BancDistribution banc;
        DepotImages depot(banc.station);
        QVERIFY(banc.dossier.ecrire(QStringLiteral("image/") + fichier, image(100, 300, "JPG")));
        QCOMPARE(depot.imageFichier(nom, QStringLiteral("ChargerImage")).size(), QSize(100, 300));
        // A name with no file gives a null picture and leaves the log empty, as checked on the
        // next line.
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
            banc.sql(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"),
                { QStringLiteral("photo%1").arg(n), image(1200, 1200, "PNG", QColor(n * 20, 100, 200)) });
        }
        // Round two asks again for pictures pushed out in round one, and the distinct colour per n
        // catches any picture served for the wrong name.
        for (int tour = 0; tour < 2; ++tour) {
            for (int n = 0; n < Images; ++n) {
                const QString nom = QStringLiteral("photo%1").arg(n);
                const QImage decodee = depot.imageBase(nom, QStringLiteral("ChargerImageListing"));
                QCOMPARE(decodee.size(), QSize(1200, 1200));
                const QPixmap vignette = depot.redimensionnee(QStringLiteral("base:") + nom, decodee, QSize(96, 96));
                QCOMPARE(vignette.toImage().pixelColor(10, 10), QColor(n * 20, 100, 200));
                depot.redimensionnee(QStringLiteral("base:") + nom, decodee, QSize(425, 425));
                // The check runs after each picture, at both the 96 and the 425 size, and on
                // failure prints the current byte count.
                QVERIFY2(depot.octetsEnCache() <= DepotImages::OctetsMaxImages + DepotImages::OctetsMaxRedimensionnees,
                    qPrintable(QString::number(depot.octetsEnCache())));
            }
        }
    }
};

// A GUI application is created, which the pixmaps and widgets used here need.
QTEST_MAIN(TestNavigateur)
#include "tst_navigateur.moc"
