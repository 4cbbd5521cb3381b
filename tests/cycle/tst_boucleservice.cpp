/*
 * Drives the station's service loop through ScenarioStation in virtual time. Each test builds its
 * own scenario, registers users or maintenance badges, and starts the loop. It then schedules
 * reader frames, typed keys or file and database changes at set virtual instants with
 * horloge.programmer, and runs the clock with avancer. The checks read what the fakes recorded:
 * the sales-cycle spy's calls, the screen recorder, the station's cycle state, the automaton call
 * log, the network indicator and the database. Timer behaviour is tested with pairs of clock
 * advances that place each check just before and just after the expected instant.
 */
#include "support/ScenarioStation.h"

#include "core/FnVeradav.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

int compter(const QStringList& liste, const QString& debut)
{
    return static_cast<int>(std::count_if(liste.begin(), liste.end(), [&](const QString& l) { return l.startsWith(debut); }));
}

} // namespace

// Every test builds its own ScenarioStation on the stack, so no clock, database or spy state
// carries from one test to the next.
class TestBoucleService : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw reader frame with whether it must start a sale. Only the
    // eight-character frame without a marker is accepted. A three-character frame, or one
    // containing "iso", "ISO" or "Mult", must be dropped before any lookup.
    void controleDeTrame_data()
    {
        QTest::addColumn<QString>("trame");
        QTest::addColumn<bool>("vente");

        QTest::newRow("badge connu") << "0000007B" << true;
        QTest::newRow("trois caracteres") << "7B1" << false;
        QTest::newRow("iso") << "00iso07B" << false;
        QTest::newRow("ISO majuscules") << "0ISO007B" << false;
        QTest::newRow("mult") << "Mult007B" << false;
    }

    void controleDeTrame()
    {
        QFETCH(QString, trame);
        QFETCH(bool, vente);
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        s.demarrerBoucle();
        // The frame is queued at 1 s and the clock runs to 20 s, leaving time for the read, the
        // lookup, the number display and the selection.
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(trame); });
        s.horloge.avancer(20000);

        // A dropped frame leaves no selection call and no Patientez message. An accepted one gives
        // exactly one "selection".
        QCOMPARE(s.cycleVente.appels, vente ? QStringList { QStringLiteral("selection") } : QStringList());
        QCOMPARE(s.ecran.aAffiche(s.station.catalogue.message(Catalogue::Patientez), QString()), vente);
        if (vente) {
            QVERIFY(s.ecran.aAffiche(QStringLiteral("123"), QString()));
            QCOMPARE(s.cycleVente.utilisateurs, QStringList { QStringLiteral("DUPONT") });
            // DernierBadge keeps the badge number after the sale. The same-badge and key-left-in
            // tests rely on this value.
            QCOMPARE(s.station.cycle.DernierBadge, QStringLiteral("123"));
        }
        // The serial reader is drained at the end of every tick that read it.
        QCOMPARE(s.lecteur.finsDeTic, s.lecteur.lectures);
    }

    void badgeRefuse_data()
    {
        QTest::addColumn<QString>("trame");
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");

        QTest::newRow("inconnu") << "000001C8"
                                 << "BADGE NON "
                                 << "RECONNU !"; // 456
        QTest::newRow("pas d'acces") << "00000315"
                                     << "<16>"
                                     << ""; // 789
    }

    void badgeRefuse()
    {
        QFETCH(QString, trame);
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        ScenarioStation s;
        // Only badge 789 is registered here. The "pas d'acces" row uses that badge and expects the
        // permission refusal, so the access argument given here must exclude this station.
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("MARTIN"), QStringLiteral("Luc"), QStringLiteral("789"), QStringLiteral("789"), QStringLiteral("2")));
        if (ligne1 == QLatin1String("<16>"))
            ligne1 = s.station.catalogue.message(Catalogue::PasDePermission);
        s.demarrerBoucle();
        // Badge read at 1.1 s, its number shown until 3.1 s, then the refusal for 5 s.
        QStringList vu;
        // Takes a snapshot of both display lines joined by '|', so a single string comparison
        // checks the two lines together.
        const auto noter = [&] { vu << s.afficheur.ligne1() + QLatin1Char('|') + s.afficheur.ligne2(); };
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(trame); });
        // The samples at 3.5 s and 7.9 s fall inside the 3.1 s to 8.1 s refusal window. The sample
        // at 8.3 s falls after it, when the waiting message is back.
        s.horloge.programmer(3500, noter);
        s.horloge.programmer(7900, noter);
        s.horloge.programmer(8300, noter);
        s.horloge.avancer(9000);
        const QString refus = ligne1 + QLatin1Char('|') + ligne2;
        QCOMPARE(vu.value(0), refus);
        QCOMPARE(vu.value(1), refus);
        QVERIFY(vu.value(2).startsWith(s.station.catalogue.MessageAttente() + QLatin1Char('|')));
        QVERIFY(s.cycleVente.appels.isEmpty());
        // Every refusal must leave the display switch-off timer running.
        QVERIFY(s.boucle->TimerEteindreAfficheur()->isActive());
    }

    void badgeMaintenanceOuvreLeMenu()
    {
        ScenarioStation s;
        QVERIFY(s.ajouterBadgeMaintenance(QStringLiteral("999")));
        s.demarrerBoucle();
        // With only maintenance badge 999 registered, this frame must open the maintenance menu
        // exactly once and start no sale.
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(QStringLiteral("000003E7")); });
        s.horloge.avancer(5000);
        QCOMPARE(s.menu.ouvertures, 1);
        QVERIFY(s.cycleVente.appels.isEmpty());
    }

    void memeBadgeAvecDerniereDistributionDonneLaSuite()
    {
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        s.demarrerBoucle();
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(QStringLiteral("0000007B")); });
        s.horloge.avancer(10000);
        // Once DernierEmplacement is non-zero, presenting the same badge again must call "suite"
        // rather than a second "selection".
        s.station.cycle.DernierEmplacement = 12; // what the dispense leaves
        s.lecteur.trames.enqueue(QStringLiteral("0000007B"));
        s.horloge.avancer(10000);
        QCOMPARE(s.cycleVente.appels, (QStringList { QStringLiteral("selection"), QStringLiteral("suite") }));
    }

    void cleLaisseeDansLeLecteur()
    {
        // With TypeLecteurBadge=2 the loop polls the reader every 500 ms and reads
        // lecteur.presente, the key held in the reader, instead of the frame queue. The badge then
        // stays present across polls.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=2\n")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("305419896"), QStringLiteral("4711")));
        s.demarrerBoucle();
        QCOMPARE(s.boucle->TimerLectureCarte()->interval(), 500);
        s.horloge.programmer(1000, [&] { s.lecteur.presente = QStringLiteral("305419896"); });
        s.horloge.avancer(30000);
        // One selection; then, the key still in, the prompt to take it out.
        QCOMPARE(s.cycleVente.appels, QStringList { QStringLiteral("selection") });
        QVERIFY(s.ecran.aAffiche(QStringLiteral("RETIREZ VOTRE "), QStringLiteral("BADGE !")));
        QCOMPARE(s.station.cycle.DernierBadge, QStringLiteral("305419896"));

        // An ERREUR read clears DernierBadge. This is why the same key, presented again
        // afterwards, counts as new and starts a second selection.
        s.lecteur.presente = QStringLiteral("ERREUR");
        s.horloge.avancer(2000);
        QVERIFY(s.station.cycle.DernierBadge.isEmpty());
        s.lecteur.presente = QStringLiteral("305419896");
        s.horloge.avancer(2000);
        QCOMPARE(s.cycleVente.appels, (QStringList { QStringLiteral("selection"), QStringLiteral("selection") }));
    }

    void stopDansLes30Secondes()
    {
        ScenarioStation s;
        // Writing STOP=oui into the Machine section must end the loop with exit code 0 within 30 s
        // of the write. It must also set Running=NON in RUNAUTO.INI, close the automaton exactly
        // once and stop the card timer. The 45 s run first shows that the loop does not exit by
        // itself.
        s.chargerAutomate();
        s.demarrerBoucle();
        s.horloge.avancer(45000);
        QVERIFY(s.codesSortie.isEmpty());

        const QDateTime demande = s.horloge.maintenant();
        QVERIFY(FnVeradav::EcrireIniString(s.station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("STOP"), QStringLiteral("oui")));
        QDateTime fin;
        // attendreQue runs the virtual clock until the predicate holds or 60 s have passed. fin
        // records the instant of the first exit code, so the 30 s bound is measured from the
        // write.
        s.horloge.attendreQue([&] {
            if (!fin.isValid() && !s.codesSortie.isEmpty())
                fin = s.horloge.maintenant();
            return fin.isValid();
        },
            60000);

        QCOMPARE(s.codesSortie, QList<int> { 0 });
        QVERIFY(demande.msecsTo(fin) <= 30000);
        QCOMPARE(FnVeradav::LireIniString(s.station.chemin(QStringLiteral("RUNAUTO.INI")), QStringLiteral("Application"),
                     QStringLiteral("Running"), QString()),
            QStringLiteral("NON"));
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("close_grafcet")), 1);
        QVERIFY(!s.boucle->TimerLectureCarte()->isActive());
    }

    void coupureAlimentation_data()
    {
        // With ResetLecteur=NON an unknown badge powers the reader with raz_tpv(1) and arms the
        // switch-off. With OUI, no raz_tpv call comes from the badge.
        QTest::addColumn<bool>("resetLecteur");
        QTest::newRow("ResetLecteur NON") << false;
        QTest::newRow("ResetLecteur OUI") << true;
    }

    void coupureAlimentation()
    {
        QFETCH(bool, resetLecteur);
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), resetLecteur ? QStringLiteral("ResetLecteur=OUI\n") : QStringLiteral("ResetLecteur=NON\n")));
        s.chargerAutomate();
        s.demarrerBoucle();
        // An unknown badge: the supply is switched on, and the switch-off armed.
        s.horloge.programmer(1000, [&] { s.lecteur.trames.enqueue(QStringLiteral("000001C8")); });
        s.horloge.avancer(9000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(1)")), resetLecteur ? 0 : 1);

        // Three 60-second ticks after arming, the supply goes off, once.
        s.horloge.avancer(170000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 0);
        s.horloge.avancer(20000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), resetLecteur ? 0 : 1);
        // Once the switch-off has fired, the display switch-off timer is no longer running.
        QVERIFY(!s.boucle->TimerEteindreAfficheur()->isActive());
    }

    void alimentationCoupeeTroisMinutesApresLeDemarrage()
    {
        ScenarioStation s;
        s.chargerAutomate();
        s.demarrerBoucle();
        // With no badge at all, the supply goes off once between 179 s and 181 s after start. Ten
        // more minutes bring no second switch-off.
        s.horloge.avancer(179000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 0);
        s.horloge.avancer(2000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 1);
        s.horloge.avancer(600000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 1);
    }

    // The switch-off never acts inside a running cycle (its handler would
    // cut the reader's supply under the user's dialog): it waits for the
    // cycle to end.
    void extinctionAttendLaFinDeLActivite()
    {
        ScenarioStation s;
        s.chargerAutomate();
        s.demarrerBoucle();
        {
            // The Garde keeps the station's activity open until the end of this block. The 240 s
            // inside it bring no switch-off. Once it is released, the switch-off comes within 181
            // s.
            const Activites::Garde cycle(s.station.activites);
            s.horloge.avancer(240000);
            QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 0);
        }
        s.horloge.avancer(181000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 1);
    }

    void resetLecteurToutesLes12000Tics()
    {
        // With ResetLecteur=OUI, the reader's supply is cycled between 1199 s and 1207 s: first
        // off, then on, in that order, with the PatientezSvp message shown. The next 1200 s bring
        // exactly one more off/on pair.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("ResetLecteur=OUI\n")));
        s.chargerAutomate();
        s.demarrerBoucle();
        // 12 000 ticks of 100 ms: 20 minutes.
        s.horloge.avancer(1199000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv")), 0);
        s.horloge.avancer(8000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv")), 2);
        QCOMPARE(s.appelsAutomate().filter(QStringLiteral("raz_tpv")),
            (QStringList { QStringLiteral("raz_tpv(0) = 0"), QStringLiteral("raz_tpv(1) = 0") }));
        QVERIFY(s.ecran.aAffiche(s.station.catalogue.message(Catalogue::PatientezSvp), QString()));
        s.horloge.avancer(1200000);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(0)")), 2);
        QCOMPARE(compter(s.appelsAutomate(), QStringLiteral("raz_tpv(1)")), 2);
    }

    // Each row gives "autre", a second staff number to register; "reponse", the on-screen key
    // clicked at 3 s; and "vente", whether a sale follows. 4711 is a prefix of both 47110 and
    // 47112. Only 47110's owner is registered without a restricting access argument, and only the
    // 47110 rows expect a confirmation.
    void matriculeTape_data()
    {
        QTest::addColumn<QString>("autre");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<bool>("vente");
        QTest::newRow("seul de son debut: suite immediate") << ""
                                                            << "" << true;
        QTest::newRow("debut d'un matricule sans acces ici: suite immediate") << "47112"
                                                                              << "" << true;
        QTest::newRow("debut d'un autre: OK") << "47110"
                                              << "OK" << true;
        QTest::newRow("debut d'un autre: ANN") << "47110"
                                               << "ANN" << false;
        QTest::newRow("debut d'un autre: rien en 20 s") << "47110"
                                                        << "" << false;
    }

    // A typed staff number goes on as soon as it is known, unless another
    // staff number with access here begins with it: then the number is
    // shown with the prompt and OK is awaited (20 s).
    void matriculeTape()
    {
        QFETCH(QString, autre);
        QFETCH(QString, reponse);
        QFETCH(bool, vente);
        // TypeLecteurBadge=4 makes the loop read a staff number typed on the keyboard rather than
        // a badge.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=4\n")));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DURAND"), QStringLiteral("Paul"), QStringLiteral("55667788"), QStringLiteral("4711")));
        if (autre == QLatin1String("47110"))
            QVERIFY(s.ajouterUtilisateur(QStringLiteral("MOREL"), QStringLiteral("Anne"), QStringLiteral("55667799"), autre));
        if (autre == QLatin1String("47112"))
            QVERIFY(s.ajouterUtilisateur(QStringLiteral("ROY"), QStringLiteral("Luc"), QStringLiteral("55667700"), autre, QStringLiteral("9")));
        const bool confirmation = autre == QLatin1String("47110");
        s.demarrerBoucle();
        s.horloge.programmer(1000, [&] { s.taper(QStringLiteral("4711")); });
        if (!reponse.isEmpty())
            s.horloge.programmer(3000, [&] { s.clavier.boutonClique(reponse); });
        QStringList affiche;
        bool dialogue = false;
        int ventesA2s = -1;
        // At 1.5 s, just after the lookup at 1.1 s, the test records the display, the dialog flag
        // and the number of selections.
        s.horloge.programmer(1500, [&] {
            affiche = QStringList { s.afficheur.ligne1(), s.afficheur.ligne2() };
            dialogue = s.station.cycle.DialogueEnCours;
            ventesA2s = static_cast<int>(s.cycleVente.appels.size());
        });
        // The number is looked up at 1.1 s; a confirmation is awaited until 21.1 s.
        bool attendA20s = false;
        bool attendA22s = true;
        // 20.5 s falls before the 21.1 s confirmation deadline and 22 s falls after it. Only an
        // unanswered confirmation is still waiting at 20.5 s, and nothing may still be waiting at
        // 22 s.
        s.horloge.programmer(20500, [&] { attendA20s = s.station.cycle.DialogueEnCours; });
        s.horloge.programmer(22000, [&] { attendA22s = s.station.cycle.DialogueEnCours; });
        s.horloge.avancer(30000);
        if (confirmation) {
            QCOMPARE(affiche, (QStringList { QStringLiteral("4711"), QStringLiteral("Touche OK ou ANN") }));
            QVERIFY(dialogue);
            QCOMPARE(ventesA2s, 0);
        } else {
            QCOMPARE(ventesA2s, 1);
        }
        QCOMPARE(attendA20s, confirmation && reponse.isEmpty());
        QVERIFY(!attendA22s);
        QCOMPARE(s.cycleVente.appels.size(), vente ? 1 : 0);
        if (vente)
            QCOMPARE(s.station.cycle.DernierBadge, QStringLiteral("55667788"));
        // Every outcome, whether sale, ANN or timeout, must leave the typed buffer empty and the
        // dialog closed.
        QVERIFY(s.station.cycle.SaisieClavier.isEmpty());
        QVERIFY(!s.station.cycle.DialogueEnCours);
    }

    void matriculeAbandonneApresInactivite()
    {
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=4\n")));
        s.demarrerBoucle();
        // "12" typed at 1 s is still in the buffer at 3 s. By 7 s it has been cleared and the
        // waiting message is back, so the inactivity cutoff falls between those two checks.
        s.horloge.programmer(1000, [&] { s.taper(QStringLiteral("12")); });
        s.horloge.avancer(3000);
        QCOMPARE(s.station.cycle.SaisieClavier, QStringLiteral("12"));
        s.horloge.avancer(4000);
        QVERIFY(s.station.cycle.SaisieClavier.isEmpty());
        QCOMPARE(s.afficheur.ligne1(), s.station.catalogue.MessageAttente());
    }

    void codeMaintenanceTape()
    {
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=4\n")));
        // A typed code that matches a maintenance badge must open the menu once and empty the
        // typed buffer.
        QVERIFY(s.ajouterBadgeMaintenance(QStringLiteral("0609")));
        s.demarrerBoucle();
        s.horloge.programmer(1000, [&] { s.taper(QStringLiteral("0609")); });
        s.horloge.avancer(3000);
        QCOMPARE(s.menu.ouvertures, 1);
        QVERIFY(s.station.cycle.SaisieClavier.isEmpty());
    }

    void reseauVerifieToutesLesTroisMinutes()
    {
        ScenarioStation s;
        s.demarrerBoucle();
        const QString fichier = Base::fichierSqlite(s.station);
        // The database goes away a minute in, and comes back at five minutes.
        s.horloge.programmer(60000, [&] {
            s.base->connexion().close();
            QFile::rename(fichier, fichier + QStringLiteral(".ailleurs"));
            QDir().mkdir(fichier);
        });
        s.horloge.programmer(300000, [&] {
            QDir().rmdir(fichier);
            QFile::rename(fichier + QStringLiteral(".ailleurs"), fichier);
        });
        // The network check runs every three minutes. Nothing is reported before 179 s. The check
        // near 180 s reports the outage through the indicator, the log line and the screen
        // message. The check near 360 s finds the database again and reopens it.
        s.horloge.avancer(179000);
        QVERIFY(s.indicateur.etats.isEmpty());
        s.horloge.avancer(5000);
        QCOMPARE(s.indicateur.etats, QList<bool> { false });
        QVERIFY(s.lignesJournal().contains(QStringLiteral("VerifierConnexionReseau: Coupure reseau Ethernet")));
        QVERIFY(s.ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        s.horloge.avancer(180000);
        QCOMPARE(s.indicateur.etats.last(), true);
        QVERIFY(s.base->estOuverte());
    }

    void horsServiceNeServiraPersonne()
    {
        ScenarioStation s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        // With MachineEnPanne set, the loop never reads the reader: the queued frame stays unread
        // and no sale starts.
        s.station.MachineEnPanne = true;
        s.demarrerBoucle();
        s.lecteur.trames.enqueue(QStringLiteral("0000007B"));
        s.horloge.avancer(5000);
        QCOMPARE(s.lecteur.lectures, 0);
        QVERIFY(s.cycleVente.appels.isEmpty());
    }

    // The heartbeat the back office reads: written at the first tick, then
    // at most once a minute, with the station's state at that moment.
    void presenceUneFoisParMinute_data()
    {
        QTest::addColumn<bool>("enPanne");
        QTest::newRow("en service") << false;
        QTest::newRow("hors service") << true;
    }

    void presenceUneFoisParMinute()
    {
        QFETCH(bool, enPanne);
        // Cabinets 4 and 5: one row each.
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Machine"), QStringLiteral("Numero Machine=4\nNbMachine=2\n")));
        s.station.MachineEnPanne = enPanne;
        const QString signal = QStringLiteral("SELECT DernierSignal FROM PresenceStation WHERE NoMachine = 4");
        s.demarrerBoucle();
        s.horloge.avancer(1000);
        // The first tick writes the start instant. At 59 s the value is unchanged. By 61 s it has
        // been rewritten, so only the minute is compared.
        QCOMPARE(s.valeur(signal).toString(), QStringLiteral("2026-03-02 10:00:00"));
        QCOMPARE(s.valeur(QStringLiteral("SELECT EnService FROM PresenceStation WHERE NoMachine = 4")).toInt(), enPanne ? 0 : 1);
        s.horloge.avancer(58000);
        QCOMPARE(s.valeur(signal).toString(), QStringLiteral("2026-03-02 10:00:00"));
        s.horloge.avancer(2000);
        QCOMPARE(s.valeur(signal).toString().left(16), QStringLiteral("2026-03-02 10:01"));
        QCOMPARE(s.valeur(QStringLiteral("SELECT COUNT(*) FROM PresenceStation")).toInt(), 2);
        QCOMPARE(s.valeur(QStringLiteral("SELECT DernierSignal FROM PresenceStation WHERE NoMachine = 5")), s.valeur(signal));
    }

    // A heartbeat the database refuses costs one try a minute and one line
    // in the error log, and is written again once the database takes it.
    void presenceRefuseeJournaliseeUneFois()
    {
        ScenarioStation s;
        // A view of that name: the table is not found and cannot be made.
        QVERIFY(s.executer(QStringLiteral("CREATE VIEW PresenceStation AS SELECT 1 AS NoMachine")));
        s.demarrerBoucle();
        s.horloge.avancer(200000);
        QCOMPARE(s.contextesJournal().count(QStringLiteral("PresenceStation")), 1);
        QVERIFY(s.executer(QStringLiteral("DROP VIEW PresenceStation")));
        s.horloge.avancer(61000);
        QCOMPARE(s.valeur(QStringLiteral("SELECT EnService FROM PresenceStation WHERE NoMachine = 1")).toInt(), 1);
        QCOMPARE(s.contextesJournal().count(QStringLiteral("PresenceStation")), 1);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestBoucleService)
#include "tst_boucleservice.moc"
