/*
 * Runs two station processes at once against one shared database, then checks that refills, column
 * emptying and sales kept the stock consistent. The program is either the test or a worker, chosen
 * in main by whether VOVIZUDE_OUVRIER is set. The test seeds two column-loaded cabinets and the
 * warehouse stock. It adds a trigger that logs every slot content change to Mouvements, then
 * starts two copies of itself as workers and waits for them. Finally it reconciles Mouvements and
 * DetailVente against ArticleEnStock for each article.
 */
#include "support/DossierStation.h"
#include "core/Afficheur.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/EnregistrementVente.h"
#include "distribution/LigneEmplacement.h"
#include "maintenance/ModeleMachine.h"
#include "maintenance/Rechargement.h"
#include "maintenance/Vidage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <memory>

// Two station processes on one embedded database, as the two cabinets of
// one installation: each refills the installation's cabinets, empties
// columns of its own cabinet and sells from it, at the same time.
//
// The test program is also the station process: started with
// VOVIZUDE_OUVRIER=<folder>;<cabinet>;<operations> it runs those operations.

namespace {

const char* const VariableOuvrier = "VOVIZUDE_OUVRIER";

// Returns the (slot, article) pairs of the cabinet's loaded slots. The list is empty when nothing
// is loaded, and the seller then skips that turn.
QList<QPair<int, qint64>> emplacementsCharges(const Base& base, int armoire)
{
    QList<QPair<int, qint64>> charges;
    QSqlQuery q = base.executer(QStringLiteral("SELECT NoEmpl, Reference FROM EmplacementsMachine1 WHERE NoMachine = ? AND Reference IS NOT NULL"),
        { armoire });
    while (q.next())
        charges.append({ q.value(0).toInt(), q.value(1).toLongLong() });
    return charges;
}

// Exit codes: 0 done, 2 a refill failed, 3 a sale failed, 4 no database.
int travailler(int argc, char* argv[], const QString& consigne)
{
    QCoreApplication application(argc, argv);
    // Missing parts of the instruction come back as empty strings, so they read as 0. With no
    // operations count the loop never runs and the worker exits with 0.
    const QStringList parties = consigne.split(QLatin1Char(';'));
    const QString dossier = parties.value(0);
    const int armoire = parties.value(1).toInt();
    const int operations = parties.value(2).toInt();

    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
    std::unique_ptr<Base> base = Base::ouvrir(station);
    if (!base->estOuverte())
        return 4;
    station.setBase(base.get());
    station.UtilisateurCourant.Nom = QStringLiteral("Station%1").arg(armoire);
    station.UtilisateurCourant.NoBadge = QStringLiteral("B%1").arg(armoire);
    EnregistrementVente vente(station);
    Rechargement rechargement(station, *base);
    Vidage vidage(station, *base);
    // Seeding with the cabinet number gives each worker a repeatable sequence, and the two workers
    // draw different sequences.
    QRandomGenerator hasard(static_cast<quint32>(armoire));
    for (int i = 0; i < operations; ++i) {
        // A draw in 0..9 gives about 10% refills (0) and 10% column emptyings (1), each on a
        // random column 1..9 since the upper bound is exclusive. The other 80% (2..9) are sales
        // from a random loaded slot.
        const int tirage = hasard.bounded(10);
        if (tirage == 0) {
            if (!rechargement.RemplirMachine())
                return 2;
        } else if (tirage == 1) {
            vidage.ViderColonne(hasard.bounded(1, 10), armoire);
        } else {
            const QList<QPair<int, qint64>> charges = emplacementsCharges(*base, armoire);
            if (charges.isEmpty())
                continue;
            const QPair<int, qint64> choisi = charges.at(hasard.bounded(int(charges.size())));
            LigneEmplacement ligne;
            ligne.Reference = choisi.second;
            if (!vente.EnregistrerVente(ligne, armoire, choisi.first))
                return 3;
        }
    }
    return 0;
}

} // namespace

