/*
 * Tests the HTTP and FTP client against local peers: Python servers run through PairErp, and a
 * bare QTcpServer that never speaks. poster and deposer fill a request with fixed credentials and
 * a delay, call ClientCurl and fold its result into an Issue. The cases cover refusal of foreign
 * schemes, a stop token honoured from another thread, a bound on response size, slow answers and
 * two uploads at once. ClientCurl::initialiser runs once before any case.
 */
#include "core/JetonArret.h"
#include "integration/ClientCurl.h"
#include "integration/PairsErp.h"
#include "support/DossierStation.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <future>
#include <thread>

namespace {

// Credentials each peer is started with and each request sends.
const QString Utilisateur = QStringLiteral("WTNHCLGX");
const QString MotDePasse = QStringLiteral("K37PWQ9D");

// Outcome of one transfer. statut and tailleCorps are filled only by poster and stay 0 for
// uploads.
struct Issue
{
    bool reussi = false;
    QString erreur;
    long statut = 0;
    qint64 tailleCorps = 0;
};

// Posts a fixed small XML body. A null arret means no stop token.
Issue poster(const QString& url, int delai, const JetonArret* arret = nullptr)
{
    ClientCurl::EnvoiHttp envoi;
    envoi.url = url;
    envoi.utilisateur = Utilisateur;
    envoi.motDePasse = MotDePasse;
    envoi.corps = "<doc/>";
    envoi.delaiSecondes = delai;
    envoi.arret = arret;
    ClientCurl::ReponseHttp reponse;
    Issue issue;
    issue.reussi = ClientCurl::posterHttp(envoi, reponse, issue.erreur);
    issue.statut = reponse.statut;
    issue.tailleCorps = reponse.corps.size();
    return issue;
}

// Uploads the local file under the remote name conso.csv; only reussi and erreur are filled.
Issue deposer(const QString& serveur, const QString& fichier, int delai, const JetonArret* arret = nullptr)
{
    ClientCurl::DepotFtp depot;
    depot.serveur = serveur;
    depot.utilisateur = Utilisateur;
    depot.motDePasse = MotDePasse;
    depot.fichierLocal = fichier;
    depot.nomDistant = QStringLiteral("conso.csv");
    depot.delaiSecondes = delai;
    depot.arret = arret;
    Issue issue;
    issue.reussi = ClientCurl::deposerFtp(depot, issue.erreur);
    return issue;
}

} // namespace

