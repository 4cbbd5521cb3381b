// The extension station and the drum alarm: the mailbox shared by a master
// and an extension station, and the marker left by a drum that turned
// abnormally.

#include "BancDistribution.h"

#include "data/sqlite/DialecteSqlite.h"
#include "hardware/AlarmeTambour.h"
#include "hardware/ModuleExtention.h"

#include <stdexcept>

namespace {

// A second station PC of the group, on the master's database.
struct Extension
{
    // Builds the extension's own bench from an ini giving Numero Machine=1, then gives its station
    // a second connection on the master's SQLite file, so both stations read and write the same
    // ModuleExtention mailbox. The extension sets ModuleExtentionMaitre to 2 where preparerMaitre
    // sets 1 on the master.
    explicit Extension(const BancDistribution& maitre)
        : banc(QStringLiteral("[Machine]\r\nNumero Machine=1\r\n"))
    {
        banc.station.parametres.ModuleExtentionMaitre = 2;
        // The Base is owned by partagee; setBase below receives only its raw address.
        partagee = std::make_unique<Base>(std::make_shared<DialecteSqlite>(), Base::fichierSqlite(maitre.station));
        // lienPerduPuisRetrouve later closes this connection and changes its file through this
        // same object to cut the link.
        partagee->ouvrirConnexion();
        banc.station.setBase(partagee.get());
    }
    // One poll: DistribuerProduitEsclave reads the mailbox and, for a request addressed to this
    // station's machine, drives the drum and empties the row, as the tests below show.
    void interroger() { banc.distribution->DistribuerProduitEsclave(); }

    BancDistribution banc;
    std::unique_ptr<Base> partagee;
};

QString texte(const QVariant& v)
{
    // SQL NULL becomes the word NULL, so an emptied mailbox row reads "NULL|NULL|NULL" and cannot
    // be mistaken for empty text.
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

// The mailbox rows as "machine|slot|type".
QStringList boite(const BancDistribution& banc)
{
    // There is no ORDER BY, but the tests compare either a single row or two identical rows, where
    // order makes no difference.
    QSqlQuery q = banc.sql(QStringLiteral("SELECT Machine, Empl, Type FROM ModuleExtention"));
    QStringList lignes;
    while (q.next())
        lignes.append(texte(q.value(0)) + QLatin1Char('|') + texte(q.value(1)) + QLatin1Char('|') + texte(q.value(2)));
    return lignes;
}

} // namespace

class TestExtension : public QObject
{
    Q_OBJECT

private:
    // The master's machine 2 is driven by the extension station (machine
    // index 1); slots 5 and 6 hold the article of code 07.
    static void preparerMaitre(BancDistribution& maitre)
    {
        maitre.station.parametres.ModuleExtentionMaitre = 1;
        // This type 3 reappears as the Type of the mailbox row "1|5|3" written by the master.
        maitre.station.parametres.TypeMachine[0] = 3;
        maitre.article(70, 7, QStringLiteral("Bouchons"));
        maitre.offrir(2, 1, 70, 7);
        // Slot 5 is loaded a day before slot 6; in each test the first withdrawal takes slot 5 and
        // the next one takes slot 6.
        maitre.charger(2, 5, 5, 70, QDate(2025, 3, 1));
        maitre.charger(2, 6, 6, 70, QDate(2025, 3, 2));
    }
    static void retrait(BancDistribution& banc)
    {
        // Types 0 then 7, the code of the article set up above, then runs the selection that
        // withdraws it.
        banc.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        banc.distribution->SelectionProduit(false);
    }
    // The master's ini gives Numero Machine=2, written with Windows line ends like the extension's
    // ini.
    static QString maitreIni() { return QStringLiteral("[Machine]\r\nNumero Machine=2\r\n"); }

private slots:
    void leMaitreConfieLaDistributionALExtension()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        preparerMaitre(maitre);
        Extension extension(maitre);
        QVERIFY(extension.banc.pret());

