// A badge presented while the database server is frozen (its processes
// stopped, its kernel still acknowledging TCP) is answered with the
// out-of-order behaviour within the station's deadline, not after the
// freeze; once the station knows, a badge (or its sign of life) costs no
// wait at all; and the station serves again by itself once the server
// answers, and says so in its sign of life.
#include "support/ScenarioStation.h"
#include "support/ServeurPostgres.h"

#include "core/MesureBlocages.h"
#include "data/PresenceStation.h"

#include <QTest>

namespace {

constexpr int DelaiRequeteS = 3;
constexpr int DelaiConnexionS = 2;
const QString TrameDupont = QStringLiteral("0000007B");

} // namespace

class TestServeurFige : public QObject
{
    Q_OBJECT

private:
    ServeurPostgres m_serveur;

    QString automatIni()
    {
        QString erreur;
        if (!m_serveur.creerBase(QStringLiteral("fige"), erreur))
            qWarning() << erreur;
        return ScenarioStation::iniAvec(QStringLiteral("Base de donnée"),
            QStringLiteral("Moteur=POSTGRESQL\nServeur=127.0.0.1\nPort=%1\nUtilisateur=%2\nP=%3\n"
                           "DelaiRequete=%4\nDelaiConnexion=%5\nSurveillanceServeur=1\n")
                .arg(m_serveur.port())
                .arg(QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse))
                .arg(DelaiRequeteS)
                .arg(DelaiConnexionS))
            .replace(QStringLiteral("Nom=EPI\nMoteur=SQLITE\n"), QStringLiteral("Nom=fige\n"));
    }

    static int coupures(const ScenarioStation& s)
    {
        return int(s.lignesJournal().count(QStringLiteral("VerifierConnexionReseau: Coupure reseau Ethernet")));
    }
    // Error-log lines of refused signs of life: one per outage at most.
    static int presences(const ScenarioStation& s)
    {
        return int(s.contextesJournal().count(QStringLiteral("PresenceStation")));
    }

private slots:
    void initTestCase()
    {
        DEMARRER_SERVEUR_POSTGRES(m_serveur);
    }

    void badgeSurServeurFige()
    {
        ScenarioStation s(automatIni());
        QCOMPARE(s.base->dialecte().nom(), QStringLiteral("POSTGRESQL"));
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("Jean"), QStringLiteral("123"), QStringLiteral("4711")));
        s.demarrerBoucle();
        // The first check (as at start-up) starts the watch of the server.
        s.reseau.VerifierConnexionReseau();
        QCOMPARE(s.indicateur.etats, QList<bool> { true });
        MesureBlocages mesure;

        QVERIFY(m_serveur.geler());
        // Before the station knows: the lookup waits at most a log-in and a
        // call (its own connection may have to log in first).
        s.lecteur.trames.enqueue(TrameDupont);
        mesure.remettreAZero();
        s.horloge.avancer(20000);
        const qint64 premier = mesure.plusLongBlocageMs();
        QVERIFY2(premier <= (DelaiConnexionS + DelaiRequeteS) * 1000 + 2000, qPrintable(QString::number(premier)));
        QVERIFY(s.cycleVente.appels.isEmpty());
        QVERIFY(s.ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
        QVERIFY(s.ecran.aAffiche(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !")));
        QTRY_COMPARE_WITH_TIMEOUT(s.indicateur.etats.last(), false, 15000);

        // Known silent: answered at once, and the sign of life that falls due
        // meanwhile (once a minute) holds nothing up either.
        s.ecran.vider();
        s.lecteur.trames.enqueue(TrameDupont);
        mesure.remettreAZero();
        s.horloge.avancer(PresenceStation::IntervalleS * 1000 + 10000);
        QVERIFY2(mesure.plusLongBlocageMs() < 1000, qPrintable(QString::number(mesure.plusLongBlocageMs())));
        QVERIFY(presences(s) <= 1);
        QVERIFY(s.ecran.aAffiche(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !")));
        QVERIFY(s.cycleVente.appels.isEmpty());

        QVERIFY(m_serveur.degeler());
        QTRY_COMPARE_WITH_TIMEOUT(s.indicateur.etats.last(), true, 15000);
        s.lecteur.trames.enqueue(TrameDupont);
        s.horloge.avancer(20000);
        QCOMPARE(s.cycleVente.appels, QStringList { QStringLiteral("selection") });
        QCOMPARE(s.cycleVente.utilisateurs, QStringList { QStringLiteral("DUPONT") });
        // One outage, one line.
        QCOMPARE(coupures(s), 1);
        // Back in service, the station's sign of life says so within a minute.
        const QString degel = s.horloge.maintenant().toString(QLatin1String(PresenceStation::FormatDate));
        s.horloge.avancer(PresenceStation::IntervalleS * 1000 + 1000);
        QSqlQuery presence = s.base->executer(QStringLiteral("SELECT EnService, DernierSignal FROM PresenceStation WHERE NoMachine = 1"));
        QVERIFY(presence.next());
        QCOMPARE(presence.value(0).toInt(), 1);
        QVERIFY2(presence.value(1).toString() >= degel, qPrintable(presence.value(1).toString()));
        QVERIFY(presences(s) <= 1);
    }

    void cleanup() { m_serveur.degeler(); }
};

QTEST_GUILESS_MAIN(TestServeurFige)
#include "tst_serveurfige.moc"