class TestClientCurl : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any case, including those that call the client from worker threads.
    void initTestCase() { ClientCurl::initialiser(); }

    // An FTP address naming another protocol would let the settings write
    // local files or reach other services: refused before anything moves.
    void protocoleEtrangerRefuse_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::newRow("file") << QStringLiteral("file://");
        QTest::newRow("dict") << QStringLiteral("dict://");
        QTest::newRow("gopher") << QStringLiteral("gopher://");
    }

    void protocoleEtrangerRefuse()
    {
        QFETCH(QString, schema);
        DossierStation source;
        DossierStation cible;
        QVERIFY(source.ecrire(QStringLiteral("conso.csv"), "ligne\r\n"));
        const QString serveur = schema == QLatin1String("file://") ? schema + cible.dossier() : schema + QStringLiteral("127.0.0.1:1");

        const Issue issue = deposer(serveur, source.chemin(QStringLiteral("conso.csv")), 5);

        QVERIFY(!issue.reussi);
        // The message must mention the protocol, not merely report a failure.
        QVERIFY2(issue.erreur.contains(QLatin1String("protocol"), Qt::CaseInsensitive), qPrintable(issue.erreur));
        QVERIFY(!cible.existe(QStringLiteral("conso.csv")));
        // A post names only http(s) too.
        QVERIFY(!poster(schema + cible.dossier() + QStringLiteral("x"), 5).reussi);
    }

    // A stop from another thread ends a transfer the peer holds, long before
    // its own time-out: the silent HTTP peer, and an FTP "server" whose
    // kernel accepts the connection but that never says hello.
    void arretTermineUnTransfertBloque_data()
    {
        QTest::addColumn<QString>("sorte");
        QTest::newRow("HTTP muet") << QStringLiteral("http");
        QTest::newRow("FTP muet") << QStringLiteral("ftp");
    }

    void arretTermineUnTransfertBloque()
    {
        QFETCH(QString, sorte);
        DossierStation dossier;
        QVERIFY(dossier.ecrire(QStringLiteral("conso.csv"), "ligne\r\n"));
        // Only one peer is set up per row. A null http pointer makes the worker choose the FTP
        // upload.
        std::unique_ptr<PairErp> http;
        QTcpServer ftp;
        if (sorte == QLatin1String("http")) {
            http = std::make_unique<PairErp>(QStringList { QStringLiteral("http"), dossier.dossier(), Utilisateur, MotDePasse, QStringLiteral("muet") });
            QVERIFY(http->port() > 0);
        } else {
            // Listening but never accepting: the kernel completes the connection from its backlog,
            // while no greeting is ever sent.
            QVERIFY(ftp.listen(QHostAddress::LocalHost));
        }
        JetonArret arret;
        QElapsedTimer chrono;
        chrono.start();
        // Captures by reference, so the folder, token and peers must outlive the future; they do,
        // because it is waited on below.
        std::future<Issue> transfert = std::async(std::launch::async, [&] {
            return http ? poster(QStringLiteral("http://127.0.0.1:%1/sap").arg(http->port()), 60, &arret)
                        : deposer(QStringLiteral("127.0.0.1:%1").arg(ftp.serverPort()), dossier.chemin(QStringLiteral("conso.csv")), 60, &arret);
        });
        // Still running after 700 ms, which shows the transfer is truly blocked before the stop is
        // requested.
        QVERIFY(transfert.wait_for(std::chrono::milliseconds(700)) == std::future_status::timeout);
        arret.demander();

        // Well under the 60 s time-out; the second is slack for a loaded machine.
        QVERIFY(transfert.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const qint64 duree = chrono.elapsed();
        const Issue issue = transfert.get();
        QVERIFY(!issue.reussi);
        // The stop is reported as such in the error text, not as a time-out.
        QVERIFY2(issue.erreur.contains(QStringLiteral("arrête")), qPrintable(issue.erreur));
        // Measured from before the start, so this also counts the first 700 ms wait.
        QVERIFY2(duree < 5000, qPrintable(QString::number(duree)));
    }

    void arretDejaDemandeNeTransfereRien()
    {
        DossierStation recu;
        PairErp http({ QStringLiteral("http"), recu.dossier(), Utilisateur, MotDePasse, QStringLiteral("200") });
        QVERIFY(http.port() > 0);
        JetonArret arret;
        // Requested before the call, so no request may reach the peer, which would store it as
        // requete-1.bin.
        arret.demander();

        const Issue issue = poster(QStringLiteral("http://127.0.0.1:%1/sap").arg(http.port()), 15, &arret);

        QVERIFY(!issue.reussi);
        QVERIFY(!recu.existe(QStringLiteral("requete-1.bin")));
    }

    // An answer that never ends fails once past its limit instead of
    // growing the process; a late but complete answer still counts.
    void reponseBornee()
    {
        DossierStation recu;
        PairErp sansFin({ QStringLiteral("http"), recu.dossier(), Utilisateur, MotDePasse, QStringLiteral("sans-fin") });
        QVERIFY(sansFin.port() > 0);

        const Issue issue = poster(QStringLiteral("http://127.0.0.1:%1/sap").arg(sansFin.port()), 60);

        QVERIFY(!issue.reussi);
        // The error names the limit, and the body kept never grows past it.
        QVERIFY2(issue.erreur.contains(QString::number(ClientCurl::TailleMaxReponse)), qPrintable(issue.erreur));
        QVERIFY(issue.tailleCorps <= ClientCurl::TailleMaxReponse);
    }

    void reponseLenteAcceptee()
    {
        DossierStation recu;
        // This peer delays its answer but completes it within the 15 s allowed.
        PairErp lent({ QStringLiteral("http"), recu.dossier(), Utilisateur, MotDePasse, QStringLiteral("lent-1.5") });
        QVERIFY(lent.port() > 0);

        const Issue issue = poster(QStringLiteral("http://127.0.0.1:%1/sap").arg(lent.port()), 15);

        QVERIFY2(issue.reussi, qPrintable(issue.erreur));
        QCOMPARE(issue.statut, 200L);
        // The peer stores each body it receives; the first must be exactly what poster sent.
        QCOMPARE(recu.lire(QStringLiteral("requete-1.bin")), QByteArray("<doc/>"));
    }

    // Two uploads at once from worker threads, the way the nightly jobs run.
    void depotsFtpDepuisDesThreads()
    {
        DossierStation serveur;
        DossierStation source;
        // 1000 lines of five bytes, 5000 bytes in all, used as the source for both uploads.
        QVERIFY(source.ecrire(QStringLiteral("a.csv"), QByteArray("1;2\r\n").repeated(1000)));
        PairErp ftp({ QStringLiteral("ftp"), serveur.dossier(), Utilisateur, MotDePasse });
        QVERIFY(ftp.port() > 0);
        auto deposerSous = [&](const QString& nom) {
            ClientCurl::DepotFtp depot;
            depot.serveur = QStringLiteral("127.0.0.1:%1").arg(ftp.port());
            depot.utilisateur = Utilisateur;
            depot.motDePasse = MotDePasse;
            depot.fichierLocal = source.chemin(QStringLiteral("a.csv"));
            depot.nomDistant = nom;
            QString erreur;
            // An empty string means success, so a failure shows its message in the comparison
            // below.
            return ClientCurl::deposerFtp(depot, erreur) ? QString() : erreur;
        };
        std::future<QString> un = std::async(std::launch::async, deposerSous, QStringLiteral("un.csv"));
        std::future<QString> deux = std::async(std::launch::async, deposerSous, QStringLiteral("deux.csv"));

        QCOMPARE(un.get(), QString());
        QCOMPARE(deux.get(), QString());
        // Each remote file must match the source byte for byte, so the two transfers did not mix.
        QCOMPARE(serveur.lire(QStringLiteral("un.csv")), source.lire(QStringLiteral("a.csv")));
        QCOMPARE(serveur.lire(QStringLiteral("deux.csv")), source.lire(QStringLiteral("a.csv")));
    }
};

QTEST_GUILESS_MAIN(TestClientCurl)
#include "tst_clientcurl.moc"
