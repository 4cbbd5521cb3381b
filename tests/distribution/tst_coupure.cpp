// The station process is killed at random moments while it dispenses and
// records sales, while its database refuses writes for random stretches (a
// lost link) and takes them again. After each kill: every article that left
// the cabinet has exactly one complete sale, in the database or owed by the
// station's journal; no slot whose article left still offers it; no sale
// without its line, no sale for an article that did not leave; a slot whose
// article did not leave is loaded, or taken by the delivery the kill
// interrupted and given back at the next start.

#include "BancDistribution.h"

#include "core/FnVeradav.h"
#include "data/sqlite/DialecteSqlite.h"
#include "distribution/JournalLivraisons.h"
#include "distribution/LigneEmplacement.h"
#include "distribution/SequenceDistribution.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QThread>

#include <cstdio>

namespace {

constexpr int Emplacements = 60;
constexpr qint64 PremiereReference = 1000;
const char* const Enfant = "--enfant";
// The child gives up on a locked database almost at once, as on a lost link.
const QString AttenteCourte = QStringLiteral("QSQLITE_BUSY_TIMEOUT=20");

// The station side: dispenses every loaded slot of machine 1 that is not
// owed to the journal, one after the other, through the simulated
// automaton, replaying owed sales between two withdrawals as the service
// loop does; ends once everything is delivered and recorded.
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
    Base base(std::make_shared<DialecteSqlite>(), Base::fichierSqlite(station), AttenteCourte);
    if (!base.ouvrirConnexion())
        return 2;
    station.setBase(&base);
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
        horloge.avancer(EnregistrementVente::IntervalleRejeuSecondes * 1000 + 1);
        vente.rejouer();
        std::optional<LigneEmplacement> choisie;
        {
            QSqlQuery q = base.SelectionProduit(1, 1);
            while (!choisie && q.next()) {
                const LigneEmplacement ligne = LigneEmplacement::depuis(q.record());
                if (!vente.emplacementRetenu(1, ligne.NoEmpl))
                    choisie = ligne;
            }
        }
        if (choisie) {
            sequence.distribuer(1, *choisie, 1);
            continue;
        }
        if (!vente.ventesDues())
            return 0;
        QThread::msleep(5);
    }
}

// A connection of the test's own on a file of the station folder.
class Connexion
{
public:
    explicit Connexion(const QString& fichier)
        : m_nom(QStringLiteral("coupure-%1").arg(++s_compteur))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nom);
        db.setDatabaseName(fichier);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~Connexion()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_nom, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nom);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_nom, false); }
    int entier(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& v : valeurs)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

private:
    static inline int s_compteur = 0;
    QString m_nom;
};

} // namespace

class TestCoupure : public QObject
{
    Q_OBJECT

private:
    // The slots whose article left: the simulator's completed openings, and
    // the opening a kill interrupted (armed in the journal, hatch open).
    QSet<int> sortis(const BancDistribution& banc, bool porteOuverte)
    {
        QSet<int>& emplacements = m_interrompues;
        static const QRegularExpression ouverture(QStringLiteral(R"(SortieArticle\(1, (\d+), 1\) = 0)"));
        const QString log = QString::fromLatin1(banc.dossier.lire(QStringLiteral("simulateur.log")));
        QSet<int> ouvertures;
        auto it = ouverture.globalMatch(log);
        while (it.hasNext()) {
            const int empl = it.next().captured(1).toInt();
            if (ouvertures.contains(empl))
                m_deuxFois.insert(empl);
            ouvertures.insert(empl);
        }
        if (porteOuverte) {
            Connexion journal(banc.dossier.chemin(QLatin1String(JournalLivraisons::NomFichier)));
            QSqlQuery q(journal.db());
            q.exec(QStringLiteral("SELECT NoEmpl FROM Livraison WHERE Etat = 0 AND Preuve = 1"));
            while (q.next())
                emplacements.insert(q.value(0).toInt());
        }
        return emplacements + ouvertures;
    }

    static bool porteOuverte(const BancDistribution& banc)
    {
        return FnVeradav::LireIniString(banc.dossier.chemin(QStringLiteral("porte.ini")), QStringLiteral("Porte"),
                   QStringLiteral("Ouverte"), QStringLiteral("NON"))
            == QLatin1String("OUI");
    }

