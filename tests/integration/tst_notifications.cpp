/*
 * Integration tests run Notifications against a local SMTP relay (ServeurSmtp) or a bare
 * QTcpServer, over a station folder from DossierStation, on the real clock. Each test builds a
 * Banc from an automat.ini text made by ini(), asks for a send, and waits for the envoiTermine
 * signal that Banc counts. It then checks what the relay received, the exact bytes of Emaillog.txt
 * and the rows of the station's error log. The data-driven cases cover recipients, a login that
 * carries over, a second send queued behind the first, refused settings, and slow, silent or
 * flooding relays. They also cover dial-up through shell commands, and the stock-alert table and
 * subject that AlerteStock builds from a SQLite base.
 */
#include "support/DossierStation.h"
#include "support/ServeurSmtp.h"

#include "core/Afficheur.h"
#include "core/HorlogeSysteme.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "data/Base.h"
#include "integration/AlerteStock.h"
#include "integration/Notifications.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

namespace {

// Bound used by attendreFin for one completion. The timeout cases configure DelaiReponse=2, so a
// single failed step ends well inside it.
constexpr int DelaiFinMs = 30000;

// Points the [Email] section at the loopback relay on the given port with a fixed sender. suite is
// appended verbatim, so each extra setting must be a key=value line that ends in \n. For example,
// ini(2525, "Mailto=a@b\n") gives four base lines with "Port=2525" and then the Mailto line.
QString ini(quint16 port, const QString& suite = {})
{
    return QStringLiteral("[Email]\nSMTP=127.0.0.1\nPort=%1\nMailFrom=armoire@site.fr\n").arg(port) + suite;
}

// A station folder and its mailer, on the real clock: the server is real.
struct Banc
{
    // The declaration order is what makes this work: dossier, horloge and afficheur are built
    // before station, which is handed references to them. Notifications is created only after
    // creerJournal has run. The lambda captures this, so a Banc must stay where it was built for
    // as long as notifications lives.
    explicit Banc(const QString& automatIni)
        : dossier(automatIni)
        , station(dossier.dossier(), horloge, afficheur)
    {
        dossier.creerJournal();
        notifications = std::make_unique<Notifications>(station);
        // Each emission bumps fins, so attendreFin(n) can wait for the n-th completion. acceptes
        // and destinataires keep only the values from the latest emission.
        QObject::connect(notifications.get(), &Notifications::envoiTermine, [this](int ok, int essais) {
            ++fins;
            acceptes = ok;
            destinataires = essais;
        });
    }

    // Runs the real clock until n completions have been counted or DelaiFinMs has passed. It
    // returns false on timeout, which the callers turn into a failure with QVERIFY.
    bool attendreFin(int n = 1)
    {
        return horloge.attendreQue([this, n] { return fins >= n; }, DelaiFinMs);
    }
    // Returns raw bytes, not decoded text, so the tests can compare the exact windows-1252
    // encoding and the CR LF line ends.
    QByteArray emaillog() const { return dossier.lire(QStringLiteral("Emaillog.txt")); }
    // Joins fields 1 and 2 of each error row as "field1: field2", for example "EnvoyerEmail: Pas
    // de connexion modem". value() yields an empty string for a missing field, so a short row does
    // not throw.
    QStringList erreurs() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes.append(ligne.value(1) + QLatin1String(": ") + ligne.value(2));
        return lignes;
    }

    DossierStation dossier;
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station;
    std::unique_ptr<Notifications> notifications;
    // fins, acceptes and destinataires start at 0, -1 and -1. The -1 lets a test tell a real count
    // of zero from a signal that never came.
    int fins = 0;
    int acceptes = -1;
    int destinataires = -1;
};

// The lines one accepted message leaves in Emaillog.txt (no login).
QString journalAccepte()
{
    // Every reply line is followed by an empty line, so each status ends in CR LF CR LF. Callers
    // add one block per accepted recipient and then a final CR LF for the end of the call.
    return QStringLiteral("Connection 220 relais.test Relais de test\r\n\r\n"
                          "Connecté... 250 relais.test\r\n\r\n"
                          "Mail From accepté... 250 OK\r\n\r\n"
                          "RCPT est accepté 250 OK\r\n\r\n"
                          "Envoie Email en cours... 354 End data with <CR><LF>.<CR><LF>\r\n\r\n"
                          "Email accepté 250 Message accepted for delivery\r\n\r\n");
}

