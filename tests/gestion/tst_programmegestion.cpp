/*
 * Runs the management program as a child process against a temporary station folder, with no code
 * under test linked in. The first test creates administrators through standard input, starts the
 * server on a free port, and checks the certificate fingerprint it prints against the certificate
 * file. It then logs in over HTTPS with ClientGestion and stops the server with SIGTERM. A second
 * start must reuse that certificate. The second test checks how a missing demo folder is reported.
 */
#include "ClientGestion.h"

#include "support/DossierStation.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

// The program itself on a station folder: the first administrator made from
// standard input, the certificate made at first start and its fingerprint
// printed, log-in over HTTPS, SIGTERM as an orderly stop.
class TstProgrammeGestion : public QObject
{
    Q_OBJECT

private:
    // If VOVIZUDE_BIN is unset, this yields "/vovizude-gestion" at the filesystem root.
    static QString programme() { return qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude-gestion"); }

    static int creerAdministrateur(const DossierStation& dossier, const QString& nom, const QByteArray& motDePasse, QByteArray& sortie)
    {
        QProcess p;
        p.start(programme(), { QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--creer-administrateur"), nom });
        // The password goes on standard input followed by a newline, and closing the channel marks
        // the end of input.
        p.write(motDePasse + '\n');
        p.closeWriteChannel();
        // Returns -1 on timeout; otherwise the exit code, with standard output placed before
        // standard error in `sortie`.
        if (!p.waitForFinished(30000))
            return -1;
        sortie = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitCode();
    }

private slots:
    void administrateurPuisConnexionPuisArret()
    {
        DossierStation dossier(QStringLiteral("[Base de donnée]\r\nMoteur=SQLITE\r\nNom=EPI\r\n"));
        QByteArray sortie;
        // "court" has 5 characters, which the program refuses with a message asking for at least
        // 10.
        QCOMPARE(creerAdministrateur(dossier, QStringLiteral("chef"), "court", sortie), 1);
        QVERIFY2(sortie.contains("au moins 10"), sortie.constData());
        QCOMPARE(creerAdministrateur(dossier, QStringLiteral("chef"), "un mot de passe assez long", sortie), 0);
        // "Chef" differs from "chef" only in case, yet the test expects it to clash as an existing
        // account.
        QCOMPARE(creerAdministrateur(dossier, QStringLiteral("Chef"), "un autre mot de passe long", sortie), 1);
        QVERIFY2(sortie.contains("existe déjà"), sortie.constData());

        QProcess serveur;
        serveur.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the server pick a free port, which is then read back from its "Serving"
        // line.
        serveur.start(programme(), { QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--port"), QStringLiteral("0") });
        QByteArray texte;
        const QRegularExpression adresse(QStringLiteral("Serving https://[^:]+:(\\d+)/"));
        // Output arrives in pieces, so each retry appends what is readable before matching again.
        QTRY_VERIFY_WITH_TIMEOUT((texte += serveur.readAll(), adresse.match(QString::fromUtf8(texte)).hasMatch()), 30000);
        const quint16 port = static_cast<quint16>(adresse.match(QString::fromUtf8(texte)).captured(1).toUInt());

        const QList<QSslCertificate> certificats = QSslCertificate::fromPath(dossier.chemin(QStringLiteral("gestion-certificat.pem")));
        QCOMPARE(certificats.size(), 1);
        // The printed form is the SHA-256 digest as upper-case hex bytes separated by colons, such
        // as "AB:01:…".
        const QByteArray empreinte = certificats.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper();
        QVERIFY2(texte.contains("Certificate SHA-256 fingerprint: " + empreinte), texte.constData());

        ClientGestion client(port, certificats.first());
        QCOMPARE(client.connecter(QStringLiteral("chef"), QStringLiteral("un mot de passe assez long")), 303);
        // The account page answers 200 only because the client sends back the session cookie it
        // kept at log-in.
        QCOMPARE(client.get(QStringLiteral("/comptes")).statut, 200);

        ::kill(static_cast<pid_t>(serveur.processId()), SIGTERM);
        QVERIFY(serveur.waitForFinished(10000));
        QCOMPARE(serveur.exitStatus(), QProcess::NormalExit);
        QCOMPARE(serveur.exitCode(), 0);

        // A second start keeps the certificate.
        serveur.start(programme(), { QStringLiteral("--dossier"), dossier.dossier(), QStringLiteral("--port"), QStringLiteral("0") });
        // The first run's "Serving" line is cleared so the wait below only matches the second
        // start.
        texte.clear();
        QTRY_VERIFY_WITH_TIMEOUT((texte += serveur.readAll(), texte.contains("Serving")), 30000);
        QVERIFY(!texte.contains("Self-signed certificate made"));
        QVERIFY(texte.contains(empreinte));
        serveur.terminate();
        QVERIFY(serveur.waitForFinished(10000));
        QCOMPARE(serveur.exitCode(), 0);
    }

    void dossierDemoAbsent()
    {
        QTemporaryDir vide;
        QProcess p;
        p.start(programme(), { QStringLiteral("--demo"), vide.filePath(QStringLiteral("demo")) });
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("vovizude --demo"));
    }
};

QTEST_MAIN(TstProgrammeGestion)
#include "tst_programmegestion.moc"
