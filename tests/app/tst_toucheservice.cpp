// The service keys against a user's running cycle: the station's real
// actions (ActionsStation, ArretStation) over the real withdrawal.
#include "distribution/BancDistribution.h"

#include "app/ActionsStation.h"
#include "core/Activites.h"
#include "cycle/ArretStation.h"
#include "cycle/Ecran.h"

#include <QTest>

class TestToucheService : public QObject
{
    Q_OBJECT

private:
    struct Poste
    {
        BancDistribution banc;
        Ecran ecran { banc.station.journal() };
        QList<int> sorties;
        ArretStation arret { banc.station, ecran, [this](int code) { sorties.append(code); } };
        ActionsStation actions { banc.station, arret };

        Poste()
        {
            actions.setCycleVente(banc.distribution.get());
            banc.clavier.setActions(&actions);
            // Claire (profile 4) has used up her quota of masks.
            banc.article(60, 33, QStringLiteral("Masque FFP2"));
            banc.offrir(1, 1, 60, 33);
            banc.charger(1, 9, 9, 60);
            banc.station.UtilisateurCourant.Quota = 4;
            banc.quota(4, 60, 7, 0);
        }

        // Her cycle, as the service loop runs it: one activity.
        void cycleDeClaire()
        {
            const Activites::Garde activite(banc.station.activites);
            banc.distribution->SelectionProduit(false);
        }

        void touche(qint64 apresMs, const QString& texte)
        {
            banc.horloge.programmer(apresMs, [this, texte] { banc.clavier.touchePressee(texte, 0); });
        }
    };

private slots:
    // "T" during her code entry neither opens every article to her nor
    // touches her dialog: her code is refused by her quota, and the service
    // dispense comes once her cycle is over.
    void toucheTPendantUneSaisieAttendLaFinDuCycle()
    {
        Poste s;
        BancDistribution& banc = s.banc;
        QVERIFY(banc.pret());
        s.touche(1000, QStringLiteral("T"));
        bool dialogueApresT = false;
        int profilApresT = 0;
        QString ligneApresT;
        banc.horloge.programmer(1500, [&] {
            dialogueApresT = banc.station.cycle.DialogueEnCours;
            profilApresT = banc.station.UtilisateurCourant.Quota;
            ligneApresT = banc.afficheur.ligne1();
        });
        banc.touches(2000, { QStringLiteral("3"), QStringLiteral("3") });

        s.cycleDeClaire();

        QVERIFY(dialogueApresT);
        QCOMPARE(profilApresT, 4);
        QVERIFY(ligneApresT != banc.station.catalogue.MessageAttente());
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("QUOTA DEPASSE POUR: "), QStringLiteral("Masque FFP2")));
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);

        // Now idle: the service dispense asks for its code, and leaves.
        banc.touches(1000, { QStringLiteral("ANN") });
        const int prompts = banc.ecran.messages().size();
        banc.horloge.avancer(3000);
        QVERIFY(banc.ecran.messages().mid(prompts).contains(
            qMakePair(banc.station.catalogue.message(Catalogue::CodeProduitLigne1), banc.station.catalogue.message(Catalogue::CodeProduitLigne2))));
        QCOMPARE(banc.station.UtilisateurCourant.Quota, 4);
        QVERIFY(!banc.station.cycle.TraitementEnCours);
        QVERIFY(!banc.station.cycle.DialogueEnCours);
    }

    // "F" inside her entry ends the entry at once, then the station, once.
    void toucheFPendantUneSaisieTermineApresLeCycle()
    {
        Poste s;
        BancDistribution& banc = s.banc;
        QVERIFY(banc.pret());
        s.touche(1000, QStringLiteral("F"));
        const QDateTime debut = banc.horloge.maintenant();

        s.cycleDeClaire();

        QVERIFY(debut.msecsTo(banc.horloge.maintenant()) < 2000);
        QVERIFY(s.sorties.isEmpty());
        banc.horloge.avancer(100);
        QCOMPARE(s.sorties, QList<int> { 0 });
        QVERIFY(banc.automate->mouvements().isEmpty());
        QCOMPARE(banc.station.cycle.DialogueEnCours, false);
    }
};

QTEST_GUILESS_MAIN(TestToucheService)
#include "tst_toucheservice.moc"
