// Every call to a database server has a deadline the station enforces
// itself: a server whose processes are stopped (SIGSTOP) still has its
// kernel acknowledge TCP, so nothing else ends the wait.
#include "support/ServeurPostgres.h"

#include "data/Base.h"
#include "data/ChienDeGarde.h"
#include "data/SurveillanceServeur.h"
#include "data/postgresql/DialectePostgres.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

constexpr int DelaiMs = 1500;

// The server is stopped for the life of the object, whatever the test's outcome.
struct Gel
{
    explicit Gel(const ServeurPostgres& serveur)
        : m_serveur(serveur)
    {
        gele = m_serveur.geler();
    }
    ~Gel() { m_serveur.degeler(); }
    bool gele = false;

private:
    const ServeurPostgres& m_serveur;
};

} // namespace

class TestDelaisBase : public QObject
{
    Q_OBJECT

private:
    ServeurPostgres m_serveur;
    int m_bases = 0;

    std::unique_ptr<Base> ouvrir(qint64 delaiRequeteMs = DelaiMs)
    {
        const QString nom = QStringLiteral("delais%1").arg(++m_bases);
        QString erreur;
        if (!m_serveur.creerBase(nom, erreur))
            qWarning() << erreur;
        auto base = Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_serveur.port(), nom,
                                             QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
            erreur, { 2, delaiRequeteMs });
        if (!erreur.isEmpty())
            qWarning() << erreur;
        return base;
    }

