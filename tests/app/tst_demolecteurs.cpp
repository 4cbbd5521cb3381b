#include "support/StationDemo.h"

#include <QPushButton>
#include <QTest>

namespace {

// The demo station for one reader kind, with the simulator panel driving
// the demo's reader.
struct DemoLecteur : StationDemo
{
    using StationDemo::StationDemo;

    bool demarrer(QString& raison)
    {
        if (!preparer(raison))
            return false;
        assembler(true);
        if (assemblage->demarrer() != Demarrage::Issue::EnService) {
            raison = QStringLiteral("out of order: ") + afficheur.ligne1() + QLatin1Char('|') + afficheur.ligne2();
            return false;
        }
        return PreparationDemo::attribuerBadges(*station, lecteur.type());
    }

    bool cliquer(const QString& debut) const
    {
        for (QPushButton* bouton : panneau->findChildren<QPushButton*>()) {
            if (bouton->text().startsWith(debut)) {
                bouton->click();
                return true;
            }
        }
        return false;
    }

    bool auRepos() const
    {
        return afficheur.ligne1() == station->catalogue.MessageAttente() && !station->cycle.DialogueEnCours;
    }
};

} // namespace

class TestDemoLecteurs : public QObject
{
    Q_OBJECT

private slots:
    void employeIdentifie_data()
    {
        QTest::addColumn<TypeLecteur>("type");
        QTest::addColumn<QString>("retrait");
        QTest::newRow("lecteur de clés") << TypeLecteur::Cle << QStringLiteral("Retirer la clé");
        QTest::newRow("lecteur de cartes motorisé") << TypeLecteur::CarteMotorisee << QStringLiteral("Reprendre la carte");
    }

    void employeIdentifie()
    {
        QFETCH(TypeLecteur, type);
        QFETCH(QString, retrait);
        DemoLecteur demo(type);
        QString raison;
        QVERIFY2(demo.demarrer(raison), qPrintable(raison));
        QCOMPARE(demo.station->parametres.TypeLecteurBadge, type);
        const Catalogue& messages = demo.station->catalogue;

        // The card reader keeps its card until it is taken back.
        if (type == TypeLecteur::CarteMotorisee)
            demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::RetirezVotreCarte)); }, [&] { demo.cliquer(retrait); });
        // At the article prompt the employee goes away (Escape), then takes the badge back.
        bool invite = false;
        demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2)); }, [&] {
            invite = true;
            QTimer::singleShot(300, demo.fenetre.get(), [&] { demo.clavier->toucheRelachee(Qt::Key_Escape); });
        });
        QVERIFY(demo.cliquer(QStringLiteral("Employé connu")));
        QVERIFY(QTest::qWaitFor([&] { return invite; }, 30000));
        QCOMPARE(demo.station->UtilisateurCourant.MatriculeSalarie, QStringLiteral("20001"));
        QCOMPARE(demo.station->cycle.DernierBadge, PreparationDemo::badges(type).value(0).second);
        QVERIFY(demo.cliquer(retrait));
        QVERIFY(QTest::qWaitFor([&] { return demo.auRepos(); }, 30000));
    }
};

QTEST_MAIN(TestDemoLecteurs)
#include "tst_demolecteurs.moc"