        const QDateTime debut = maitre.horloge.maintenant();
        retrait(maitre);
        // No drive on the master; the request waits in the mailbox.
        QVERIFY(maitre.automate->mouvements().isEmpty());
        QCOMPARE(boite(maitre), QStringList { QStringLiteral("1|5|3") });
        // At least 8 simulated seconds pass, because the master posts the request and then leaves
        // the extension time before returning.
        QVERIFY(debut.secsTo(maitre.horloge.maintenant()) >= 8);
        // The master records the sale.
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 1);
        // The master writes the sale and empties the slot when it posts, before any poll has run.
        QVERIFY(maitre.referenceEmplacement(2, 5).isNull());

        extension.interroger();
        QCOMPARE(extension.banc.automate->mouvements(),
            (QStringList { "InitMoteur", "raz_tpv(1)", "MiseEnPlaceTambour(1,5,3)", "SortieArticle(1,5,3)" }));
        // The extension nulls the row's fields instead of deleting the row, so one row of NULLs
        // stays. The sale count does not move, because the extension writes no sale of its own.
        QCOMPARE(boite(maitre), QStringList { QStringLiteral("NULL|NULL|NULL") });
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 1);

        // Consumed: the next poll drives nothing.
        extension.banc.automate->appels.clear();
        extension.interroger();
        QVERIFY(extension.banc.automate->mouvements().isEmpty());
    }

    // A request the extension has not taken yet is never overwritten: the
    // next one waits for the mailbox, then fails as busy; one article out,
    // one sale.
    void uneDemandeNonPriseBloqueLaSuivante()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        preparerMaitre(maitre);
        // The table starts empty, so the first withdrawal creates the one mailbox row that the
        // second withdrawal then finds taken.
        QCOMPARE(maitre.compter(QStringLiteral("ModuleExtention")), 0);
        retrait(maitre);
        const QDateTime debut = maitre.horloge.maintenant();
        retrait(maitre);
        // With no extension polling, the second request waits the whole AttenteBoiteSecondes and
        // then gives up.
        QVERIFY(debut.secsTo(maitre.horloge.maintenant()) >= ModuleExtention::AttenteBoiteSecondes);
        QCOMPARE(boite(maitre), QStringList { QStringLiteral("1|5|3") });
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(maitre.referenceEmplacement(2, 5).isNull());
        // Slot 6 keeps reference 70 because a refused request neither sells nor empties its slot.
        QCOMPARE(maitre.referenceEmplacement(2, 6).toInt(), 70);
        QVERIFY(maitre.ecran.aAffiche(QStringLiteral("PROBLEME A LA       "), QStringLiteral("DISTRIBUTION !")));
        QVERIFY(maitre.journalContient(QStringLiteral("PiloterAutomateEsclave"), QStringLiteral("occupée")));
    }

    // Once the extension has taken the first request, the second goes in.
    void laDemandeSuivanteAttendQueLaBoiteSeLibere()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        preparerMaitre(maitre);
        Extension extension(maitre);
        retrait(maitre);
        // This poll runs at 4000 ms on the master's clock, while the second withdrawal is waiting.
        // It takes slot 5's request and frees the mailbox so that slot 6 can be posted.
        maitre.horloge.programmer(4000, [&] { extension.interroger(); });
        retrait(maitre);
        // This last poll delivers the second request, which makes two SortieArticle moves and two
        // sales in all.
        extension.interroger();
        QCOMPARE(extension.banc.automate->mouvements().filter(QStringLiteral("SortieArticle")),
            (QStringList { QStringLiteral("SortieArticle(1,5,3)"), QStringLiteral("SortieArticle(1,6,3)") }));
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 2);
        QVERIFY(maitre.referenceEmplacement(2, 6).isNull());
    }

    // The master dies while it leaves the extension its time: the request
    // is in the mailbox, so the delivery is owed. At restart its sale is
    // written, its slot is never given back, and the extension delivers it
    // once; the next employee gets the next slot.
    void remiseALExtensionEstLePointDeNonRetour()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        preparerMaitre(maitre);
        Extension extension(maitre);
        // Throwing from the clock at 4000 ms ends the master inside its wait, after the request is
        // already in the mailbox.
        maitre.horloge.programmer(4000, [] { throw std::runtime_error("mort"); });
        maitre.touches(1000, { QStringLiteral("0"), QStringLiteral("7") });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, maitre.distribution->SelectionProduit(false));
        QCOMPARE(boite(maitre), QStringList { QStringLiteral("1|5|3") });

        // A fresh EnregistrementVente on the same station replays what the interrupted withdrawal
        // left. Afterwards no sale is owed, exactly one sale is written, and slot 5 stays empty.
        EnregistrementVente redemarrage(maitre.station);
        redemarrage.rejouer();
        QVERIFY(!redemarrage.ventesDues());
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 1);
        QVERIFY(maitre.referenceEmplacement(2, 5).isNull());

        extension.interroger();
        QCOMPARE(extension.banc.automate->mouvements().filter(QStringLiteral("SortieArticle")),
            QStringList { QStringLiteral("SortieArticle(1,5,3)") });
        // The next withdrawal goes to slot 6, and across both polls slot 5 is delivered only once.
        retrait(maitre);
        extension.interroger();
        QCOMPARE(extension.banc.automate->mouvements().filter(QStringLiteral("SortieArticle")),
            (QStringList { QStringLiteral("SortieArticle(1,5,3)"), QStringLiteral("SortieArticle(1,6,3)") }));
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 2);
    }

    // A mailbox the master cannot write is a failed delivery: slot kept,
    // no sale, the failure shown and logged; nothing overwritten.
    void boiteInutilisable_data()
    {
        QTest::addColumn<QString>("preparation");
        QTest::addColumn<QString>("journal");
        QTest::newRow("table absente") << "DROP TABLE ModuleExtention"
                                       << "ModuleExtention";
        // Two NULL rows leave no single mailbox row, and the expected log line names the row count
        // as "2 lignes".
        QTest::newRow("deux lignes") << "INSERT INTO ModuleExtention (Machine) VALUES (NULL), (NULL)"
                                     << "2 lignes";
    }

    void boiteInutilisable()
    {
        QFETCH(QString, preparation);
        QFETCH(QString, journal);
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        preparerMaitre(maitre);
        maitre.sql(preparation);
        retrait(maitre);
        QVERIFY(maitre.journalContient(QStringLiteral("PiloterAutomateEsclave"), journal));
        QVERIFY(maitre.ecran.aAffiche(QStringLiteral("PROBLEME A LA       "), QStringLiteral("DISTRIBUTION !")));
        QCOMPARE(maitre.compter(QStringLiteral("Ventes")), 0);
        QCOMPARE(maitre.referenceEmplacement(2, 5).toInt(), 70);
        // When the table has been dropped, boite has nothing to select, so only the two-row case
        // checks that both rows were left untouched.
        if (journal != QLatin1String("ModuleExtention"))
            QCOMPARE(boite(maitre), (QStringList { QStringLiteral("NULL|NULL|NULL"), QStringLiteral("NULL|NULL|NULL") }));
    }

    void uneDemandeQuiNeLaConcernePas_data()
    {
        QTest::addColumn<QVariant>("machine");
        // A NULL machine and machine 3 both differ from the extension's machine 1; a default
        // QVariant binds as SQL NULL.
        QTest::newRow("machine nulle") << QVariant();
        QTest::newRow("autre machine") << QVariant(3);
    }

    void uneDemandeQuiNeLaConcernePas()
    {
        QFETCH(QVariant, machine);
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        Extension extension(maitre);
        maitre.sql(QStringLiteral("INSERT INTO ModuleExtention (Machine, Empl, Type) VALUES (?, 4, 2)"), { machine });
        extension.interroger();
        QVERIFY(extension.banc.automate->mouvements().isEmpty());
        // The row is left exactly as written, so the extension consumes only requests addressed to
        // its own machine.
        QCOMPARE(boite(maitre), QStringList { texte(machine) + QStringLiteral("|4|2") });
    }

    // The extension looks up no badge: its poll is what notices a lost link.
    // A connection the link took away is opened again at once, then at most
    // every 30 s while the database stays away; one log line per outage.
    void lienPerduPuisRetrouve()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        Extension extension(maitre);
        BancDistribution& banc = extension.banc;
        QSqlDatabase connexion = extension.partagee->connexion();
        // The real file name is kept so the link can be restored later by setting it back.
        const QString fichier = connexion.databaseName();
        // Counts the extension's log lines. Column 1 of each journal row holds the context, here
        // DistribuerProduitEsclave.
        auto lignesExtension = [&] {
            int lignes = 0;
            for (const QStringList& ligne : banc.dossier.erreursJournal())
                lignes += ligne.value(1) == QLatin1String("DistribuerProduitEsclave");
            return lignes;
        };

        extension.partagee->fermer();
        // The connection is closed and pointed at a file under "absent/", and the check after the
        // loop shows every reopening attempt fails while it points there.
        connexion.setDatabaseName(banc.dossier.chemin(QStringLiteral("absent/EPI.db")));
        // The polls run at seconds 0 to 28. Only the attempt at second 0 logs, and the later polls
        // fall inside the 30 s pause.
        for (int seconde = 0; seconde < 29; ++seconde) {
            extension.interroger();
            banc.horloge.avancer(1000);
        }
        QVERIFY(!extension.partagee->estOuverte());
        QCOMPARE(lignesExtension(), 1);

        // The server is back; the next attempt comes 30 s after the last one.
        connexion.setDatabaseName(fichier);
        maitre.sql(QStringLiteral("INSERT INTO ModuleExtention (Machine, Empl, Type) VALUES (1, 4, 2)"));
        // At second 29 the file is back but the connection stays closed, since the last attempt
        // was at second 0. One more second reaches 30 s, and the reopening succeeds and delivers
        // slot 4.
        extension.interroger();
        QVERIFY(!extension.partagee->estOuverte());
        banc.horloge.avancer(1000);
        extension.interroger();
        QVERIFY(extension.partagee->estOuverte());
        QCOMPARE(banc.automate->mouvements().filter(QStringLiteral("SortieArticle")),
            QStringList { QStringLiteral("SortieArticle(1,4,2)") });
        QCOMPARE(boite(maitre), QStringList { QStringLiteral("NULL|NULL|NULL") });
        // Recovery adds no log line, so there is still one line for the whole outage.
        QCOMPARE(lignesExtension(), 1);
    }

    // A mailbox that keeps failing is logged once per run of failures.
    void echecsRepetesJournalisesUneFois()
    {
        BancDistribution maitre(maitreIni());
        QVERIFY(maitre.pret());
        Extension extension(maitre);
        auto lignesExtension = [&] {
            int lignes = 0;
            for (const QStringList& ligne : extension.banc.dossier.erreursJournal())
                lignes += ligne.value(1) == QLatin1String("DistribuerProduitEsclave");
            return lignes;
        };
        // With the table renamed away, each poll's mailbox query fails.
        maitre.sql(QStringLiteral("ALTER TABLE ModuleExtention RENAME TO ModuleExtentionAbsente"));
        for (int i = 0; i < 5; ++i)
            extension.interroger();
        QCOMPARE(lignesExtension(), 1);
        // One good poll between the two runs ends the first run, so the second run of five
        // failures writes a line of its own.
        maitre.sql(QStringLiteral("ALTER TABLE ModuleExtentionAbsente RENAME TO ModuleExtention"));
        extension.interroger();
        maitre.sql(QStringLiteral("ALTER TABLE ModuleExtention RENAME TO ModuleExtentionAbsente"));
        for (int i = 0; i < 5; ++i)
            extension.interroger();
        QCOMPARE(lignesExtension(), 2);
    }

    void alarmeConsommeeParLaDistributionSuivante()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);
        banc.charger(1, 6, 6, 70);
        // The simulator is set so that the drum reports an abnormal rotation during the next
        // withdrawal.
        banc.simulateur(QStringLiteral("[Alarme]\nRotation=OUI\n"));
        retrait(banc);

        // The same withdrawal consumes the marker: it is gone from the folder and has become one
        // AlarmeTambour row naming the current badge, its holder and machine 1.
        QVERIFY(!banc.dossier.existe(QLatin1String(AlarmeTambour::Marqueur)));
        QSqlQuery q = banc.sql(QStringLiteral("SELECT Ladate, Utilisateur, Nom, Prenom, NoMachine FROM AlarmeTambour"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("B100"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("Martin"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("Claire"));
        QCOMPARE(q.value(4).toInt(), 1);
        QVERIFY(!q.next());

        // With the simulator cleared and another badge, the second withdrawal finds no marker, so
        // sales reach two while alarms stay at one.
        banc.simulateur(QString());
        banc.station.UtilisateurCourant.NoBadge = QStringLiteral("B200");
        retrait(banc);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 2);
        QCOMPARE(banc.compter(QStringLiteral("AlarmeTambour")), 1);
    }

    // A marker that cannot be removed is recorded once, not at every dispense.
    void marqueurIndelebileEnregistreUneFois()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        // Slots 5 to 7 are dated the 5th to the 7th of March, one for each of the three
        // withdrawals below.
        for (int empl = 5; empl <= 7; ++empl)
            banc.charger(1, empl, empl, 70, QDate(2025, 3, empl));
        QVERIFY(banc.dossier.ecrireTexte(QLatin1String(AlarmeTambour::Marqueur), QStringLiteral("x")));
        // FichierFige sets the immutable attribute on the marker so that it cannot be deleted;
        // where the system refuses this, the test is skipped.
        FichierFige fige(banc.dossier.chemin(QLatin1String(AlarmeTambour::Marqueur)));
        if (!fige.actif())
            QSKIP("the immutable attribute is not available here");
        for (int i = 0; i < 3; ++i)
            retrait(banc);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 3);
        // There are three sales with the marker still in place, yet only one alarm row, and the
        // journal line names the marker file.
        QCOMPARE(banc.compter(QStringLiteral("AlarmeTambour")), 1);
        QVERIFY(banc.journalContient(QStringLiteral("VerifierAlarmeRotationTambour"), QLatin1String(AlarmeTambour::Marqueur)));
    }

    void pasDAlarmePourUnCasierNiUneReouverture()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        // With this column setting, the card initialised, the extension ready and TypeMachine[0]
        // at 9, the withdrawal below records no alarm and leaves the marker where it was.
        banc.station.parametres.ColonneExtention8casiers = true;
        QCOMPARE(banc.carte->InitUSB_4761(), 0);
        banc.station.ExtensionPrete = true;
        banc.station.parametres.TypeMachine[0] = 9;
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 3, 3, 70);
        banc.dossier.ecrireTexte(QLatin1String(AlarmeTambour::Marqueur), QStringLiteral("x"));
        banc.touches(9000, { QStringLiteral("OK") });
        retrait(banc);
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
        QCOMPARE(banc.compter(QStringLiteral("AlarmeTambour")), 0);
        QVERIFY(banc.dossier.existe(QLatin1String(AlarmeTambour::Marqueur)));

        // A drum's hatch reopened: still no check.
        banc.station.cycle.DernierTypeMachine = 1;
        banc.station.cycle.DernierEmplacement = 3;
        banc.touches(1000, { QStringLiteral("OK") });
        banc.distribution->SuiteDistribution();
        QVERIFY(banc.automate->mouvements().contains(QStringLiteral("SortieArticle(1,3,1)")));
        QCOMPARE(banc.compter(QStringLiteral("AlarmeTambour")), 0);
        QVERIFY(banc.dossier.existe(QLatin1String(AlarmeTambour::Marqueur)));
    }

    void alarmeNonEnregistreeGardeSonMarqueur()
    {
        BancDistribution banc;
        QVERIFY(banc.pret());
        banc.article(70, 7, QStringLiteral("Bouchons"));
        banc.offrir(1, 1, 70, 7);
        banc.charger(1, 5, 5, 70);
        banc.simulateur(QStringLiteral("[Alarme]\nRotation=OUI\n"));
        // Without the AlarmeTambour table the alarm cannot be written: the failure is logged, the
        // marker stays in the folder, and the sale is still counted.
        banc.sql(QStringLiteral("DROP TABLE AlarmeTambour"));
        retrait(banc);
        QVERIFY(banc.journalContient(QStringLiteral("VerifierAlarmeRotationTambour"), QStringLiteral("AlarmeTambour")));
        QVERIFY(banc.dossier.existe(QLatin1String(AlarmeTambour::Marqueur)));
        QCOMPARE(banc.compter(QStringLiteral("Ventes")), 1);
    }
};

// Only a core application is created, as nothing in these tests draws widgets or pixmaps.
QTEST_GUILESS_MAIN(TestExtension)
#include "tst_extension.moc"