private slots:
    void initTestCase()
    {
        DEMARRER_SERVEUR_POSTGRES(m_serveur);
    }

    // The watchdog alone: a read that would wait for ever on a silent peer
    // ends once its deadline passes; one that ends in time is left alone.
    void chienDeGardeCoupeUneAttenteSansFin()
    {
        int paire[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, paire), 0);
        QElapsedTimer duree;
        duree.start();
        char octet = 0;
        ssize_t lu = -1;
        bool coupee = false;
        {
            const ChienDeGarde::Surveillance garde(paire[0], 300, this);
            lu = ::recv(paire[0], &octet, 1, 0);
            coupee = garde.coupee();
        }
        QVERIFY(coupee);
        QCOMPARE(lu, ssize_t(0));
        QVERIFY2(duree.elapsed() < 5000, qPrintable(QString::number(duree.elapsed())));
        ::close(paire[0]);
        ::close(paire[1]);

        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, paire), 0);
        {
            const ChienDeGarde::Surveillance garde(paire[0], 60000, this);
            QCOMPARE(::send(paire[1], "x", 1, 0), ssize_t(1));
            QCOMPARE(::recv(paire[0], &octet, 1, 0), ssize_t(1));
            QVERIFY(!garde.coupee());
        }
        // The socket is still whole for its owner.
        QCOMPARE(::send(paire[1], "y", 1, 0), ssize_t(1));
        QCOMPARE(::recv(paire[0], &octet, 1, 0), ssize_t(1));
        QCOMPARE(octet, 'y');
        ::close(paire[0]);
        ::close(paire[1]);
    }

    // Each kind of call on a frozen server: it fails as a lost link within
    // its deadline, and every call after it (on this connection or one it
    // lends) fails at once, until the server answers a log-in again.
    void appelSurServeurGele_data()
    {
        QTest::addColumn<QString>("appel");
        QTest::newRow("prepared, with values") << "valeurs";
        QTest::newRow("plain text") << "texte";
        QTest::newRow("begin and commit") << "transaction";
        QTest::newRow("lent connection") << "pretee";
    }
    void appelSurServeurGele()
    {
        QFETCH(QString, appel);
        auto base = ouvrir();
        QVERIFY(base->estOuverte());
        QVERIFY(base->executer(QStringLiteral("SELECT ?::integer"), { 1 }).isActive());
        // A connection waiting in the reserve, to be lent again.
        base->nouvelleConnexion().reset();

        QElapsedTimer duree;
        QSqlError erreur;
        {
            Gel gel(m_serveur);
            QVERIFY(gel.gele);
            duree.start();
            if (appel == QLatin1String("valeurs")) {
                erreur = base->executer(QStringLiteral("SELECT ?::integer"), { 2 }).lastError();
            } else if (appel == QLatin1String("texte")) {
                erreur = base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete")).lastError();
            } else if (appel == QLatin1String("transaction")) {
                QVERIFY(!base->commencerTransaction());
                erreur = base->connexion().lastError();
            } else {
                auto pretee = base->nouvelleConnexion();
                QVERIFY(!pretee->estOuverte());
                erreur = pretee->erreurOuverture();
            }
            const qint64 premier = duree.elapsed();
            QVERIFY2(premier < DelaiMs + 3000, qPrintable(QString::number(premier)));
            QVERIFY(base->lien()->estCoupe());
            QVERIFY2(base->estErreurReseau(erreur), qPrintable(erreur.text()));

            // Known cut: no more waiting, on any connection of this server.
            duree.restart();
            QVERIFY(!base->executer(QStringLiteral("SELECT ?::integer"), { 3 }).isActive());
            QVERIFY(!base->nouvelleConnexion()->estOuverte());
            QVERIFY(!base->commencerTransaction());
            QVERIFY2(duree.elapsed() < 500, qPrintable(QString::number(duree.elapsed())));
        }
        QVERIFY(base->reconnecter());
        QVERIFY(!base->lien()->estCoupe());
        QSqlQuery apres = base->executer(QStringLiteral("SELECT ?::integer"), { 4 });
        QVERIFY(apres.next());
        QCOMPARE(apres.value(0).toInt(), 4);
        QVERIFY(base->nouvelleConnexion()->estOuverte());
    }

    // The server bounds its own statements too, and a slow statement within
    // the deadline is not cut.
    void delaiCoteServeur()
    {
        auto base = ouvrir(4000);
        QSqlQuery reglage = base->executer(QStringLiteral("SHOW statement_timeout"));
        QVERIFY(reglage.next());
        QCOMPARE(reglage.value(0).toString(), QStringLiteral("4s"));
        QVERIFY(base->executer(QStringLiteral("SELECT pg_sleep(1)")).isActive());
        QVERIFY(!base->lien()->estCoupe());
    }

    // The watch notices a frozen server from its own thread, ends the call
    // the station has in flight at once (long before that call's own
    // deadline), and says so again once the server answers.
    // The watch's probe: log-in and SELECT 1 under one deadline, whatever
    // the server does, and given up at once on a stop.
    void sondeBornee_data()
    {
        QTest::addColumn<bool>("geler");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<bool>("arreter");
        QTest::addColumn<bool>("attendu");
        const QString bon = QLatin1String(ServeurPostgres::MotDePasse);
        QTest::newRow("serveur qui répond") << false << bon << false << true;
        QTest::newRow("mot de passe refusé") << false << QStringLiteral("faux") << false << false;
        QTest::newRow("serveur gelé") << true << bon << false << false;
        QTest::newRow("arrêt pendant le gel") << true << bon << true << false;
    }

    void sondeBornee()
    {
        QFETCH(bool, geler);
        QFETCH(QString, motDePasse);
        QFETCH(bool, arreter);
        QFETCH(bool, attendu);
        const Dialecte::Serveur serveur { QStringLiteral("127.0.0.1"), m_serveur.port(), QStringLiteral("postgres"),
            QLatin1String(ServeurPostgres::Utilisateur), motDePasse, QStringLiteral("connect_timeout=30") };
        std::unique_ptr<Gel> gel;
        if (geler)
            gel = std::make_unique<Gel>(m_serveur);
        std::atomic_bool arret { false };
        if (arreter)
            QTimer::singleShot(300, this, [&] { arret = true; });
        std::optional<bool> repond;
        QElapsedTimer duree;
        duree.start();
        // On a thread of its own, as the watch runs it; this one serves the stop.
        std::unique_ptr<QThread> fil(QThread::create([&] { repond = DialectePostgres().sonderServeur(serveur, DelaiMs, arret); }));
        fil->start();
        QTRY_VERIFY_WITH_TIMEOUT(fil->isFinished(), 10000);
        QVERIFY(repond.has_value());
        QCOMPARE(*repond, attendu);
        // Before the deadline on a stop; past it by little, far from the client library's own 30 s, otherwise.
        QVERIFY2(duree.elapsed() < (arreter ? DelaiMs - 300 : DelaiMs + 3000), qPrintable(QString::number(duree.elapsed())));
    }

    void surveillanceCoupeLAppelEnCours()
    {
        auto base = ouvrir(120000);
        QVERIFY(base->estOuverte());
        SurveillanceServeur surveillance(*base, 300, 1000);
        // Reported from the watch's thread, queued to this one.
        QList<bool> etats;
        connect(&surveillance, &SurveillanceServeur::etat, this, [&](bool repond) { etats.append(repond); });
        QTRY_VERIFY(!etats.isEmpty());
        QCOMPARE(etats.last(), true);

        QElapsedTimer duree;
        {
            Gel gel(m_serveur);
            QVERIFY(gel.gele);
            duree.start();
            QSqlQuery requete = base->executer(QStringLiteral("SELECT COUNT(*) FROM InfoSociete"));
            QVERIFY(!requete.isActive());
            QVERIFY2(duree.elapsed() < 10000, qPrintable(QString::number(duree.elapsed())));
            QVERIFY(base->lien()->estCoupe());
            QTRY_COMPARE(etats.last(), false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(etats.last(), true, 10000);
    }
};

QTEST_GUILESS_MAIN(TestDelaisBase)
#include "tst_delaisbase.moc"