    void verifierCoherence(const BancDistribution& banc, bool final)
    {
        QCOMPARE(banc.compter(QStringLiteral("Ventes v WHERE (SELECT COUNT(*) FROM DetailVente d WHERE d.NumVente = v.NumVente) <> 1")), 0);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente d WHERE NOT EXISTS (SELECT 1 FROM Ventes v WHERE v.NumVente = d.NumVente)")), 0);
        const bool ouverte = porteOuverte(banc);
        const QSet<int> partis = sortis(banc, ouverte);
        QVERIFY(m_deuxFois.isEmpty());
        Connexion journal(banc.dossier.chemin(QLatin1String(JournalLivraisons::NomFichier)));
        const bool tableIds = banc.compter(QStringLiteral("sqlite_master WHERE name = 'LivraisonVente'")) == 1;
        for (int empl = 1; empl <= Emplacements; ++empl) {
            const int ventes = banc.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE Reference = ?"),
                                       { PremiereReference + empl })
                                   .toInt();
            // Owed: held by the journal and not yet in the database (a kill
            // right after the commit leaves both; the replay only forgets it),
            // delivered or set aside after repeated refusals.
            int dues = 0;
            QSqlQuery q(journal.db());
            q.prepare(QStringLiteral("SELECT Id FROM Livraison WHERE NoEmpl = ? AND (Etat IN (?, ?) OR (Etat = 0 AND Preuve = 1 AND ?))"));
            q.addBindValue(empl);
            q.addBindValue(int(JournalLivraisons::Livree));
            q.addBindValue(int(JournalLivraisons::Ecartee));
            q.addBindValue(ouverte ? 1 : 0);
            q.exec();
            while (q.next()) {
                if (!tableIds || banc.valeur(QStringLiteral("SELECT COUNT(*) FROM LivraisonVente WHERE IdLivraison = ? AND NumVente IS NOT NULL"), { q.value(0) }).toInt() == 0)
                    ++dues;
            }
            // Taken for a delivery that did not happen (killed before the
            // drive): given back by the next start.
            int reservations = 0;
            q.prepare(QStringLiteral("SELECT Id FROM Livraison WHERE NoEmpl = ? AND (Etat = 2 OR (Etat = 0 AND NOT (Preuve = 1 AND ?)))"));
            q.addBindValue(empl);
            q.addBindValue(ouverte ? 1 : 0);
            q.exec();
            while (q.next()) {
                if (tableIds && banc.valeur(QStringLiteral("SELECT COUNT(*) FROM LivraisonVente WHERE IdLivraison = ? AND NumVente IS NULL"), { q.value(0) }).toInt() == 1)
                    ++reservations;
            }
            const bool charge = !banc.referenceEmplacement(1, empl).isNull();
            const QByteArray quoi = QStringLiteral("slot %1: %2 sale(s), %3 owed, %4 taken, %5").arg(empl).arg(ventes).arg(dues).arg(reservations).arg(charge ? QStringLiteral("loaded") : QStringLiteral("empty")).toLatin1();
            if (partis.contains(empl)) {
                QVERIFY2(ventes + dues == 1, quoi.constData());
                QVERIFY2(!charge || dues == 1, quoi.constData());
            } else {
                QVERIFY2(ventes == 0 && dues == 0 && (charge ? reservations == 0 : reservations == 1), quoi.constData());
            }
        }
        if (final) {
            QCOMPARE(partis.size(), Emplacements);
            QCOMPARE(banc.compter(QStringLiteral("Ventes")), Emplacements);
            QCOMPARE(journal.entier(QStringLiteral("SELECT COUNT(*) FROM Livraison")), 0);
        }
    }

    // Openings a kill interrupted before the simulator logged them.
    QSet<int> m_interrompues;
    // Slots the automaton was asked to open twice: never allowed.
    QSet<int> m_deuxFois;

private slots:
    void tueAuHasardPendantLesCoupures()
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
        const QString fichierBase = Base::fichierSqlite(banc.station);

        QRandomGenerator hasard(QRandomGenerator::global()->generate());
        int tues = 0;
        int coupures = 0;
        for (int tour = 0; tour < 40; ++tour) {
            // The link is down from the start of the run, or goes down
            // during it; it comes back before the kill or after it. The
            // first runs keep it down until the kill, so that sales do go
            // through the journal whatever the draw.
            Connexion verrou(fichierBase);
            const bool coupeeJusquALaFin = tour < 3;
            const bool coupeeDesLeDebut = coupeeJusquALaFin || hasard.bounded(2) == 0;
            auto couper = [&] {
                ++coupures;
                return QSqlQuery(verrou.db()).exec(QStringLiteral("BEGIN IMMEDIATE"));
            };
            bool coupee = coupeeDesLeDebut && couper();
            QProcess station;
            station.start(QCoreApplication::applicationFilePath(), { QLatin1String(Enfant), banc.dossier.dossier() });
            QVERIFY(station.waitForStarted());
            QVERIFY2(station.waitForReadyRead(20000), qPrintable(station.readAllStandardError()));
            QThread::msleep(coupeeJusquALaFin ? 300 : hasard.bounded(1, 150));
            if (coupee && !coupeeJusquALaFin)
                coupee = !QSqlQuery(verrou.db()).exec(QStringLiteral("COMMIT"));
            else if (!coupee && hasard.bounded(2) == 0)
                coupee = couper();
            QThread::msleep(coupeeJusquALaFin ? 300 : hasard.bounded(1, 150));
            if (station.state() == QProcess::Running) {
                station.kill();
                ++tues;
            }
            QVERIFY(station.waitForFinished(20000));
            if (coupee)
                QSqlQuery(verrou.db()).exec(QStringLiteral("COMMIT"));
            verifierCoherence(banc, false);
            if (QTest::currentTestFailed())
                return;
        }

        // The link back for good: the station finishes and pays what it owes.
        QProcess station;
        station.start(QCoreApplication::applicationFilePath(), { QLatin1String(Enfant), banc.dossier.dossier() });
        QVERIFY(station.waitForFinished(120000));
        QCOMPARE(station.exitCode(), 0);
        verifierCoherence(banc, true);
        int refusees = 0;
        for (const QStringList& ligne : banc.dossier.erreursJournal())
            refusees += ligne.value(1) == QLatin1String("EnregistrerVente") ? 1 : 0;
        qInfo("%d kills, %d link losses, %d sale writes refused, %d slots dispensed and recorded", tues, coupures, refusees,
            Emplacements);
        QVERIFY(tues >= 10);
        // The lost link did reach the recording: sales went through the journal.
        QVERIFY(refusees > 0);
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
