/*
 * Drives a station's sale recording end to end on a test bench. Each case builds a fresh
 * BancDistribution, loads article 70, makes a withdrawal by keypad and SelectionProduit, and then
 * checks Ventes, DetailVente, the slot table, the display, the error log and the ERP withdrawal
 * table. Several cases break the path on purpose: they drop a table, hold the write lock, close
 * the connection or restore an old copy of the delivery journal. They then build a new
 * EnregistrementVente on the same station and call rejouer, to show that each delivery in
 * JournalLivraisons ends as exactly one sale. The ERP side is a separate SQLite file reached
 * through its own named connections, and an export spy records IDoc calls in place of sending
 * them.
 */
#include "BancDistribution.h"

#include "data/sqlite/DialecteSqlite.h"
#include "distribution/EnregistrementVente.h"
#include "distribution/JournalLivraisons.h"
#include "distribution/ExportIDoc.h"
#include "distribution/VerificationQuota.h"

#include <QSqlDatabase>

namespace {

// Lets a case see what the sale code would export without sending anything. Each call appends its
// five arguments as one row, with the quantity turned to text.
class ExportIDocEspion : public ExportIDoc
{
public:
    // Holds one entry per export call, in call order. transfertVersLErp compares its size to the
    // expected IDoc count and its first entry to the sale's number, designation, supplier
    // reference, service and quantity.
    QList<QStringList> envois;
    void ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite) override
    {
        envois.append({ numVente, designation, refFournisseur, nomService, QString::number(quantite) });
    }
};

