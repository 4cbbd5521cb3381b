/*
 * Exercises badge and employee-number identification, automatic registration and badge enrolment
 * against a scenario station with a real database. Most tests add users, then call
 * BadgeIndentifie, MatriculeIndentifie or EnregristrerNoBadge. They read back the answer along
 * with UtilisateurCourant, the catalogue language and SQL counts. The dialog tests instead
 * schedule badge frames, key presses and readings on the simulated clock and advance it, so every
 * step happens at a known millisecond.
 */
#include "support/ScenarioStation.h"

#include <QFile>
#include <QTest>

namespace {

// Builds a scenario INI with the given lines in its Badge section.
QString iniBadge(const QString& lignes)
{
    return ScenarioStation::iniAvec(QStringLiteral("Badge"), lignes);
}

} // namespace

class TestIdentification : public QObject
{
    Q_OBJECT

private slots:
    void reponse_data()
    {
        QTest::addColumn<QString>("stocke");
        QTest::addColumn<QVariant>("machines");
        QTest::addColumn<QString>("presente");
        QTest::addColumn<QString>("reponse");

        // Each row pairs the stored badge and MachineAutorise with the presented badge. Matching
        // ignores case, 12 grants machine 1, a null or empty value grants nothing, and 1% is not a
        // wildcard.
        QTest::newRow("connu") << "123" << QVariant(QStringLiteral("1")) << "123"
                               << "OK";
        QTest::newRow("autre casse") << "ab12CD" << QVariant(QStringLiteral("1")) << "AB12cd"
                                     << "OK";
        QTest::newRow("12 donne la machine 1") << "123" << QVariant(QStringLiteral("12")) << "123"
                                               << "OK";
        QTest::newRow("machine 2 seulement") << "123" << QVariant(QStringLiteral("2")) << "123"
                                             << "PasAccesMachine";
        QTest::newRow("MachineAutorise nulle") << "123" << QVariant() << "123"
                                               << "PasAccesMachine";
        QTest::newRow("MachineAutorise vide") << "123" << QVariant(QString()) << "123"
                                              << "PasAccesMachine";
        QTest::newRow("inconnu") << "123" << QVariant(QStringLiteral("1")) << "124"
                                 << "NotFind";
        QTest::newRow("joker refuse") << "123" << QVariant(QStringLiteral("1")) << "1%"
                                      << "NotFind";
    }

