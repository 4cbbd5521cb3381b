// The station process is killed at random moments while it dispenses and
// records sales; after each kill the database must hold, for every slot,
// either nothing done or the emptied slot with its whole sale.

#include "BancDistribution.h"

#include "distribution/LigneEmplacement.h"
#include "distribution/SequenceDistribution.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QThread>

#include <cstdio>

namespace {

constexpr int Emplacements = 400;
constexpr qint64 PremiereReference = 1000;
const char* const Enfant = "--enfant";

// The station side: dispenses every loaded slot of machine 1, one after
// the other, through the simulated automaton, until killed.
int enfant(const QString& dossier)
{
    HorlogeVirtuelle horloge(BancDistribution::depart());
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    station.parametres.Moteur = QStringLiteral("SQLITE");
    station.parametres.Nom = QStringLiteral("EPI");
    station.catalogue.ChargerMessages(QStringLiteral("FR"));
    station.UtilisateurCourant.Nom = QStringLiteral("Martin");
    station.UtilisateurCourant.NoBadge = QStringLiteral("B100");
    auto base = Base::ouvrir(station, QStringLiteral("enfant"));
    if (!base->estOuverte())
        return 2;
    station.setBase(base.get());
    AutomateGrafcet automate(station);
    if (!automate.estComplet())
        return 3;
    CommandesFormulaire formulaire;
    SansImage images;
    EnregistrementVente vente(station);
    vente.InitTypeMouvement();
    SequenceDistribution sequence(station, &automate, nullptr, formulaire, images, vente);

    std::fputs("pret\n", stdout);
    std::fflush(stdout);
    for (;;) {
        QSqlQuery q = base->SelectionProduit(1, 1);
        if (!q.next())
            return 0;
        const LigneEmplacement ligne = LigneEmplacement::depuis(q.record());
        q.finish();
        sequence.distribuer(1, ligne, 1);
    }
}

} // namespace

class TestCoupure : public QObject
{
    Q_OBJECT

private:
    // Every slot is either still loaded with nothing sold, or empty with
    // exactly one sale of its own article, that sale having exactly one line.
    static void verifierCoherence(const BancDistribution& banc)
    {
        QCOMPARE(banc.compter(QStringLiteral("Ventes v WHERE (SELECT COUNT(*) FROM DetailVente d WHERE d.NumVente = v.NumVente) <> 1")), 0);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente d WHERE NOT EXISTS (SELECT 1 FROM Ventes v WHERE v.NumVente = d.NumVente)")), 0);
        const int vides = banc.compter(QStringLiteral("EmplacementsMachine1 WHERE Reference IS NULL"));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), vides);
        // The line of each emptied slot names that slot's article (slot n held article 1000 + n).
        QCOMPARE(banc.compter(QStringLiteral("EmplacementsMachine1 e WHERE e.Reference IS NULL AND "
                                             "(SELECT COUNT(*) FROM DetailVente d WHERE d.Reference = e.NoEmpl + 1000) <> 1")),
            0);
        QCOMPARE(banc.compter(QStringLiteral("EmplacementsMachine1 e WHERE e.Reference IS NOT NULL AND "
                                             "EXISTS (SELECT 1 FROM DetailVente d WHERE d.Reference = e.Reference)")),
            0);
    }

private slots:
    void tueAuHasard()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.sql(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (1, 'Protection')"));
        QVERIFY(banc.base->commencerTransaction());
        for (int n = 1; n <= Emplacements; ++n) {
            banc.sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, PrixAchatUnit) "
                                    "VALUES (?, 1, ?, 1, 1.5)"),
                { PremiereReference + n, QStringLiteral("Article %1").arg(n) });
            banc.charger(1, n, n, PremiereReference + n, QDate(2025, 1, 1).addDays(n));
        }
        QVERIFY(banc.base->validerTransaction());

        QRandomGenerator hasard(QRandomGenerator::global()->generate());
        int tues = 0;
        int precedent = 0;
        for (int tour = 0; tour < 60; ++tour) {
            QProcess station;
            station.start(QCoreApplication::applicationFilePath(), { QLatin1String(Enfant), banc.dossier.dossier() });
            QVERIFY(station.waitForStarted());
            QVERIFY2(station.waitForReadyRead(20000), qPrintable(station.readAllStandardError()));
            QThread::usleep(hasard.bounded(200, 60000));
            if (station.state() == QProcess::Running) {
                station.kill();
                ++tues;
            }
            QVERIFY(station.waitForFinished(20000));
            verifierCoherence(banc);
            if (QTest::currentTestFailed())
                return;
            const int ventes = banc.compter(QStringLiteral("Ventes"));
            QVERIFY(ventes >= precedent);
            precedent = ventes;
            if (ventes == Emplacements)
                break;
        }
        qInfo("%d kills, %d slots dispensed and recorded", tues, precedent);
        QVERIFY(tues >= 10);
        QVERIFY(precedent > 0);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], Enfant) == 0)
        return enfant(QString::fromLocal8Bit(argv[2]));
    TestCoupure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_coupure.moc"