// Returns an empty array when the file was never created, for instance a modem trace when no
// command ever ran.
QByteArray lireSiPresent(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.exists() && fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// Takes the decoded Subject field from the headers parsed by ServeurSmtp::entetes. The result is
// empty when the message has no subject.
QString sujet(const QByteArray& message)
{
    return ServeurSmtp::entetes(message).value("subject");
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    // The expected recipients are listed in the order the relay must see them, Mailto before
    // Mailto2. An empty key is written as "Mailto=\n" and is skipped, not sent.
    void destinataires_data()
    {
        QTest::addColumn<QString>("mailto");
        QTest::addColumn<QString>("mailto2");
        QTest::addColumn<QStringList>("recus");
        QTest::newRow("deux destinataires") << QStringLiteral("magasin@site.fr") << QStringLiteral("hse@site.fr")
                                            << QStringList { QStringLiteral("magasin@site.fr"), QStringLiteral("hse@site.fr") };
        QTest::newRow("seulement Mailto2") << QString() << QStringLiteral("hse@site.fr")
                                           << QStringList { QStringLiteral("hse@site.fr") };
        QTest::newRow("aucun: rien ne part, journal vide") << QString() << QString() << QStringList();
    }

    // One message per recipient, and Emaillog.txt holds the whole dialogue
    // of the call in windows-1252 with CR LF.
    void destinataires()
    {
        QFETCH(QString, mailto);
        QFETCH(QString, mailto2);
        QFETCH(QStringList, recus);
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=%1\nMailto2=%2\n").arg(mailto, mailto2)));

        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("Test Email13/12/2026 08:34:24"));
        QVERIFY(banc.attendreFin());

        // The relay numbers its messages from 1, hence i + 1. With two recipients, the expected
        // log is two journalAccepte blocks plus the final "\r\n". With none, it is "\r\n" alone.
        QCOMPARE(serveur.nombreMessages(), recus.size());
        QString journal;
        for (int i = 0; i < recus.size(); ++i) {
            QCOMPARE(serveur.enveloppe(i + 1), (QStringList { QStringLiteral("armoire@site.fr"), recus.at(i) }));
            QCOMPARE(sujet(serveur.message(i + 1)), QStringLiteral("DA EPI"));
            journal += journalAccepte();
        }
        QCOMPARE(banc.emaillog(), Windows1252::encoder(journal + QStringLiteral("\r\n")));
        QCOMPARE(banc.acceptes, recus.size());
        QVERIFY(banc.erreurs().isEmpty());
    }

    // Once a login was configured, every later mail of the run logs in, also
    // with an empty user; the password shows nowhere.
    void connexionAuthentifieeJusquALaFin()
    {
        // This relay demands a plain login with this user and password. The password holds a
        // non-ASCII letter so that its windows-1252 form can be searched for later. The remaining
        // option fields are left empty or zero.
        ServeurSmtp serveur({ ServeurSmtp::Mode::Clair, QStringLiteral("distrib"), QStringLiteral("pé!secret"), {}, 0, {} });
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\nUser=distrib\nPass=pé!secret\n")));
        // The flag is false before any send and true after the first one, so reading User from the
        // settings during a send is what sets it.
        QVERIFY(!banc.notifications->AuthentificationSmtp());
        banc.notifications->EnvoyerEmail(QStringLiteral("Un"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());
        QCOMPARE(banc.acceptes, 1);
        QVERIFY(banc.notifications->AuthentificationSmtp());

        // The settings are rewritten without User or Pass. The second session still opens with
        // AUTH LOGIN, followed here by an empty user line, which shows the login state persists
        // across sends within the run.
        QVERIFY(banc.dossier.ecrireTexte(QStringLiteral("automat.ini"), ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\n"))));
        banc.notifications->EnvoyerEmail(QStringLiteral("Deux"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin(2));
        QVERIFY2(serveur.client(2).startsWith("HELO 127.0.0.1\r\nAUTH LOGIN \r\n\r\n"), serveur.client(2).constData());

        // AUTH LOGIN carries credentials in base64, so the password is looked for both in its raw
        // windows-1252 bytes and in base64. It is checked in Emaillog.txt and in MAINTEN.MDB.
        const QByteArray secret = Windows1252::encoder(QStringLiteral("pé!secret"));
        for (const QByteArray& trace : { banc.emaillog(), banc.dossier.lire(QStringLiteral("MAINTEN.MDB")) }) {
            QVERIFY(!trace.contains(secret));
            QVERIFY(!trace.contains(secret.toBase64()));
        }
    }

    // A test mail asked for while the stock alert is in flight waits for it:
    // both messages arrive whole, in order, and EnvoyerEmail never blocks.
    void deuxiemeEnvoiAttendLePremier()
    {
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\n")));
        bool demande = false;
        // Fires in the middle of the first dialogue, at its first "RCPT est accepté" status.
        // demande makes the test mail get requested only once, even though the second message
        // reports the same status.
        QObject::connect(&banc.notifications->Email1(), &Email::Reponse, [&](const QString& statut, const QString&) {
            if (statut == QStringLiteral("RCPT est accepté") && !demande) {
                demande = true;
                banc.notifications->envoyerTest();
            }
        });

        banc.notifications->EnvoyerEmail(QStringLiteral("Rupture de stock"), QStringLiteral("table"));
        // These checks run right after EnvoyerEmail returns. The object is already busy and the
        // journal is still empty, which shows the dialogue had not run yet.
        QVERIFY(banc.notifications->occupe());
        QVERIFY(banc.notifications->JournalEmail().isEmpty());
        QVERIFY(banc.attendreFin(2));

        QVERIFY(demande);
        QCOMPARE(serveur.nombreMessages(), 2);
        QCOMPARE(sujet(serveur.message(1)), QStringLiteral("Rupture de stock"));
        QVERIFY(serveur.message(1).endsWith("\r\n\r\ntable\r\n"));
        QCOMPARE(sujet(serveur.message(2)), QStringLiteral("DA EPI"));
        QVERIFY(serveur.message(2).contains("\r\n\r\nTest Email"));
        // Emaillog.txt holds a single accepted block here, even though two messages reached the
        // relay.
        QCOMPARE(banc.emaillog(), Windows1252::encoder(journalAccepte() + QStringLiteral("\r\n")));
        QVERIFY(!banc.notifications->occupe());
    }

    // The body is "Test Email" followed by the date and time with leading zeros, so day 7 shows as
    // "07" and hour 8 as "08".
    void corpsDuTest()
    {
        QCOMPARE(Notifications::corpsTest(QDateTime(QDate(2026, 12, 7), QTime(8, 34, 24))),
            QStringLiteral("Test Email07/12/2026 08:34:24"));
    }

    void reglagesRefuses_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("adresse sans @") << QStringLiteral("Mailto=magasin\nMailto2=hse@site.fr\n")
                                        << QStringLiteral("EnvoyerEmail: N°: 5 Adresse sans @: \"magasin\"");
        QTest::newRow("securite inconnue") << QStringLiteral("Mailto=magasin@site.fr\nSecurite=SSL3\n")
                                           << QStringLiteral("EnvoyerEmail: Securite inconnue: SSL3 (NON, STARTTLS ou TLS)");
        QTest::newRow("certificat illisible")
            << QStringLiteral("Mailto=magasin@site.fr\nSecurite=STARTTLS\nCertificatServeur=relais.pem\n")
            << QStringLiteral("EnvoyerEmail: Certificat illisible: %1relais.pem");
    }

    // Nothing leaves; one error-log line says why; the log of the call is written.
    void reglagesRefuses()
    {
        QFETCH(QString, reglages);
        QFETCH(QString, erreur);
        // A bare listener that answers nothing. Any connection attempt would show up as pending,
        // so hasPendingConnections being false proves the settings were refused before any
        // connection was made.
        QTcpServer ecoute;
        QVERIFY(ecoute.listen(QHostAddress::LocalHost));
        Banc banc(ini(ecoute.serverPort(), reglages));
        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());
        QVERIFY(!ecoute.hasPendingConnections());
        QCOMPARE(banc.erreurs(), QStringList { erreur.contains(QLatin1String("%1")) ? erreur.arg(banc.dossier.dossier()) : erreur });
        // Even with nothing sent, the log of the call is written, and it holds only the closing CR
        // LF.
        QCOMPARE(banc.emaillog(), QByteArray("\r\n"));
    }

    void pieceJointeIllisible()
    {
        QTcpServer ecoute;
        QVERIFY(ecoute.listen(QHostAddress::LocalHost));
        Banc banc(ini(ecoute.serverPort(), QStringLiteral("Mailto=magasin@site.fr\n")));
        // The attachment is added to Email1 before the send. Its unreadable path is reported as
        // error N°: 53, and no connection follows.
        banc.notifications->Email1().PieceJointeAjout(QStringLiteral("/nulle/part/stock.csv"));
        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());
        QVERIFY(!ecoute.hasPendingConnections());
        QCOMPARE(banc.erreurs(),
            QStringList { QStringLiteral("EnvoyerEmail: N°: 53 Piece jointe illisible: \"/nulle/part/stock.csv\"") });
    }

    // Each reply has its own wait: a relay that takes 2 s over every reply
    // still delivers, as long as no single reply takes longer than the bound.
    void relaisLent()
    {
        // The relay waits 2 s before every reply, and the settings allow 5 s per reply. The six
        // replies in journalAccepte add up to at least 12 s, more than the bound, yet no single
        // reply exceeds it. The 60 s wait below leaves room for that total.
        ServeurSmtp::Options options;
        options.delaiReponse = 2;
        ServeurSmtp serveur(options);
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\nDelaiReponse=5\n")));

        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.horloge.attendreQue([&] { return banc.fins >= 1; }, 60000));

        QCOMPARE(banc.acceptes, 1);
        QCOMPARE(serveur.nombreMessages(), 1);
        QVERIFY(banc.erreurs().isEmpty());
    }

    // A relay silent at one step fails that message after the bound, and
    // says where in Emaillog.txt and the error log; a dropped connection too.
    void relaisQuiSeTaitOuCoupe_data()
    {
        QTest::addColumn<QString>("defaut");
        QTest::addColumn<QString>("journal");
        // An empty defaut means a silent bare listener. The other two rows name relay failure
        // modes that take effect after DATA. journal is the text expected in both Emaillog.txt and
        // the error row.
        QTest::newRow("muet dès l'accueil") << QString()
                                            << QStringLiteral("Pas de réponse du serveur en 2 s, en attente de l'accueil du serveur");
        QTest::newRow("muet après le message") << QStringLiteral("muet-data")
                                               << QStringLiteral("Pas de réponse du serveur en 2 s, en attente de la réponse au message");
        QTest::newRow("connexion coupée après le message") << QStringLiteral("coupure-data")
                                                           << QStringLiteral("(en attente de la réponse au message)");
    }

    void relaisQuiSeTaitOuCoupe()
    {
        QFETCH(QString, defaut);
        QFETCH(QString, journal);
        QTcpServer muet;
        std::unique_ptr<ServeurSmtp> serveur;
        quint16 port = 0;
        if (defaut.isEmpty()) {
            // The kernel accepts the connection; nobody ever speaks.
            QVERIFY(muet.listen(QHostAddress::LocalHost));
            port = muet.serverPort();
        } else {
            ServeurSmtp::Options options;
            options.defaut = defaut;
            serveur = std::make_unique<ServeurSmtp>(options);
            QVERIFY2(serveur->demarre(), qPrintable(serveur->raison()));
            port = serveur->port();
        }
        Banc banc(ini(port, QStringLiteral("Mailto=magasin@site.fr\nDelaiReponse=2\n")));
        QElapsedTimer chrono;
        chrono.start();

        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());

        // With DelaiReponse=2, one timed-out step must end far below 15 s. Waiting longer than
        // that would mean the bound was not applied to the stalled step.
        QVERIFY2(chrono.elapsed() < 15000, qPrintable(QString::number(chrono.elapsed())));
        QCOMPARE(banc.acceptes, 0);
        const QString emaillog = Windows1252::decoder(banc.emaillog());
        QVERIFY2(emaillog.contains(journal), qPrintable(emaillog));
        const QStringList erreurs = banc.erreurs();
        QCOMPARE(erreurs.size(), 1);
        // The single error row must name the recipient and repeat the step text already found in
        // Emaillog.txt.
        QVERIFY2(erreurs.first().startsWith(QStringLiteral("EnvoyerEmail: Message à magasin@site.fr")) && erreurs.first().contains(journal),
            qPrintable(erreurs.first()));
    }

    // A relay that floods instead of answering fails the message at once,
    // and neither the process nor Emaillog.txt grows with the flood.
    void relaisQuiInonde_data()
    {
        QTest::addColumn<QString>("defaut");
        QTest::addColumn<QString>("securite");
        QTest::newRow("octets sans fin de ligne") << QStringLiteral("octets-sans-fin") << QStringLiteral("NON");
        QTest::newRow("lignes 220- sans fin") << QStringLiteral("lignes-sans-fin") << QStringLiteral("NON");
        // The same endless run of 220- lines, this time while the client expects STARTTLS.
        QTest::newRow("lignes 220- sans fin, STARTTLS attendu") << QStringLiteral("lignes-sans-fin") << QStringLiteral("STARTTLS");
    }

    void relaisQuiInonde()
    {
        QFETCH(QString, defaut);
        QFETCH(QString, securite);
        ServeurSmtp::Options options;
        options.defaut = defaut;
        ServeurSmtp serveur(options);
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\nDelaiReponse=10\nSecurite=%1\n").arg(securite)));

        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());

        QCOMPARE(banc.acceptes, 0);
        // Email::TailleMaxReponse caps a single reply. Keeping the log under four times that cap,
        // and the error row under 400 characters, shows the flood is never copied in full.
        QVERIFY2(banc.emaillog().size() < 4 * Email::TailleMaxReponse, qPrintable(QString::number(banc.emaillog().size())));
        QCOMPARE(banc.erreurs().size(), 1);
        QVERIFY2(banc.erreurs().first().startsWith(QStringLiteral("EnvoyerEmail: Message à magasin@site.fr non accepté: "))
                && banc.erreurs().first().size() < 400,
            qPrintable(banc.erreurs().first()));
    }

    void modem_data()
    {
        QTest::addColumn<QString>("entrees");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<QString>("lien");
        QTest::addColumn<bool>("envoye");
        QTest::addColumn<QString>("commandes");
        QTest::addColumn<QStringList>("erreurs");

        // The dial command appends "compose {entree}" to TRACE and creates the LIEN file. The link
        // check then tests whether LIEN exists. {entree} is filled in by the code under test, and
        // remplacer swaps TRACE and LIEN for paths in the temporary folder.
        const QString composer = QStringLiteral("sh -c \"echo compose {entree} >> TRACE; touch LIEN\"");
        QTest::newRow("compose, envoie, raccroche")
            << QStringLiteral("provider,free-adsl") << composer << QStringLiteral("test -e LIEN") << true
            << QStringLiteral("compose free-adsl\nraccroche free-adsl\n") << QStringList();
        QTest::newRow("sans entree free: envoi direct")
            << QStringLiteral("provider") << composer << QStringLiteral("test -e LIEN") << true << QString() << QStringList();
        // The dial command "false" exits with failure, so no message leaves and "Pas de connexion
        // modem" is logged. The hang-up is still traced, so it also runs after a failed dial.
        QTest::newRow("numerotation en echec: rien ne part")
            << QStringLiteral("free") << QStringLiteral("false") << QString() << false << QStringLiteral("raccroche free\n")
            << QStringList { QStringLiteral("EnvoyerEmail: Pas de connexion modem") };
        // The link check never succeeds. With DelaiModem=1 the wait gives up, the hang-up runs,
        // and no message is sent.
        QTest::newRow("le lien ne monte pas dans le delai")
            << QStringLiteral("free") << composer << QStringLiteral("false") << false
            << QStringLiteral("compose free\nraccroche free\n")
            << QStringList { QStringLiteral("EnvoyerEmail: Pas de connexion modem") };
    }

    // Dial-up with stand-in commands: they leave a trace of each call.
    void modem()
    {
        QFETCH(QString, entrees);
        QFETCH(QString, composer);
        QFETCH(QString, lien);
        QFETCH(bool, envoye);
        QFETCH(QString, commandes);
        QFETCH(QStringList, erreurs);
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        QTemporaryDir bac;
        // The peers folder holds one empty file for each comma-separated entry name. Those file
        // names are the entries the code searches.
        QVERIFY(QDir(bac.path()).mkdir(QStringLiteral("peers")));
        for (const QString& entree : entrees.split(QLatin1Char(','))) {
            QFile fichier(bac.filePath(QStringLiteral("peers/") + entree));
            QVERIFY(fichier.open(QIODevice::WriteOnly));
        }
        const QString trace = bac.filePath(QStringLiteral("trace"));
        const auto remplacer = [&](QString texte) {
            return texte.replace(QLatin1String("TRACE"), trace).replace(QLatin1String("LIEN"), bac.filePath(QStringLiteral("lien")));
        };
        Banc banc(ini(serveur.port(),
            QStringLiteral("Mailto=magasin@site.fr\nRepertoireModem=%1\nCommandeComposer=%2\nCommandeLienModem=%3\n"
                           "CommandeRaccrocher=%4\nDelaiModem=1\n")
                .arg(bac.filePath(QStringLiteral("peers")), remplacer(composer), remplacer(lien),
                    remplacer(QStringLiteral("sh -c \"echo raccroche {entree} >> TRACE\"")))));
        // Set after Banc is built, directly on the station parameters, so the send goes through
        // the dial-up path.
        banc.station.parametres.ConnexionModem = true;

        banc.notifications->EnvoyerEmail(QStringLiteral("DA EPI"), QStringLiteral("x"));
        QVERIFY(banc.attendreFin());

        QCOMPARE(serveur.nombreMessages(), envoye ? 1 : 0);
        QCOMPARE(banc.erreurs(), erreurs);
        // The hang-up runs detached: give it a moment to leave its trace.
        QVERIFY(QTest::qWaitFor([&] { return QFile(trace).size() >= commandes.size(); }, 3000));
        QCOMPARE(QString::fromUtf8(lireSiPresent(trace)), commandes);
        // Emaillog.txt exists only when a dialogue with the relay took place.
        QCOMPARE(banc.dossier.existe(QStringLiteral("Emaillog.txt")), envoye);
    }

    void chercherEntree_data()
    {
        QTest::addColumn<QStringList>("entrees");
        QTest::addColumn<QString>("trouvee");
        // Two of the three names match the key regardless of case. The one that sorts last among
        // the names is returned.
        QTest::newRow("la derniere dans l'ordre des noms, sans regard a la casse")
            << QStringList { QStringLiteral("Free-ADSL"), QStringLiteral("autre"), QStringLiteral("free2") } << QStringLiteral("free2");
        QTest::newRow("aucune") << QStringList { QStringLiteral("provider") } << QString();
    }

    void chercherEntree()
    {
        QFETCH(QStringList, entrees);
        QFETCH(QString, trouvee);
        QTemporaryDir annuaire;
        for (const QString& entree : entrees) {
            QFile fichier(annuaire.filePath(entree));
            QVERIFY(fichier.open(QIODevice::WriteOnly));
        }
        HorlogeSysteme horloge;
        // ChercherEntreeRas only needs the clock and the annuaire folder from its settings.
        RasFunction ras(horloge);
        RasFunction::Reglages reglages;
        reglages.annuaire = annuaire.path();
        ras.setReglages(reglages);
        QCOMPARE(ras.ChercherEntreeRas(QStringLiteral("free")), trouvee);
    }

    // Every line 91 characters wide; values cut or filled to their column,
    // NULL as blanks.
    void tableauAlerte()
    {
        // The designation is 62 characters long and is cut to its 50-character column. Reference
        // 123456789 keeps only 7 digits, "1234567", padded to 8. The NULL supplier reference
        // becomes blanks, and "Masque" is 6 letters filled with 44 spaces to make 50. Each line
        // then totals 9 + 18 + 50 + 14 = 91, the same as a separator: '|' + 89 dashes + '|'.
        const QString designation = QStringLiteral("Gants nitrile taille 9 boite de cent paires, bleu ciel, poudre");
        QCOMPARE(designation.size(), 62);
        const QString texte = AlerteStock::corps({ { 123456789, QVariant(), designation, 3 },
            { 7, QStringLiteral("GN-9"), QStringLiteral("Masque"), 0 } });
        const QString s = QLatin1Char('|') + QString(89, QLatin1Char('-')) + QStringLiteral("|\r\n");
        const QString attendu = QStringLiteral("|Ref:    Ref Fournisseur   Désignation:") + QString(39, QLatin1Char(' '))
            + QStringLiteral("Qté Machine") + s + QStringLiteral("|1234567 ") + QString(17, QLatin1Char(' '))
            + QLatin1Char(' ') + designation.left(50) + QStringLiteral(" 3           |\r\n") + s
            + QStringLiteral("|7       GN-9              Masque") + QString(44, QLatin1Char(' ')) + QStringLiteral(" 0           |\r\n") + s;
        QCOMPARE(texte, attendu);
        // The header is followed directly by the first separator with no line end, so the first
        // split piece is longer than 91. mid(1) leaves it out of the width check.
        for (const QString& ligne : texte.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            QCOMPARE(ligne.size(), 91);
    }

    // Article 12 has 1 in stock, so a threshold of 5 puts it in alert and a threshold of 0 does
    // not. In the CR LF row, each CR and each LF becomes a space: "Usine\r\nReply-To" turns into
    // "Usine  Reply-To", and "Lyon\n\nBcc" into "Lyon  Bcc".
    void alerteStock_data()
    {
        QTest::addColumn<int>("stockAlerte");
        QTest::addColumn<bool>("envoye");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("ville");
        QTest::addColumn<QString>("sujetAttendu");
        QTest::newRow("un article sous son seuil: toute la table part")
            << 5 << true << QStringLiteral("Usine") << QStringLiteral("Lyon") << QStringLiteral("Rupture de stock DA EPI Usine Lyon");
        QTest::newRow("aucun article en alerte: rien ne part") << 0 << false << QStringLiteral("Usine") << QStringLiteral("Lyon") << QString();
        // The site's name must not add a header of its own.
        QTest::newRow("CR LF dans le nom du site")
            << 5 << true << QStringLiteral("Usine\r\nReply-To: pirate@ailleurs.fr\r\nX") << QStringLiteral("Lyon\n\nBcc: x@y")
            << QStringLiteral("Rupture de stock DA EPI Usine  Reply-To: pirate@ailleurs.fr  X Lyon  Bcc: x@y");
        QTest::newRow("sujet hors ASCII encodé")
            << 5 << true << QStringLiteral("Usine Électrique de l'Étang-Salé") << QStringLiteral("Saint-Étienne — 日本")
            << QStringLiteral("Rupture de stock DA EPI Usine Électrique de l'Étang-Salé Saint-Étienne — 日本");
    }

    void alerteStock()
    {
        QFETCH(int, stockAlerte);
        QFETCH(bool, envoye);
        QFETCH(QString, nom);
        QFETCH(QString, ville);
        QFETCH(QString, sujetAttendu);
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Banc banc(ini(serveur.port(), QStringLiteral("Mailto=magasin@site.fr\n")));
        banc.station.parametres.Moteur = QStringLiteral("SQLITE");
        const std::unique_ptr<Base> base = Base::ouvrir(banc.station);
        QVERIFY(base->estOuverte());
        banc.station.setBase(base.get());
        // A 60-character designation starting with "Chaussures", longer than its 50-column cut.
        const QString designation = QString(60, QLatin1Char('x')).replace(0, 10, QStringLiteral("Chaussures"));
        // Seeds the site name and city, article 12 with an alert threshold set by the row, and
        // article 30 with a NULL supplier reference, well above its threshold. It also adds three
        // slots holding reference 12, over machines 1 and 2, and one empty slot. The expected
        // table shows 3 for article 12 and 0 for article 30.
        for (const RequeteSql& requete : QList<RequeteSql> {
                 { QStringLiteral("UPDATE InfoSociete SET Nom = ?, Ville = ?"), { nom, ville } },
                 { QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, RefFournisseur, QteEnStock, StockAlert) "
                                  "VALUES (12, 12, ?, 'CH-42', 1, ?)"),
                     { designation, stockAlerte } },
                 { QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, RefFournisseur, QteEnStock, StockAlert) "
                                  "VALUES (30, 30, 'Gants', NULL, 40, 2)"),
                     {} },
                 { QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) "
                                  "VALUES (1, 1, 1, 1, 12), (1, 2, 1, 2, 12), (2, 1, 1, 1, 12), (1, 3, 1, 3, NULL)"),
                     {} } }) {
            const QSqlQuery q = base->executer(requete);
            QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
        }

        AlerteStock alerte(banc.station, *banc.notifications);
        alerte.VerifierAlertStock();
        // When nothing is expected, a 300 ms pause gives any send time to reach the relay before
        // its count is checked.
        if (envoye)
            QVERIFY(banc.attendreFin());
        else
            QTest::qWait(300);

        QCOMPARE(serveur.nombreMessages(), envoye ? 1 : 0);
        QVERIFY(banc.erreurs().isEmpty());
        if (!envoye)
            return;
        const QByteArray message = serveur.message(1);
        // Keeps the header block up to and including the CR LF that ends its last line, and drops
        // the blank line after it.
        const QByteArray tete = message.left(message.indexOf("\r\n\r\n") + 2);
        // Only folding follows a line end inside the header; every byte is printable ASCII.
        QVERIFY2(!tete.contains("\r\n\r\n") && !tete.contains('\0'), tete.constData());
        for (const char c : tete)
            QVERIFY2((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n', tete.constData());
        const QMultiMap<QByteArray, QString> champs = ServeurSmtp::entetes(message);
        // QMultiMap::keys() is sorted and repeats a key for each value it holds. This exact list
        // therefore proves each header appears once and that the site name added neither Reply-To
        // nor Bcc.
        QCOMPARE(champs.keys(), (QList<QByteArray> { "content-transfer-encoding", "content-type", "date", "from", "message-id", "mime-version", "subject", "to" }));
        QCOMPARE(champs.value("subject"), sujetAttendu);
        const QString table = AlerteStock::corps({ { 12, QStringLiteral("CH-42"), designation, 3 },
            { 30, QVariant(), QStringLiteral("Gants"), 0 } });
        // The body after the blank line is the alert table in windows-1252, which ends with one
        // more CR LF.
        QVERIFY(serveur.message(1).endsWith("\r\n\r\n" + Windows1252::encoder(table) + "\r\n"));
    }

    void vueAlerteAbsente()
    {
        // Port 1 has no relay. The missing view must stop the check before any send is queued.
        Banc banc(ini(1, QStringLiteral("Mailto=magasin@site.fr\n")));
        banc.station.parametres.Moteur = QStringLiteral("SQLITE");
        const std::unique_ptr<Base> base = Base::ouvrir(banc.station);
        banc.station.setBase(base.get());
        // Dropping the AlertStock view makes VerifierAlertStock's query fail. The expected outcome
        // is one numbered error row and an idle Notifications.
        QVERIFY(base->executer(QStringLiteral("DROP VIEW AlertStock")).isActive());
        AlerteStock alerte(banc.station, *banc.notifications);
        alerte.VerifierAlertStock();
        QVERIFY(!banc.notifications->occupe());
        const QStringList erreurs = banc.erreurs();
        QCOMPARE(erreurs.size(), 1);
        QVERIFY2(erreurs.first().startsWith(QStringLiteral("VerifierAlertStock: N°: ")), qPrintable(erreurs.first()));
    }
};

// QTEST_MAIN provides the application object and event loop that the sockets and signals need. The
// moc include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
