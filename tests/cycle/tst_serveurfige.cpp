// A badge presented while the database server is frozen (its processes
// stopped, its kernel still acknowledging TCP) is answered with the
// out-of-order behaviour within the station's deadline, not after the
// freeze; once the station knows, a badge costs no wait at all; and the
// station serves again by itself once the server answers.
#include "support/ScenarioStation.h"
#include "support/ServeurPostgres.h"

#include "core/MesureBlocages.h"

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

        // Known silent: answered at once.
        s.ecran.vider();
        s.lecteur.trames.enqueue(TrameDupont);
        mesure.remettreAZero();
        s.horloge.avancer(20000);
        QVERIFY2(mesure.plusLongBlocageMs() < 1000, qPrintable(QString::number(mesure.plusLongBlocageMs())));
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
    }

    void cleanup() { m_serveur.degeler(); }
};

QTEST_GUILESS_MAIN(TestServeurFige)
#include "tst_serveurfige.moc"