class TestDeuxStations : public QObject
{
    Q_OBJECT

private slots:
    void remplissageVidageEtVentesSimultanes()
    {
        // An embedded SQLite database with two cabinets of type 1, read by this process as station
        // 1.
        DossierStation dossier(QStringLiteral("[Base de donnée]\nNom=EPI\nMoteur=SQLITE\n[Machine]\nNbMachine=2\nNumero Machine=1\n"
                                              "[Type]\nMachine1=1\nMachine2=1\n"));
        QVERIFY(dossier.creerJournal());
        HorlogeSysteme horloge;
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        std::unique_ptr<Base> base = Base::ouvrir(station);
        QVERIFY(base->estOuverte());
        // Runs a statement and returns whether it executed, logging the SQL and the driver error
        // when it did not.
        const auto sql = [&](const QString& texte, const QVariantList& valeurs = {}) {
            const QSqlQuery q = base->executer(texte, valeurs);
            if (!q.isActive())
                qWarning("%s: %s", qPrintable(texte), qPrintable(q.lastError().text()));
            return q.isActive();
        };
        // Both cabinets are loaded by column with the same nine articles, so
        // that the two stations move the same stock rows.
        const ModeleMachine::Dimensions d = ModeleMachine::dimensions(1);
        // Each cabinet gets a COLONNE-mode Machines row and one slot per floor and column,
        // numbered (etage - 1) * colonnes + colonne. It also gets one ConfigMachines row per
        // column, whose Etage holds the column number and whose article is 1000 + column. For
        // example, column 3 plans article 1003.
        for (int armoire = 1; armoire <= 2; ++armoire) {
            QVERIFY(sql(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (?, 'COLONNE', 1)"), { armoire }));
            for (int etage = 1; etage <= d.etages; ++etage) {
                for (int colonne = 1; colonne <= d.colonnes; ++colonne)
                    QVERIFY(sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne) VALUES (?, ?, ?, ?)"),
                        { armoire, (etage - 1) * d.colonnes + colonne, etage, colonne }));
            }
            for (int colonne = 1; colonne <= d.colonnes; ++colonne)
                QVERIFY(sql(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
                    { armoire, colonne, 1000 + colonne, colonne }));
        }
        // Every planned article starts with 500 units in the warehouse.
        for (int colonne = 1; colonne <= d.colonnes; ++colonne)
            QVERIFY(sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, QteEnStock) VALUES (?, ?, 500)"), { 1000 + colonne, colonne }));
        // Every change of a slot's content, as the stations make them.
        QVERIFY(sql(QStringLiteral("CREATE TABLE Mouvements (NoMachine INTEGER, NoEmpl INTEGER, Avant INTEGER, Apres INTEGER)")));
        // IS NOT also compares NULLs, so the trigger fires only on a real change. A NULL Avant is
        // a load, a NULL Apres is a sale or an emptying, and two non-NULL values would mean an
        // article was overwritten.
        QVERIFY(sql(QStringLiteral("CREATE TRIGGER mouvement AFTER UPDATE OF Reference ON EmplacementsMachine1 "
                                   "WHEN OLD.Reference IS NOT NEW.Reference BEGIN "
                                   "INSERT INTO Mouvements VALUES (NEW.NoMachine, NEW.NoEmpl, OLD.Reference, NEW.Reference); END")));

        QList<QProcess*> stations;
        for (int armoire = 1; armoire <= 2; ++armoire) {
            auto* processus = new QProcess(this);
            QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
            // Each worker gets "folder;cabinet;400": the shared folder, its own cabinet number and
            // 400 operations.
            environnement.insert(QLatin1String(VariableOuvrier), QStringLiteral("%1;%2;%3").arg(dossier.dossier()).arg(armoire).arg(400));
            processus->setProcessEnvironment(environnement);
            processus->setProcessChannelMode(QProcess::ForwardedChannels);
            // The test restarts its own executable with no arguments; the environment variable
            // alone turns it into a worker.
            processus->start(QCoreApplication::applicationFilePath(), {});
            stations.append(processus);
        }
        for (QProcess* processus : stations) {
            // Each worker gets up to 120 s. It must exit normally with code 0, which rules out the
            // refill, sale and database failure codes.
            QVERIFY(processus->waitForFinished(120000));
            QCOMPARE(processus->exitStatus(), QProcess::NormalExit);
            QCOMPARE(processus->exitCode(), 0);
        }

        // Reads the first column of the first row as an int, or -1 when the query yields no row.
        const auto nombre = [&](const QString& texte, const QVariantList& valeurs = {}) {
            QSqlQuery q = base->executer(texte, valeurs);
            return q.next() ? q.value(0).toInt() : -1;
        };
        // A refill never put an article over another one.
        QCOMPARE(nombre(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant IS NOT NULL AND Apres IS NOT NULL")), 0);
        // There was real work on both sides.
        QVERIFY(nombre(QStringLiteral("SELECT COUNT(*) FROM DetailVente")) > 100);
        QVERIFY(nombre(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant IS NULL")) > 100);
        // For each article, the slots cleared minus its sales gives the slots emptied back to the
        // warehouse. The stock must then equal 500 minus loads plus emptied. For example, 40
        // loads, 35 clearings and 30 sales give 5 emptied and an expected stock of 465.
        for (int colonne = 1; colonne <= d.colonnes; ++colonne) {
            const int reference = 1000 + colonne;
            const int charges = nombre(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant IS NULL AND Apres = ?"), { reference });
            const int sortis = nombre(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant = ? AND Apres IS NULL"), { reference });
            const int vendus = nombre(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE Reference = ?"), { reference });
            const int vides = sortis - vendus;
            QVERIFY(vides >= 0);
            QCOMPARE(nombre(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }), 500 - charges + vides);
        }
        // Neither the test nor the workers may have written an error to the shared journal.
        QVERIFY(dossier.erreursJournal().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    // A non-empty instruction means this process was started by the test as a station worker.
    const QString consigne = qEnvironmentVariable(VariableOuvrier);
    if (!consigne.isEmpty())
        return travailler(argc, argv, consigne);
    QCoreApplication application(argc, argv);
    TestDeuxStations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deuxstations.moc"