// The ERP database: a file holding the withdrawal table, attached as `misc`.
bool creerErp(const QString& fichier, bool avecTable)
{
    // Returns false when the file cannot be opened or the table cannot be created. With avecTable
    // false, opening with QSQLITE only creates an empty file, which the "vide" rows use to make
    // the ERP insert fail.
    bool ok = true;
    {
        // The handle and query live in an inner block so they are destroyed before removeDatabase
        // runs; Qt warns that the connection is still in use if a handle outlives its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("creation-erp"));
        db.setDatabaseName(fichier);
        ok = db.open();
        if (ok && avecTable) {
            QSqlQuery q(db);
            // The ten columns are in the same order that lireErp reads them back, DATESORTIE
            // first.
            ok = q.exec(QStringLiteral("CREATE TABLE EPI_SortieStock (DATESORTIE TEXT, NoMatriculeSalarie TEXT, NomSalarie TEXT, "
                                       "PrenomSalarie TEXT, ReferenceArticle TEXT, DesignationArticle TEXT, PrixAchat NUMERIC, "
                                       "Quantite INTEGER, CentreCout TEXT, MAGASIN TEXT)"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("creation-erp"));
    return ok;
}

// Returns every row of EPI_SortieStock as ten values in creerErp's column order, so index 0 is
// DATESORTIE and 1 to 9 follow. If the file cannot be opened or the query fails, the list is
// empty, which cases read as zero ERP rows.
QList<QVariantList> lireErp(const QString& fichier)
{
    QList<QVariantList> lignes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lecture-erp"));
        db.setDatabaseName(fichier);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT DATESORTIE, NoMatriculeSalarie, NomSalarie, PrenomSalarie, ReferenceArticle, "
                                  "DesignationArticle, PrixAchat, Quantite, CentreCout, MAGASIN FROM EPI_SortieStock"));
            while (q.next()) {
                QVariantList l;
                // Reads all ten columns by position, matching the SELECT above.
                for (int i = 0; i < 10; ++i)
                    l.append(q.value(i));
                lignes.append(l);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lecture-erp"));
    return lignes;
}

} // namespace

// The tables a withdrawal writes.
constexpr const char* TablesDeLaVente[] = { "Ventes", "DetailVente", "EmplacementsMachine1" };

// Each test slot builds its own BancDistribution, so no case sees another's rows or settings; only
// m_moteur is shared, started once in initTestCase.
class TestVente : public QObject
{
    Q_OBJECT

private:
    MoteurEssai m_moteur;

    // Loads article 70 into slot 5 of the given machine, so the withdrawal in retrait has exactly
    // one slot to take. qteParPaket is passed through for the pack cases, which use 10.
    static void preparer(BancDistribution& banc, int machine = 1, int qteParPaket = 1)
    {
        banc.article(70, 7, QStringLiteral("Bouchons"), QStringLiteral("Auditif"), 5, qteParPaket);
        banc.offrir(machine, 1, 70, 7);
        banc.charger(machine, 5, 5, 70);
    }
    // Keys 0 and 7 pick the article that preparer registers with 7. SelectionProduit(false) then
    // runs the full choice, drive and sale path at once, so every check after retrait sees its
    // finished result.
    static void retrait(BancDistribution& banc)
    {
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        banc.distribution->SelectionProduit(false);
    }
    // Builds automat.ini with CRLF line ends. There is always a [Machine] section, and an [Oracle]
    // section only when erp is not empty, so an empty erp leaves the ERP unconfigured. For machine
    // 3 and file e.db the lines are [Machine], Numero Machine=3, [Oracle], PiloteERP=QSQLITE,
    // ConnexionERP=e.db.
    static QString automatIni(int machine, const QString& erp)
    {
        QString texte = QStringLiteral("[Machine]\r\nNumero Machine=%1\r\n").arg(machine);
        if (!erp.isEmpty())
            texte += QStringLiteral("[Oracle]\r\nPiloteERP=QSQLITE\r\nConnexionERP=%1\r\n").arg(erp);
        return texte;
    }

private slots:
    // Registered once per engine (VOVIZUDE_MOTEUR); every case checks that
    // its station runs on the engine asked for (BancDistribution::pret).
    void initTestCase()
    {
        DEMARRER_MOTEUR_ESSAI(m_moteur);
    }
    // After one withdrawal there is exactly one sale and one detail line, and every column is
    // checked. Values such as B100, Martin, Usine Nord and RF-70 come from the bench's user, site
    // and article, since nothing here sets them.
    void venteEtSaLigneCompletes()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // Taken from the bench clock before the withdrawal, so LaDate must fall in the five
        // seconds after it.
        const QDateTime avant = banc.horloge.maintenant();
        retrait(banc);

        QSqlQuery v = banc.sql(QStringLiteral("SELECT NumVente, LaDate, Utilisateur, Nom, Prenom, TypeMouvement, Total FROM Ventes"));
        QVERIFY(v.next());
        const qint64 numVente = v.value(0).toLongLong();
        const QDateTime laDate = QDateTime::fromString(v.value(1).toString(), Qt::ISODateWithMs);
        QVERIFY(laDate >= avant && avant.secsTo(laDate) < 5);
        QCOMPARE(v.value(2).toString(), QStringLiteral("B100"));
        QCOMPARE(v.value(3).toString(), QStringLiteral("Martin"));
        QCOMPARE(v.value(4).toString(), QStringLiteral("Claire"));
        QCOMPARE(v.value(5).toInt(), 1);
        QCOMPARE(v.value(6).toDouble(), 2.5);
        QVERIFY(!v.next());

        QSqlQuery d = banc.sql(QStringLiteral(
            "SELECT NumVente, Reference, Designation, Quantite, PrixAchatUnit, NomFamille, NoFamille, NomSite, NoSite, "
            "NomService, NoService, Profile, CodeFournisseur, Societe, Taille, RefFournisseur, NoMachine, TransfertOK "
            "FROM DetailVente"));
        QVERIFY(d.next());
        // Compared as text, so integers, doubles and strings from the driver need no common type.
        // The 17 values cover columns 0 to 16. Column 17, TransfertOK, is checked on its own
        // because with the bench's default settings no transfer is made and it stays NULL.
        const QVariantList attendu { numVente, 70, "Bouchons", 1, 2.5, "Auditif", 70, "Usine Nord", 4, "Atelier", 6, 83,
            "F01", "Protec SA", "T5", "RF-70", 1 };
        for (int i = 0; i < attendu.size(); ++i)
            QCOMPARE(d.value(i).toString(), attendu.at(i).toString());
        QVERIFY(d.value(17).isNull());
        QVERIFY(!d.next());
    }

    // The oldest loaded slot is delivered and emptied, with exactly one sale
    // and its line; the next withdrawal takes the next slot.
    void retraitsSuccessifsDesPlusAnciensEmplacements()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"), QStringLiteral("Auditif"));
        banc.offrir(1, 1, 70, 7);
        // Slot 3 is loaded a day before slot 5, so the first withdrawal must take slot 3 and leave
        // slot 5 holding 70.
        banc.charger(1, 5, 5, 70, QDate(2025, 3, 2));
        banc.charger(1, 3, 3, 70, QDate(2025, 3, 1));
        const QDateTime avant = banc.horloge.maintenant();

        retrait(banc);
        QVERIFY(banc.referenceEmplacement(1, 3).isNull());
        QCOMPARE(banc.referenceEmplacement(1, 5).toInt(), 70);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente")), 1);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes v INNER JOIN DetailVente d ON d.NumVente = v.NumVente "
                                            "WHERE v.Nom = 'martin' AND d.Reference = 70 AND d.NoMachine = 1"))
                     .toInt(),
            1);
        const QDateTime laDate = banc.valeur(QStringLiteral("SELECT LaDate FROM Ventes")).toDateTime();
        QVERIFY2(laDate >= avant && avant.secsTo(laDate) < 5, qPrintable(laDate.toString(Qt::ISODate)));
        // A non-empty list shows the machine was really driven for the sale.
        QVERIFY(!banc.automate->mouvements().isEmpty());

        // The second withdrawal takes the only loaded slot left, 5. It must create a second sale
        // with its own NumVente rather than add a line to the first.
        retrait(banc);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 2);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT COUNT(DISTINCT NumVente) FROM DetailVente")).toInt(), 2);
    }

    void quantiteDuPaquet()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        // With DebitQteParPaquet set and 10 per pack, one withdrawal writes Quantite 10 while
        // Total stays 2.5, the same as for one piece.
        banc.station.parametres.DebitQteParPaquet = true;
        preparer(banc, 1, 10);
        retrait(banc);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT Quantite FROM DetailVente")).toInt(), 10);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT Total FROM Ventes")).toDouble(), 2.5);

        // The quota counts the ten pieces.
        banc.station.UtilisateurCourant.Quota = 4;
        // With the quota rows from banc.quota the first check reports Depasse. Once QtePermise is
        // 11 the same check reports Autorise, the limit now lying above the ten pieces already
        // taken.
        banc.quota(4, 70, 7, 10);
        QCOMPARE(banc.distribution->quota().VerifierQuota(70, 70), int(VerificationQuota::Depasse));
        banc.sql(QStringLiteral("UPDATE Quota SET QtePermise = 11"));
        QCOMPARE(banc.distribution->quota().VerifierQuota(70, 70), int(VerificationQuota::Autorise));
    }

    void sansTypeAutomateLeMouvementVautZero()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        // With TypeMouvement emptied, the sale is still written, with TypeMouvement 0 rather than
        // being refused.
        banc.sql(QStringLiteral("DELETE FROM TypeMouvement"));
        preparer(banc);
        retrait(banc);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT TypeMouvement FROM Ventes")).toInt(), 0);

        banc.sql(QStringLiteral("INSERT INTO TypeMouvement (NoTypeMouvement, TypeMouvementLibel) VALUES (7, 'automate')"));
        // The movement type is taken by InitTypeMouvement, so the new row numbered 7 counts only
        // after this call.
        banc.distribution->vente().InitTypeMouvement();
        QCOMPARE(banc.distribution->vente().typeMouvement(), 7);
    }

    // The sale cannot be written: it is not half-written, and the slot is
    // emptied all the same since the article has left the cabinet.
    void venteImpossibleLEmplacementEstVideQuandMeme()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // Dropping DetailVente makes the line insert fail. Ventes staying empty then shows that
        // the sale and its line are written together or not at all.
        banc.sql(QStringLiteral("DROP TABLE DetailVente"));
        retrait(banc);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);
        // The error log names the failing table, and the display returns to waiting for a badge.
        QVERIFY(banc.journalContient(QStringLiteral("EnregistrerVente"), QStringLiteral("DetailVente")));
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
    }

    // Another station took the slot between the choice and the drive (it
    // emptied it, or emptied and loaded it again with another article):
    // nothing moves, no sale, the failure is shown and logged.
    void emplacementPrisParUneAutreStation_data()
    {
        // contenu is what the other station leaves in slot 5: a null QVariant writes NULL (slot
        // emptied), and 71 writes another article.
        QTest::addColumn<QVariant>("contenu");
        QTest::newRow("vide") << QVariant();
        QTest::newRow("autre article") << QVariant(71);
    }
    void emplacementPrisParUneAutreStation()
    {
        QFETCH(QVariant, contenu);
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // A second connection to the same database plays the other station. pendant runs on each
        // machine call, and on InitMoteur it rewrites slot 5, between the choice and the drive.
        const std::unique_ptr<Base> autreStation = banc.base->nouvelleConnexion();
        banc.automate->pendant = [&](const QString& appel) {
            if (appel == QLatin1String("InitMoteur"))
                autreStation->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoEmpl = 5"), { contenu });
        };
        retrait(banc);
        // Neither a drum move nor an output appears, so the slot's content is checked again before
        // anything turns.
        QVERIFY(banc.automate->mouvements().filter(QStringLiteral("MiseEnPlaceTambour")).isEmpty());
        QVERIFY(banc.automate->mouvements().filter(QStringLiteral("SortieArticle")).isEmpty());
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);
        // The slot keeps exactly what the other station wrote; for the null row both isNull and
        // toInt (0) match.
        QCOMPARE(banc.referenceEmplacement(1, 5).isNull(), contenu.isNull());
        QCOMPARE(banc.referenceEmplacement(1, 5).toInt(), contenu.toInt());
        QVERIFY(banc.ecran.aAffiche(QStringLiteral("PROBLEME A LA       "), QStringLiteral("DISTRIBUTION !")));
        QVERIFY(banc.journalContient(QStringLiteral("EnregistrerVente"), QStringLiteral("déjà pris")));
        // Nothing is left owing in the delivery journal, because the article never left.
        QVERIFY(!banc.distribution->vente().ventesDues());
    }

    // The main connection dies while the hatch is open: the sale is written
    // on a connection of its own all the same.
    void liaisonPrincipalePerduePendantLaTrappe()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // The main connection is closed as soon as a SortieArticle call is made, that is while the
        // hatch is open.
        banc.automate->pendant = [&](const QString& appel) {
            if (appel.startsWith(QLatin1String("SortieArticle")))
                banc.base->connexion().close();
        };
        retrait(banc);
        // Reopened before counting, because the counts are read through this same connection.
        banc.base->ouvrirConnexion();
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente")), 1);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
    }

    // The database refuses every write (held by another connection): the
    // delivery waits in the station's journal, its slot is not offered
    // again, and once the database takes writes the service loop's replay
    // records it, exactly once.
    void venteRefuseeRejoueeUneSeuleFois()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // A second loaded slot, 6, lets the two withdrawals below each take a slot.
        banc.charger(1, 6, 6, 70, QDate(2025, 3, 2));
        // SQLite: another session holds the write lock and the station waits
        // for it only briefly. On a server, whose sessions wait for a lock
        // until the station's deadline, triggers refuse the writes instead.
        const bool sqlite = banc.base->dialecte().nom() == QLatin1String("SQLITE");
        std::unique_ptr<Base> courte;
        std::unique_ptr<Base> verrou;
        if (sqlite) {
            // On SQLite the station gets a second Base on the same file with a 20 ms busy timeout.
            // A write blocked by verrou's lock then fails quickly instead of waiting.
            courte = std::make_unique<Base>(std::make_shared<DialecteSqlite>(), Base::fichierSqlite(banc.station),
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=20"));
            QVERIFY(courte->ouvrirConnexion());
            banc.station.setBase(courte.get());
            verrou = banc.base->nouvelleConnexion();
            // This open transaction is what keeps the station's writes refused until
            // validerTransaction further down.
            QVERIFY(verrou->commencerTransaction());
        } else {
            // On a server, the function raises on every row, and one trigger on each table in
            // TablesDeLaVente makes each insert, update or delete of a sale fail.
            QVERIFY(banc.sql(QStringLiteral("CREATE FUNCTION refus() RETURNS trigger LANGUAGE plpgsql AS "
                                            "$$ BEGIN RAISE EXCEPTION 'base en lecture seule'; END $$"))
                        .isActive());
            for (const char* table : TablesDeLaVente)
                QVERIFY(banc.sql(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                                                "FOR EACH ROW EXECUTE FUNCTION refus()")
                                     .arg(QLatin1String(table)))
                            .isActive());
        }

        // Both articles leave while writes are refused, slot 5 then slot 6, as the two
        // SortieArticle calls show. No sale is written, and no failure is shown to the user.
        retrait(banc);
        retrait(banc);
        QCOMPARE(banc.automate->mouvements().filter(QStringLiteral("SortieArticle")),
            (QStringList { QStringLiteral("SortieArticle(1,5,1)"), QStringLiteral("SortieArticle(1,6,1)") }));
        QVERIFY(!banc.ecran.aAffiche(QStringLiteral("PROBLEME A LA       "), QStringLiteral("DISTRIBUTION !")));
        QCOMPARE(banc.afficheur.ligne1(), QStringLiteral("PASSEZ VOTRE BADGE !"));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 0);
        // Both slots still read loaded, neither is offered a third time.
        QCOMPARE(banc.referenceEmplacement(1, 5).toInt(), 70);
        banc.ecran.vider();
        // A third withdrawal finds the article out of stock, because both slots are held by
        // deliveries still owed, and no third output is made.
        retrait(banc);
        QVERIFY(banc.ecran.aAffiche(banc.station.catalogue.message(Catalogue::ArticleEnRupture), QString()));
        QCOMPARE(banc.automate->mouvements().filter(QStringLiteral("SortieArticle")).size(), 2);

        if (sqlite)
            QVERIFY(verrou->validerTransaction());
        for (const char* table : TablesDeLaVente) {
            if (!sqlite)
                QVERIFY(banc.sql(QStringLiteral("DROP TRIGGER refus ON %1").arg(QLatin1String(table))).isActive());
        }
        // Writes are accepted again, and the clock moves one replay interval so a replay is due.
        // Calling rejouerVentes twice checks that the second call writes nothing more.
        banc.horloge.avancer(EnregistrementVente::IntervalleRejeuSecondes * 1000);
        banc.distribution->rejouerVentes();
        banc.distribution->rejouerVentes();
        // Two sales for the two deliveries, both slots now empty and nothing owing.
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 2);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente d JOIN Ventes v ON v.NumVente = d.NumVente "
                                             "WHERE d.Reference = 70 AND v.Nom = 'Martin' AND d.NoMachine = 1")),
            2);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
        QVERIFY(banc.referenceEmplacement(1, 6).isNull());
        QVERIFY(!banc.distribution->vente().ventesDues());
    }

    // A replay that committed and died before forgetting the delivery runs
    // again after the restart without writing the sale twice.
    void rejeuInterrompuApresLaValidation()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        // The journal is a SQLite file; its -wal and -shm companions are handled beside it below.
        const QString journal = banc.dossier.chemin(QLatin1String(JournalLivraisons::NomFichier));
        {
            EnregistrementVente vente(banc.station);
            LigneEmplacement article;
            article.Reference = 70;
            article.NoEmpl = 5;
            // armer records the delivery and returns its id, livree marks it delivered, and
            // enregistrer writes the sale.
            const QString id = vente.armer(article, 1, false);
            QVERIFY(!id.isEmpty());
            vente.livree(id);
            // The journal as it stood before the sale: its file and its log.
            for (const QString& suffixe : { QString(), QStringLiteral("-wal") })
                QVERIFY(QFile::copy(journal + suffixe, journal + suffixe + QStringLiteral(".avant")));
            QVERIFY(vente.enregistrer(id));
        }
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        // -shm is removed and not restored; SQLite rebuilds it when the journal is opened.
        for (const QString& suffixe : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(journal + suffixe);
        for (const QString& suffixe : { QString(), QStringLiteral("-wal") })
            QVERIFY(QFile::rename(journal + suffixe + QStringLiteral(".avant"), journal + suffixe));

        // A new EnregistrementVente reads the restored journal. rejouer must find the sale already
        // written and forget the delivery, so Ventes stays at 1.
        EnregistrementVente apres(banc.station);
        QVERIFY(apres.ventesDues());
        apres.rejouer();
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(!apres.ventesDues());
    }

    // A sale the database keeps refusing holds up none of the others: it is
    // counted, set aside after a bounded number of refusals (named in the
    // error log), left alone meanwhile, and tried again at the next start.
    void venteToujoursRefuseeEcartee()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        banc.article(71, 8, QStringLiteral("Lunettes"));
        // Installs a trigger that refuses DetailVente rows for article 71 only, so 70's sale can
        // still be written.
        for (const QString& texte : MoteurEssai::declencheurEnEchec(*banc.base, QStringLiteral("refus"),
                 QStringLiteral("BEFORE INSERT"), QStringLiteral("DetailVente"), QStringLiteral("NEW.Reference = 71"),
                 QStringLiteral("ligne refusee")))
            QVERIFY(banc.sql(texte).isActive());
        QString refusee;
        {
            EnregistrementVente morte(banc.station);
            // Two deliveries are armed and marked delivered by an EnregistrementVente that is then
            // destroyed, as a station dying would leave them. 71 goes to slot 6 and 70 to slot 5,
            // and 71's id is kept for the log check.
            for (const qint64 reference : { 71, 70 }) {
                LigneEmplacement article;
                article.Reference = reference;
                article.NoEmpl = reference == 71 ? 6 : 5;
                const QString id = morte.armer(article, 1, false);
                QVERIFY(!id.isEmpty());
                morte.livree(id);
                if (reference == 71)
                    refusee = id;
            }
        }
        EnregistrementVente& vente = banc.distribution->vente();
        // The first replay writes 70 and counts 71's first refusal.
        banc.distribution->rejouerVentes();
        QCOMPARE(banc.compter(QStringLiteral("DetailVente WHERE Reference = 70")), 1);

        // Counts error-log lines whose third field mentions a set-aside sale, to prove it is
        // logged once only.
        const auto ecarts = [&] {
            int n = 0;
            for (const QStringList& ligne : banc.dossier.erreursJournal())
                n += ligne.value(2).contains(QStringLiteral("vente écartée")) ? 1 : 0;
            return n;
        };
        // Runs replays 2 to EssaisAvantEcart, each one interval apart, so 71 is refused
        // EssaisAvantEcart times in all. With a limit of 3, replays 2 and 3 run, the count stays 0
        // before each of them, and it turns to 1 only after the last.
        for (int essai = 2; essai <= EnregistrementVente::EssaisAvantEcart; ++essai) {
            QCOMPARE(vente.ventesEcartees(), 0);
            banc.horloge.avancer(EnregistrementVente::IntervalleRejeuSecondes * 1000);
            banc.distribution->rejouerVentes();
        }
        QCOMPARE(vente.ventesEcartees(), 1);
        // The network lamp says so.
        QCOMPARE(banc.formulaire.ventesEcartees, 1);
        QCOMPARE(ecarts(), 1);
        QVERIFY(banc.journalContient(QStringLiteral("EnregistrerVente"),
            QStringLiteral("vente écartée après %1 essais (livraison %2, badge B100, article 71, machine 1, emplacement 6")
                .arg(EnregistrementVente::EssaisAvantEcart)
                .arg(refusee)));

        // Set aside: not tried at every replay any more.
        banc.sql(MoteurEssai::suppressionDeclencheur(*banc.base, QStringLiteral("refus"), QStringLiteral("DetailVente")));
        banc.horloge.avancer(EnregistrementVente::IntervalleRejeuSecondes * 1000);
        banc.distribution->rejouerVentes();
        QCOMPARE(banc.compter(QStringLiteral("DetailVente WHERE Reference = 71")), 0);
        QVERIFY(vente.ventesDues());

        // A new instance acts as a restart and tries the sale again. It is written, and no second
        // set-aside line is logged.
        EnregistrementVente relancee(banc.station);
        relancee.rejouer();
        QCOMPARE(banc.compter(QStringLiteral("DetailVente WHERE Reference = 71")), 1);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 2);
        QVERIFY(!relancee.ventesDues());
        QCOMPARE(ecarts(), 1);
    }

    // The ERP row of a sale whose writing a crash cut short: the replay
    // looks for it before writing it, so it is there exactly once.
    void ligneErpUneSeuleFoisApresUnArret_data()
    {
        QTest::addColumn<bool>("dejaEcrite");
        QTest::newRow("ligne ecrite avant l'arret") << true;
        QTest::newRow("arret avant la ligne") << false;
    }

    void ligneErpUneSeuleFoisApresUnArret()
    {
        QFETCH(bool, dejaEcrite);
        BancDistribution banc;
        QVERIFY(banc.pret());
        const QString fichierErp = banc.dossier.chemin(QStringLiteral("erp.db"));
        QVERIFY(creerErp(fichierErp, true));
        banc.dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(1, fichierErp));
        banc.station.parametres.TransfertSAP = true;
        preparer(banc);
        {
            // A delivery is put in the journal directly, in TransfertEnCours and marked delivered,
            // with no sale written, as a station stopped mid-write would leave it.
            JournalLivraisons journal(banc.dossier.dossier(), false);
            JournalLivraisons::Livraison l;
            l.noMachine = 1;
            l.noEmpl = 5;
            l.date = banc.horloge.maintenant();
            l.transfertOK = JournalLivraisons::TransfertEnCours;
            l.utilisateur = banc.station.UtilisateurCourant;
            l.article.Reference = 70;
            l.article.RefFournisseur = QStringLiteral("RF-70");
            l.article.Designation = QStringLiteral("Bouchons");
            const QString id = journal.armer(l);
            QVERIFY(!id.isEmpty());
            QVERIFY(journal.marquerLivree(id));
        }
        // When dejaEcrite is set, the ERP row is written before the stop, so the replay must find
        // it rather than add a second one.
        if (dejaEcrite) {
            EnregistrementVente vente(banc.station);
            QCOMPARE(vente.EnregistrerVenteSAP(banc.station.UtilisateurCourant, QStringLiteral("RF-70"), QStringLiteral("Bouchons"),
                         2.5, 1, 1, banc.horloge.maintenant()),
                1);
        }
        banc.horloge.avancer(3000);
        EnregistrementVente relancee(banc.station);
        relancee.rejouer();
        // In both rows the ERP holds one line, and the replayed sale records TransfertOK 1.
        QCOMPARE(lireErp(fichierErp).size(), 1);
        QCOMPARE(banc.valeur(QStringLiteral("SELECT TransfertOK FROM DetailVente")).toInt(), 1);
        QVERIFY(!relancee.ventesDues());
    }

    // A delivery armed by a station that died during the drive: the hatch
    // handshake tells whether its article left.
    // A slot taken for it is given back when nothing left.
    void livraisonInterrompueReglee_data()
    {
        // porte is the hatch answer written to porte.ini, reservee says whether the slot was taken
        // before the stop, and ventes is the number of sales expected.
        QTest::addColumn<QString>("porte");
        QTest::addColumn<bool>("reservee");
        QTest::addColumn<int>("ventes");
        QTest::newRow("trappe ouverte") << "OUI" << false << 1;
        QTest::newRow("trappe restee fermee") << "NON" << false << 0;
        QTest::newRow("emplacement pris, trappe ouverte") << "OUI" << true << 1;
        QTest::newRow("emplacement pris, trappe restee fermee") << "NON" << true << 0;
    }

    void livraisonInterrompueReglee()
    {
        QFETCH(QString, porte);
        QFETCH(bool, reservee);
        QFETCH(int, ventes);
        BancDistribution banc;
        QVERIFY(banc.pret());
        preparer(banc);
        {
            EnregistrementVente morte(banc.station);
            LigneEmplacement article;
            article.Reference = 70;
            article.NoEmpl = 5;
            const QString id = morte.armer(article, 1, true);
            QVERIFY(!id.isEmpty());
            if (reservee) {
                // Reserving takes the slot, so slot 5 reads empty before the restart.
                QCOMPARE(morte.reserver(id, article, 1), EnregistrementVente::Reservation::Faite);
                QVERIFY(banc.referenceEmplacement(1, 5).isNull());
            }
        }
        QVERIFY(banc.dossier.ecrireTexte(QStringLiteral("porte.ini"), QStringLiteral("[Porte]\r\nOuverte=%1\r\n").arg(porte)));
        EnregistrementVente relancee(banc.station);
        relancee.rejouer();
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), ventes);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente")), ventes);
        // Slot 5 is empty exactly when a sale is written. With the hatch closed, a reserved slot
        // is given back to 70 and an unreserved one keeps it.
        QCOMPARE(banc.referenceEmplacement(1, 5).isNull(), ventes == 1);
        // No LivraisonVente row may remain without a sale number once settled.
        QCOMPARE(banc.compter(QStringLiteral("LivraisonVente WHERE NumVente IS NULL")), 0);
        QVERIFY(!relancee.ventesDues());
    }

    void transfertVersLErp_data()
    {
        // TransfertOK NULL means no ERP row was tried, 1 means written and 0 means failed. With
        // VALDORIAN set the row is left NULL, and with CORVO set an IDoc is sent instead of an ERP
        // row, but only when TransfertSAP is set too.
        QTest::addColumn<bool>("transfertSAP");
        QTest::addColumn<bool>("valdorian");
        QTest::addColumn<bool>("corvo");
        QTest::addColumn<QString>("erp"); // "table", "vide" (no table), "" (not configured)
        QTest::addColumn<QVariant>("transfertOK");
        QTest::addColumn<int>("lignesErp");
        QTest::addColumn<int>("idocs");
        QTest::addColumn<QString>("cause"); // in the error-log line when the ERP row failed
        QTest::newRow("pas de transfert") << false << false << false << "table" << QVariant() << 0 << 0 << "";
        QTest::newRow("ligne ERP ecrite") << true << false << false << "table" << QVariant(1) << 1 << 0 << "";
        QTest::newRow("table ERP absente") << true << false << false << "vide" << QVariant(0) << 0 << 0 << "no such table";
        QTest::newRow("ERP non configure") << true << false << false << "" << QVariant(0) << 0 << 0 << "";
        QTest::newRow("VALDORIAN: export du soir") << true << true << false << "table" << QVariant() << 0 << 0 << "";
        QTest::newRow("CORVO: IDoc") << true << false << true << "table" << QVariant() << 0 << 1 << "";
        QTest::newRow("CORVO sans transfert") << false << false << true << "table" << QVariant() << 0 << 0 << "";
    }

    void transfertVersLErp()
    {
        QFETCH(bool, transfertSAP);
        QFETCH(bool, valdorian);
        QFETCH(bool, corvo);
        QFETCH(QString, erp);
        QFETCH(QVariant, transfertOK);
        QFETCH(int, lignesErp);
        QFETCH(int, idocs);
        QFETCH(QString, cause);
        BancDistribution banc;
        QVERIFY(banc.pret());
        const QString fichierErp = banc.dossier.chemin(QStringLiteral("erp.db"));
        if (!erp.isEmpty()) {
            QVERIFY(creerErp(fichierErp, erp == QLatin1String("table")));
            banc.dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(1, fichierErp));
        }
        Parametres& p = banc.station.parametres;
        p.TransfertSAP = transfertSAP;
        p.VALDORIAN = valdorian;
        p.CORVO = corvo;
        ExportIDocEspion espion;
        // The spy is installed before the sale, so any IDoc export lands in envois.
        banc.distribution->vente().setExportIDoc(&espion);
        preparer(banc);
        retrait(banc);

        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.compter(QStringLiteral("DetailVente")), 1);
        QVERIFY(banc.referenceEmplacement(1, 5).isNull());
        const QVariant lu = banc.valeur(QStringLiteral("SELECT TransfertOK FROM DetailVente"));
        QCOMPARE(lu.isNull(), transfertOK.isNull());
        if (!transfertOK.isNull())
            QCOMPARE(lu.toInt(), transfertOK.toInt());
        QCOMPARE(lireErp(fichierErp).size(), lignesErp);
        QCOMPARE(espion.envois.size(), idocs);
        if (idocs > 0) {
            const QString numVente = banc.valeur(QStringLiteral("SELECT NumVente FROM Ventes")).toString();
            QCOMPARE(espion.envois.constFirst(), (QStringList { numVente, "Bouchons", "RF-70", "Atelier", "1" }));
        }
        // Only a failed ERP row must leave an error-log line naming its cause.
        if (transfertOK == QVariant(0))
            QVERIFY(banc.journalContient(QStringLiteral("EnregistrerVenteSAP"), cause));
    }

    void ligneErp_data()
    {
        QTest::addColumn<int>("machine");
        QTest::addColumn<QString>("magasin");
        QTest::newRow("machine 1") << 1 << "CST";
        QTest::newRow("machine 2") << 2 << "CST";
        QTest::newRow("machine 3") << 3 << "CS";
    }

    void ligneErp()
    {
        QFETCH(int, machine);
        QFETCH(QString, magasin);
        BancDistribution banc;
        QVERIFY(banc.pret());
        const QString fichierErp = banc.dossier.chemin(QStringLiteral("erp.db"));
        QVERIFY(creerErp(fichierErp, true));
        // The machine number goes into automat.ini because MAGASIN depends on it: CST for machines
        // 1 and 2 and CS for machine 3.
        banc.dossier.ecrireTexte(QStringLiteral("automat.ini"), automatIni(machine, fichierErp));
        banc.station.parametres.TransfertSAP = true;
        banc.station.parametres.DebitQteParPaquet = true;
        preparer(banc, machine, 10);
        const QDateTime avant = banc.horloge.maintenant();
        retrait(banc);

        const QList<QVariantList> lignes = lireErp(fichierErp);
        QCOMPARE(lignes.size(), 1);
        const QVariantList& l = lignes.constFirst();
        const QDateTime sortie = l.at(0).toDateTime();
        QVERIFY2(sortie >= avant && avant.secsTo(sortie) < 5, qPrintable(l.at(0).toString()));
        // Columns 1 to 9 compared as text: the matricule padded to eight digits, price 2.5, the
        // pack quantity 10, then site and store.
        const QStringList attendu { "00001234", "Martin", "Claire", "RF-70", "Bouchons", "2.5", "10", "Usine Nord", magasin };
        for (int i = 0; i < attendu.size(); ++i)
            QCOMPARE(l.at(i + 1).toString(), attendu.at(i));
        QCOMPARE(banc.valeur(QStringLiteral("SELECT TransfertOK FROM DetailVente")).toInt(), 1);
    }

    void matriculeSurHuitChiffres_data()
    {
        QTest::addColumn<QString>("matricule");
        QTest::addColumn<QString>("erp");
        QTest::newRow("1234") << "1234"
                              << "00001234";
        QTest::newRow("0042") << "0042"
                              << "00000042";
        QTest::newRow("neuf chiffres") << "123456789"
                                       << "123456789";
        QTest::newRow("pas un nombre") << "AB12"
                                       << "AB12";
    }

    // matriculeErp left-pads an all-digit matricule with zeros to eight characters: 42 as "0042"
    // gives "00000042". Nine digits, or text that is not a number, pass unchanged.
    void matriculeSurHuitChiffres()
    {
        QFETCH(QString, matricule);
        QFETCH(QString, erp);
        QCOMPARE(EnregistrementVente::matriculeErp(matricule), erp);
    }
};

// Builds a QCoreApplication with no GUI and runs every slot of TestVente, data rows included.
QTEST_GUILESS_MAIN(TestVente)
#include "tst_vente.moc"