    void reponse()
    {
        QFETCH(QString, stocke);
        QFETCH(QVariant, machines);
        QFETCH(QString, presente);
        QFETCH(QString, reponse);
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), stocke, QStringLiteral("4711"), machines));
        // A previous user is set so the test can see it cleared on every refusal.
        s.station.UtilisateurCourant.Nom = QStringLiteral("PRECEDENT");

        QCOMPARE(s.identification.BadgeIndentifie(presente), reponse);
        const bool ok = reponse == QLatin1String("OK");
        QCOMPARE(s.station.UtilisateurCourant.Nom, ok ? QStringLiteral("DUPONT") : QString());
        QCOMPARE(s.station.UtilisateurCourant.MatriculeSalarie, ok ? QStringLiteral("4711") : QString());
        // Success fills in the name, the employee number and quota TOUS; every other answer leaves
        // an empty user with quota 0.
        QCOMPARE(s.station.UtilisateurCourant.Quota, ok ? s.station.parametres.TOUS : 0);
    }

    void langueDeLUtilisateur()
    {
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("MULLER"), QStringLiteral("Hans"), QStringLiteral("111"), QStringLiteral("111"),
            QStringLiteral("1"), QStringLiteral("DE")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("SANS"), QStringLiteral("Langue"), QStringLiteral("222"), QStringLiteral("222")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("333"), QStringLiteral("333"),
            QStringLiteral("1"), QStringLiteral("FR")));
        // The French waiting message is captured before any user switches the catalogue.
        const QString attenteFrancaise = s.station.catalogue.MessageAttente();

        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("111")), QStringLiteral("OK"));
        QCOMPARE(s.station.catalogue.MessageAttente(), QStringLiteral("BADGE EINLESEN !"));
        // Other messages follow the language too, not only the waiting message.
        QVERIFY(s.station.catalogue.message(Catalogue::PasDePermission) != QStringLiteral("PAS DE PERMISSION ! "));
        QCOMPARE(s.station.parametres.Langue, QStringLiteral("DE"));
        // A user without a language keeps the station's language.
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("222")), QStringLiteral("OK"));
        QCOMPARE(s.station.catalogue.MessageAttente(), QStringLiteral("BADGE EINLESEN !"));
        // An FR user switches the catalogue back to the captured French text.
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("333")), QStringLiteral("OK"));
        QCOMPARE(s.station.catalogue.MessageAttente(), attenteFrancaise);
    }

    void enregistrementAutomatique_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<int>("ajouts");

        // The badge format HE-XXXXXXXX expects 8 characters.
        QTest::newRow("longueur attendue") << "12345678" << false << "PasAccesMachine" << 1;
        // Lengths 7 and 9 are refused and not registered; a maintenance badge of the right length
        // is not registered either.
        QTest::newRow("trop court") << "1234567" << false << "NotFind" << 0;
        QTest::newRow("trop long") << "123456789" << false << "NotFind" << 0;
        QTest::newRow("badge de maintenance") << "87654321" << true << "NotFind" << 0;
    }

    void enregistrementAutomatique()
    {
        QFETCH(QString, badge);
        QFETCH(bool, maintenance);
        QFETCH(QString, reponse);
        QFETCH(int, ajouts);
        // AutoEnregistrement=OUI lets an unknown badge be added as a user.
        ScenarioStation s(iniBadge(QStringLiteral("AutoEnregistrement=OUI\n")));
        if (maintenance)
            QVERIFY(s.ajouterBadgeMaintenance(badge));

        QCOMPARE(s.identification.BadgeIndentifie(badge), reponse);
        QCOMPARE(s.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")).toInt(), ajouts);
        if (ajouts) {
            // The new user's employee number is the badge itself and its quota is TOUS; the answer
            // is still PasAccesMachine, as the first lookup shows.
            QCOMPARE(s.valeur(QStringLiteral("SELECT MatriculeSalarie FROM Utilisateurs WHERE NoBadge = ?"), { badge }).toString(), badge);
            QCOMPARE(s.valeur(QStringLiteral("SELECT Quota FROM Utilisateurs WHERE NoBadge = ?"), { badge }).toInt(), s.station.parametres.TOUS);
            // Known from now on: a second reading adds nothing.
            QCOMPARE(s.identification.BadgeIndentifie(badge), reponse);
            QCOMPARE(s.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")).toInt(), 1);
        }
    }

    void sansEnregistrementAutomatique()
    {
        ScenarioStation s;
        // Without AutoEnregistrement an unknown badge is refused and nothing is written.
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("12345678")), QStringLiteral("NotFind"));
        QCOMPARE(s.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs")).toInt(), 0);
    }

    void matricule()
    {
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("B1"), QStringLiteral("4711")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("AUTRE"), QStringLiteral("Machine"), QStringLiteral("B2"), QStringLiteral("4712"), QStringLiteral("3")));
        // MatriculeIndentifie needs an exact match with access to this machine: 4712 is for
        // machine 3 and 471 is only a prefix. VerifMatriculeSalarie only checks that the number
        // exists.
        QVERIFY(s.identification.MatriculeIndentifie(QStringLiteral("4711")));
        QCOMPARE(s.station.UtilisateurCourant.NoBadge, QStringLiteral("B1"));
        QVERIFY(!s.identification.MatriculeIndentifie(QStringLiteral("4712")));
        QVERIFY(!s.identification.MatriculeIndentifie(QStringLiteral("471")));
        QVERIFY(s.identification.VerifMatriculeSalarie(QStringLiteral("4712")));
        QVERIFY(!s.identification.VerifMatriculeSalarie(QStringLiteral("47")));
    }

    void erreurDeBaseDonneUneReponseVide()
    {
        ScenarioStation s;
        // Dropping the view and renaming the table make both lookups fail in SQL.
        QVERIFY(s.executer(QStringLiteral("DROP VIEW IF EXISTS GrUtilisateur")));
        QVERIFY(s.executer(QStringLiteral("ALTER TABLE Utilisateurs RENAME TO Ailleurs")));
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("123")), QString());
        QVERIFY(!s.identification.MatriculeIndentifie(QStringLiteral("123")));
        // Each failing method logs under its own name as the context.
        QVERIFY(s.contextesJournal().contains(QStringLiteral("BadgeIndentifie")));
        QVERIFY(s.contextesJournal().contains(QStringLiteral("MatriculeIndentifie")));
    }

    // The shared connection a lost link left closed is opened again, and the
    // network lamp lit, once a lookup gets through on a connection of its
    // own; while the database stays away the lamp stays off.
    void connexionPartageeRouverteApresUneCoupure_data()
    {
        QTest::addColumn<bool>("baseRevenue");
        QTest::newRow("base revenue") << true;
        QTest::newRow("base toujours absente") << false;
    }
    void connexionPartageeRouverteApresUneCoupure()
    {
        QFETCH(bool, baseRevenue);
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        // The shared connection is closed, as after a lost link.
        s.base->connexion().close();
        const QString fichier = Base::fichierSqlite(s.station);
        // Moving the file away keeps the database absent for the lookup's own connection as well.
        if (!baseRevenue)
            QVERIFY(QFile::rename(fichier, fichier + QStringLiteral(".ailleurs")));
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("123")), baseRevenue ? QStringLiteral("OK") : QString());
        if (baseRevenue)
            QVERIFY(s.base->estOuverte());
        // The network lamp turns on only when the lookup reached the database.
        QCOMPARE(s.indicateur.etats.contains(true), baseRevenue);
    }

    void baseAnterieureLueParLaVue_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("reponse");
        // Without the view, only the procedure path still finds the badge.
        QTest::newRow("011 procedure") << "011"
                                       << "OK";
        QTest::newRow("010 vue") << "010"
                                 << "";
    }

    void baseAnterieureLueParLaVue()
    {
        QFETCH(QString, version);
        QFETCH(QString, reponse);
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        // The VD value chooses the lookup path: 011 finds the badge through the procedure, while
        // 010 goes through the GrUtilisateur view, dropped here, and gets an empty answer.
        QVERIFY(s.executer(QStringLiteral("UPDATE InfoSociete SET VD = ?"), { version }));
        QVERIFY(s.executer(QStringLiteral("DROP VIEW GrUtilisateur")));
        QCOMPARE(s.identification.BadgeIndentifie(QStringLiteral("123")), reponse);
    }

    void enregistrerNoBadge_data()
    {
        QTest::addColumn<bool>("uneFois");
        QTest::addColumn<QString>("badgeActuel");
        QTest::addColumn<bool>("enregistre");

        // InitBadgeUneFois=OUI refuses to replace a non-empty badge; an empty badge or NON allows
        // the replacement.
        QTest::newRow("premier badge") << true << "4711" << true;
        QTest::newRow("sans badge encore") << true << "" << true;
        QTest::newRow("deja enrole, une fois") << true << "OLD99" << false;
        QTest::newRow("deja enrole, remplacement permis") << false << "OLD99" << true;
    }

    void enregistrerNoBadge()
    {
        QFETCH(bool, uneFois);
        QFETCH(QString, badgeActuel);
        QFETCH(bool, enregistre);
        ScenarioStation s(iniBadge(uneFois ? QStringLiteral("InitBadgeUneFois=OUI\n") : QStringLiteral("InitBadgeUneFois=NON\n")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), badgeActuel, QStringLiteral("4711")));

        QCOMPARE(s.enrolement.EnregristrerNoBadge(QStringLiteral("4711"), QStringLiteral("NEW42")), enregistre);
        const QString attendu = enregistre ? QStringLiteral("NEW42") : badgeActuel;
        QCOMPARE(s.valeur(QStringLiteral("SELECT NoBadge FROM Utilisateurs WHERE MatriculeSalarie = '4711'")).toString(), attendu);
        // The 'Matricule deja enregistré' message appears exactly when the badge is not replaced.
        QCOMPARE(s.ecran.aAffiche(QStringLiteral("Matricule deja"), QStringLiteral("enregistré")), !enregistre);
        if (enregistre)
            QCOMPARE(s.valeur(QStringLiteral("SELECT Langue FROM Utilisateurs WHERE MatriculeSalarie = '4711'")).toString(), QStringLiteral("FR"));
        // An unknown employee number is never enrolled.
        QVERIFY(!s.enrolement.EnregristrerNoBadge(QStringLiteral("9999"), QStringLiteral("NEW43")));
    }

    void dialogueDEnrolement_data()
    {
        QTest::addColumn<QString>("touches");
        QTest::addColumn<QString>("badgeFinal");

        // Keys are digits, then a button, split on |. The badge read is 1A2B3C4D, stored as
        // 439041101 when enrolment succeeds; otherwise 12345 is kept.
        QTest::newRow("matricule et OK") << "12345|OK"
                                         << "439041101";
        QTest::newRow("annule") << "12345|ANN"
                                << "12345";
        QTest::newRow("sans touche") << ""
                                     << "12345";
        QTest::newRow("matricule inconnu") << "99999|OK"
                                           << "12345";
    }

    void dialogueDEnrolement()
    {
        QFETCH(QString, touches);
        QFETCH(QString, badgeFinal);
        // Initialisation=OUI makes a read badge open the enrolment dialog instead of a sale.
        ScenarioStation s(iniBadge(QStringLiteral("Initialisation=OUI\n")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("12345"), QStringLiteral("12345")));
        s.demarrerBoucle();
        // The frame arrives at 1 s, the digits at 6 s, the name is read back at 7 s and the button
        // is pressed at 8 s.
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(QStringLiteral("1A2B3C4D")); });
        QString nomAffiche;
        if (!touches.isEmpty()) {
            const QStringList pas = touches.split(QLatin1Char('|'));
            s.horloge.programmer(6000, [&, pas] { s.taper(pas.at(0)); });
            s.horloge.programmer(7000, [&] { nomAffiche = s.afficheur.ligne1() + QLatin1Char('|') + s.afficheur.ligne2(); });
            s.horloge.programmer(8000, [&, pas] { s.clavier.boutonClique(pas.at(1)); });
        }
        QString pendant;
        bool finA44 = false;
        // The readings at 42 s and 44 s bracket the dialog's timeout when no key is pressed.
        s.horloge.programmer(42000, [&] { pendant = s.afficheur.ligne1(); });
        s.horloge.programmer(44000, [&] { finA44 = !s.station.cycle.DialogueEnCours; });
        s.horloge.avancer(60000);

        QVERIFY(s.ecran.aAffiche(s.station.catalogue.message(Catalogue::InitialisationBadge), s.station.catalogue.message(Catalogue::TapezVotreCode)));
        QCOMPARE(s.valeur(QStringLiteral("SELECT NoBadge FROM Utilisateurs")).toString(), badgeFinal);
        if (touches.startsWith(QLatin1String("12345")))
            QCOMPARE(nomAffiche, QStringLiteral("DUPONT              |Jean"));
        if (touches.endsWith(QLatin1String("|OK")))
            QVERIFY(s.ecran.aAffiche(s.station.catalogue.message(badgeFinal == QLatin1String("12345") ? Catalogue::MatriculeInvalide : Catalogue::EnregistrementOk), QString()));
        if (touches.isEmpty()) {
            // 40 seconds without a key: still waiting at 42 s (the dialog opened at 3.1 s), over at 44 s.
            QCOMPARE(pendant, s.station.catalogue.message(Catalogue::InitialisationBadge));
            QVERIFY(finA44);
        }
        // Whatever the path, the dialog ends back on the waiting message, with the typed digits
        // cleared and no sale started.
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.MessageAttente());
        QVERIFY(s.station.cycle.SaisieChiffres.isEmpty());
        QVERIFY(s.cycleVente.appels.isEmpty());
    }

    // The exit key inside the enrolment dialog: the dialog ends at once
    // (no waiting to its deadline), then the station, once, in order.
    void sortieDansLeDialogueDEnrolement()
    {
        ScenarioStation s(iniBadge(QStringLiteral("Initialisation=OUI\n")));
        s.chargerAutomate();
        s.demarrerBoucle();
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(QStringLiteral("1A2B3C4D")); });
        QDateTime ouvert;
        QDateTime ferme;
        s.horloge.programmer(6000, [&] {
            ouvert = s.horloge.maintenant();
            QVERIFY(s.station.cycle.DialogueEnCours);
            // The exit request is made while the dialog is open, 5 s after the frame.
            s.arret.demander(true);
        });
        // Runs the clock until an exit code is recorded or 60 s pass.
        s.horloge.attendreQue([&] { return !s.codesSortie.isEmpty(); }, 60000);
        ferme = s.horloge.maintenant();

        QCOMPARE(s.codesSortie, QList<int> { 0 });
        QVERIFY(ouvert.isValid());
        // The exit must come within a second of the request, far short of the dialog's 40-second
        // timeout.
        QVERIFY2(ouvert.msecsTo(ferme) < 1000, qPrintable(QString::number(ouvert.msecsTo(ferme))));
        QVERIFY(!s.station.cycle.DialogueEnCours);
        // Leaving the dialog saves no badge.
        QCOMPARE(s.valeur(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs WHERE NoBadge = '439041101'")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestIdentification)
#include "tst_identification.moc"
