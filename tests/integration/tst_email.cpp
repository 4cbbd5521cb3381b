/*
 * Drives the SMTP client Email through whole dialogues against two local servers. ServeurSmtp
 * records every byte the client sends, the messages it accepts and their envelopes; PairScripte
 * replies from a fixed script to act out broken servers. Dialogue wraps one Email, collects its
 * Reponse signals as status and reply lists, counts dialogueTermine and keeps the last verdict; it
 * also pins the instant so the Date header is known. Expected traffic is built from windows-1252
 * bytes, base64 credentials and a shared header block, with Message-ID normalized by sansId. Other
 * cases check header encoding, uuencoded attachments, argument checks made before connecting and
 * the TLS modes.
 */
#include "support/ServeurSmtp.h"

#include "core/Windows1252.h"
#include "integration/Email.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

const QString Expediteur = QStringLiteral("armoire@site.fr");
const QString Destinataire = QStringLiteral("magasin@site.fr");
// Upper bound on one dialogue; a hang fails the wait instead of blocking the run.
constexpr int DelaiDialogueMs = 15000;

// One mailer and what it reported.
struct Dialogue
{
    Dialogue()
    {
        // The status and reply of each step are appended in order, so the lists can be compared
        // whole.
        QObject::connect(&email, &Email::Reponse, [this](const QString& statut, const QString& reponse) {
            statuts.append(statut);
            reponses.append(reponse);
        });
        // fins counts every end, so a dialogue reported twice shows up; accepte keeps the verdict
        // of the last one.
        QObject::connect(&email, &Email::dialogueTermine, [this](bool ok) {
            ++fins;
            accepte = ok;
        });
        // A fixed UTC instant, matching the default date of entetesFixes.
        email.setInstant(QDateTime(QDate(2026, 12, 7), QTime(11, 20), Qt::UTC));
    }

    // Returns false at once when Envoie refuses before connecting. Otherwise it waits for the
    // first end of dialogue and is true only if that came within DelaiDialogueMs, whatever the
    // verdict.
    bool envoyer(const QString& serveur, quint16 port, const QString& corps = QStringLiteral("Ligne 1"),
        const QString& destinataire = Destinataire)
    {
        email.setSeveurSmtp(serveur);
        if (!email.Envoie(Expediteur, destinataire, QStringLiteral("Essai"), corps, port))
            return false;
        return QTest::qWaitFor([this] { return fins > 0; }, DelaiDialogueMs);
    }

    Email email;
    QStringList statuts;
    QStringList reponses;
    int fins = 0;
    bool accepte = false;
};

QByteArray octets(const QString& texte)
{
    // Bytes exactly as the client encodes text, so an accented letter counts as one byte.
    return Windows1252::encoder(texte);
}

QByteArray base64(const QString& texte)
{
    // Credentials travel as the base64 of their windows-1252 bytes: "pé" is encoded from two
    // bytes, not the three of UTF-8.
    return Windows1252::encoder(texte).toBase64();
}

// The header lines every message carries between To and Subject; the
// message's own identifier is written "<id>" (see sansId).
QByteArray entetesFixes(const QByteArray& date = "07 Dec 2026 11:20:00 +0000")
{
    // The same 8-bit windows-1252 plain-text headers every time; only the date changes between
    // cases.
    return "Date: " + date + "\r\nMessage-ID: <id>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n"
                             "Content-Transfer-Encoding: 8bit\r\n";
}

QByteArray sansId(QByteArray octets)
{
    // Any identifier is replaced, so messages carrying their own identifiers compare against fixed
    // text.
    static const QRegularExpression id(QStringLiteral("Message-ID: <[^>\r\n]*>"));
    // Latin-1 maps each byte to one character and back, so bytes above 127 come through the round
    // trip unchanged.
    return QString::fromLatin1(octets).replace(id, QStringLiteral("Message-ID: <id>")).toLatin1();
}

// The full DATA block for the default body "Ligne 1": headers, a blank line, the body with its CR
// LF, then the lone dot that ends the data. Display names are the part before "@".
const QByteArray BlocSimple = "From: \"armoire\" <armoire@site.fr>\r\nTo: \"magasin\" <magasin@site.fr>\r\n" + entetesFixes()
    + "Subject: Essai\r\n\r\nLigne 1\r\n.\r\n";

// A misbehaving server: answers each line the client sends with the next
// reply of its script (the first one on connection). "<fermer>" closes the
// connection, "<rien>" leaves the client waiting; a "|" in a reply sends it
// in two pieces, the second one 150 ms later.
class PairScripte : public QObject
{
public:
    explicit PairScripte(const QStringList& script)
        : m_script(script)
    {
        // Listens on an ephemeral loopback port, which port() reports.
        m_serveur.listen(QHostAddress::LocalHost);
        connect(&m_serveur, &QTcpServer::newConnection, this, [this] {
            // Only the latest connection is kept.
            m_client = m_serveur.nextPendingConnection();
            connect(m_client, &QTcpSocket::readyRead, this, [this] {
                // recu keeps every byte the client sent, for the test to compare.
                recu += m_client->readAll();
                // One reply per complete line. m_lignesTraitees counts lines already answered, so
                // a read holding two lines gets two replies and a partial line gets none yet.
                while (recu.count('\n') > m_lignesTraitees) {
                    ++m_lignesTraitees;
                    repondre();
                }
            });
            // The first script entry answers the connection itself, as the greeting.
            repondre();
        });
    }

    quint16 port() const { return m_serveur.serverPort(); }
    QByteArray recu;

private:
    void repondre()
    {
        // Once the script runs out, the client is left waiting, as with "<rien>".
        if (m_script.isEmpty())
            return;
        const QString reponse = m_script.takeFirst();
        if (reponse == QLatin1String("<fermer>"))
            return m_client->disconnectFromHost();
        if (reponse == QLatin1String("<rien>"))
            return;
        // Only the first two pieces are used; any further "|" parts are ignored.
        const QStringList morceaux = reponse.split(QLatin1Char('|'));
        m_client->write(morceaux.first().toLatin1());
        m_client->flush();
        if (morceaux.size() > 1) {
            // The timer holds a guarded pointer, so if the socket is gone after 150 ms, the second
            // piece is dropped instead of written.
            QPointer<QTcpSocket> client = m_client;
            const QByteArray suite = morceaux.at(1).toLatin1();
            QTimer::singleShot(150, this, [client, suite] {
                if (client)
                    client->write(suite);
            });
        }
    }

    QTcpServer m_serveur;
    QPointer<QTcpSocket> m_client;
    QStringList m_script;
    // Counts the newline characters in recu that have already been answered.
    qsizetype m_lignesTraitees = 0;
};

} // namespace

class TestEmail : public QObject
{
    Q_OBJECT

private slots:
    void dialogueComplet_data()
    {
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("motPasse");
        QTest::addColumn<QByteArray>("commandes");
        QTest::addColumn<QStringList>("statuts");

        // The five statuses that follow "Connection" in every accepted dialogue.
        const QStringList apresConnexion { QStringLiteral("Connecté..."), QStringLiteral("Mail From accepté..."),
            QStringLiteral("RCPT est accepté"), QStringLiteral("Envoie Email en cours..."),
            QStringLiteral("Email accepté") };
        // Without a user, the dialogue goes straight from HELO to MAIL FROM, giving six statuses
        // in all.
        QTest::newRow("sans utilisateur: la reponse a HELO va a MAIL FROM")
            << QString() << QString()
            << QByteArray("HELO 127.0.0.1\r\nMAIL FROM: <armoire@site.fr>\r\nRCPT TO: <magasin@site.fr>\r\nDATA\r\n")
            << QStringList { QStringLiteral("Connection") } + apresConnexion;
        // The password is sent as the base64 of its windows-1252 bytes: the
        // server checks those bytes.
        QTest::newRow("avec utilisateur: AUTH LOGIN, 235 accepte a l'etape 4")
            << QStringLiteral("distrib") << QStringLiteral("sécurité")
            << QByteArray("HELO 127.0.0.1\r\nAUTH LOGIN \r\n") + base64(QStringLiteral("distrib")) + "\r\n"
                + base64(QStringLiteral("sécurité")) + "\r\nMAIL FROM: <armoire@site.fr>\r\nRCPT TO: <magasin@site.fr>\r\nDATA\r\n"
            << QStringList { QStringLiteral("Connection"), QStringLiteral("Authentification..."), QStringLiteral("User..."),
                   QStringLiteral("password...") }
                + apresConnexion;
    }

    void dialogueComplet()
    {
        QFETCH(QString, utilisateur);
        QFETCH(QString, motPasse);
        QFETCH(QByteArray, commandes);
        QFETCH(QStringList, statuts);

        // Clear-text server set up with the row's credentials.
        ServeurSmtp serveur({ ServeurSmtp::Mode::Clair, utilisateur, motPasse, {}, 0, {} });
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Dialogue dialogue;
        // Authentication is switched on only when the row gives a user. It then sends AUTH LOGIN
        // with its trailing blank, then the base64 user and password, adding three statuses before
        // MAIL FROM.
        dialogue.email.setIdentifiants(!utilisateur.isEmpty(), utilisateur, motPasse);
        QVERIFY(dialogue.envoyer(QStringLiteral("127.0.0.1"), serveur.port()));

        QCOMPARE(dialogue.statuts, statuts);
        QVERIFY(dialogue.accepte);
        // The bytes the server saw must be the commands followed by the DATA block, once the
        // identifier is normalized.
        QCOMPARE(sansId(serveur.client()), commandes + BlocSimple);
        QCOMPARE(serveur.nombreMessages(), 1);
        // The envelope holds sender and recipient as given, without display names.
        QCOMPARE(serveur.enveloppe(1), (QStringList { Expediteur, Destinataire }));
    }

    void refusDuServeur_data()
    {
        QTest::addColumn<QString>("motPasse");
        QTest::addColumn<QString>("destinataire");
        QTest::addColumn<QString>("dernierStatut");
        QTest::addColumn<QByteArray>("derniereCommande");

        // With a wrong password, the server's 535 reply becomes the last status and no further
        // command follows.
        QTest::newRow("535 apres le mot de passe: rien de plus")
            << QStringLiteral("faux") << Destinataire << QStringLiteral("535 5.7.8 Authentication credentials invalid\r\n")
            << base64(QStringLiteral("faux")) + "\r\n";
        // The server's fourth field lists recipients it refuses; refusing one gives this status
        // and no DATA.
        QTest::newRow("RCPT refuse: pas de DATA")
            << QStringLiteral("juste") << QStringLiteral("inconnu@site.fr")
            << QStringLiteral("Le serveur n'est pas open relay ou alors le destinataire est inconnu")
            << QByteArray("RCPT TO: <inconnu@site.fr>\r\n");
    }

    void refusDuServeur()
    {
        QFETCH(QString, motPasse);
        QFETCH(QString, destinataire);
        QFETCH(QString, dernierStatut);
        QFETCH(QByteArray, derniereCommande);

        ServeurSmtp serveur({ ServeurSmtp::Mode::Clair, QStringLiteral("distrib"), QStringLiteral("juste"),
            { QStringLiteral("inconnu@site.fr") }, 0, {} });
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Dialogue dialogue;
        dialogue.email.setIdentifiants(true, QStringLiteral("distrib"), motPasse);
        QVERIFY(dialogue.envoyer(QStringLiteral("127.0.0.1"), serveur.port(), QStringLiteral("Ligne 1"), destinataire));

        QVERIFY(!dialogue.accepte);
        QCOMPARE(dialogue.statuts.last(), dernierStatut);
        // The client stopped right after the refused step, and stays silent.
        QTest::qWait(200);
        QVERIFY2(serveur.client().endsWith(derniereCommande), serveur.client().constData());
        // With no DATA sent, no message can be stored either.
        QVERIFY(!serveur.client().contains("DATA"));
        QCOMPARE(serveur.nombreMessages(), 0);
    }

    // Headers as written, the body byte for byte in windows-1252: a line
    // holding only "." and a line starting with one arrive whole. Each
    // message has its own identifier, on the sender's domain.
    void messageRecu()
    {
        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Dialogue dialogue;
        // A lone dot line, a line starting with two dots, one starting with a dot, and text that
        // looks like a header: each must arrive as body text, unchanged.
        const QString corps = QStringLiteral("Première ligne\r\n.\r\n..deux points\r\n.fin\r\nSubject: pas un en-tête");
        dialogue.email.setSeveurSmtp(QStringLiteral("127.0.0.1"));
        // An offset of 7200 s gives "+0200" in the Date header, as checked below.
        dialogue.email.setInstant(QDateTime(QDate(2026, 7, 14), QTime(9, 5, 3), QTimeZone(7200)));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(dialogue.email.Envoie(Expediteur, QStringLiteral("chef.atelier@usine.fr"),
                QStringLiteral("Rupture de stock DA EPI Usine Lyon"), corps, serveur.port()));
            // fins grows by one per message, so pass i needs more than i ends.
            QVERIFY(QTest::qWaitFor([&] { return dialogue.fins > i; }, DelaiDialogueMs));
            QVERIFY(dialogue.accepte);
        }

        // With SMTP dot-stuffing removed, the stored message must equal the body in windows-1252
        // plus one CR LF.
        QCOMPARE(sansId(serveur.message(1)),
            "From: \"armoire\" <armoire@site.fr>\r\nTo: \"chef.atelier\" <chef.atelier@usine.fr>\r\n"
                + entetesFixes("14 Jul 2026 09:05:03 +0200") + "Subject: Rupture de stock DA EPI Usine Lyon\r\n\r\n"
                + octets(corps + QStringLiteral("\r\n")));
        // 36 hex digits and dashes, then the sender's domain.
        static const QRegularExpression id(QStringLiteral("\r\nMessage-ID: (<[0-9a-f-]{36}@site\\.fr>)\r\n"));
        const QString premier = id.match(QString::fromLatin1(serveur.message(1))).captured(1);
        QVERIFY2(!premier.isEmpty(), serveur.message(1).constData());
        // The second message must carry a different identifier.
        QVERIFY(!serveur.message(2).contains(premier.toLatin1()));
    }

    // Header texts: control characters become blanks; anything beyond
    // printable ASCII becomes encoded-words of at most 75 characters that
    // never split a character.
    void texteEntete_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("lisible");
        QTest::addColumn<bool>("encode");
        // Printable ASCII passes unchanged and unencoded.
        QTest::newRow("ASCII tel quel") << QStringLiteral("Rupture de stock DA EPI") << QStringLiteral("Rupture de stock DA EPI") << false;
        // CR, LF and tab each become one blank, so CR LF gives two blanks and nothing can start a
        // new header line.
        QTest::newRow("CR LF et tabulation") << QStringLiteral("Usine\r\nBcc: x@y\t!") << QStringLiteral("Usine  Bcc: x@y !") << false;
        QTest::newRow("accents") << QStringLiteral("Saint-Étienne") << QStringLiteral("Saint-Étienne") << true;
        // Thirty characters of three UTF-8 bytes each, plus one four-byte character held as a
        // surrogate pair, force several words, none of which may split a character.
        QTest::newRow("long, hors BMP, coupé en mots")
            << QStringLiteral("Épée ") + QString(30, QChar(0x65E5)) + QString::fromUtf16(u"\U0001F9E4") + QStringLiteral(" fin")
            << QStringLiteral("Épée ") + QString(30, QChar(0x65E5)) + QString::fromUtf16(u"\U0001F9E4") + QStringLiteral(" fin") << true;
    }

    void texteEntete()
    {
        QFETCH(QString, texte);
        QFETCH(QString, lisible);
        QFETCH(bool, encode);
        const QString entete = Email::texteEntete(texte);
        if (!encode) {
            QCOMPARE(entete, lisible);
            return;
        }
        QString decode;
        // A folded result is made of words joined by CR LF and a blank; each word is checked on
        // its own.
        for (const QString& mot : entete.split(QStringLiteral("\r\n "))) {
            QVERIFY2(mot.size() <= 75 && mot.startsWith(QLatin1String("=?UTF-8?B?")) && mot.endsWith(QLatin1String("?=")), qPrintable(mot));
            // The 10-character prefix and 2-character suffix are cut off. A word of at most 75
            // characters leaves at most 63 base64 characters, so 60 in padded groups of four,
            // which is 45 UTF-8 bytes.
            const QByteArray utf8 = QByteArray::fromBase64(mot.mid(10, mot.size() - 12).toLatin1());
            // Each word is whole UTF-8 on its own.
            QCOMPARE(QString::fromUtf8(utf8).toUtf8(), utf8);
            // A split character would decode to replacement characters and re-encode to different
            // bytes, failing the checks above.
            QVERIFY(!QString::fromUtf8(utf8).contains(QChar::ReplacementCharacter));
            decode += QString::fromUtf8(utf8);
        }
        // The decoded words, joined, must give back the original text.
        QCOMPARE(decode, lisible);
    }

    // The display name is what stands before the first "@".
    void nomAvantLePremierArobase()
    {
        // The greeting, then one reply each for HELO, MAIL FROM, RCPT TO, DATA (354) and the end
        // of data.
        PairScripte pair({ QStringLiteral("220 r\r\n"), QStringLiteral("250 r\r\n"), QStringLiteral("250 ok\r\n"),
            QStringLiteral("250 ok\r\n"), QStringLiteral("354 go\r\n"), QStringLiteral("250 pris\r\n") });
        Dialogue dialogue;
        dialogue.email.setSeveurSmtp(QStringLiteral("127.0.0.1"));
        // A sender with two "@" and a recipient that starts with one.
        QVERIFY(dialogue.email.Envoie(QStringLiteral("armoire@site@fr"), QStringLiteral("@usine.fr"), QStringLiteral("Essai"),
            QStringLiteral("x"), pair.port()));
        QVERIFY(QTest::qWaitFor([&] { return dialogue.fins > 0; }, DelaiDialogueMs));
        QVERIFY(dialogue.accepte);
        // The display name is cut at the first "@": "armoire" for the sender and an empty name for
        // the recipient.
        QVERIFY(pair.recu.contains("\r\nFrom: \"armoire\" <armoire@site@fr>\r\nTo: \"\" <@usine.fr>\r\n"));
    }

    // Each attachment decodes back to its bytes with the system's uudecode.
    void pieceJointe_data()
    {
        QTest::addColumn<int>("taille");
        QTest::newRow("1 octet") << 1;
        // A uuencoded line starts with the character whose code is 32 plus its byte count. For 14
        // bytes that is 46, a period, which the SMTP dot rule must protect.
        QTest::newRow("14 octets: la ligne commence par un point") << 14;
        // 45 bytes fill exactly one line.
        QTest::newRow("45 octets: une ligne pleine") << 45;
        QTest::newRow("100 octets") << 100;
        // An empty file must still encode and decode.
        QTest::newRow("fichier vide") << 0;
    }

    void pieceJointe()
    {
        QFETCH(int, taille);
        QTemporaryDir dossier;
        QByteArray contenu(taille, Qt::Uninitialized);
        // Seeded with the size, so each row's content is random yet repeatable.
        QRandomGenerator alea(static_cast<quint32>(taille));
        for (char& c : contenu)
            c = static_cast<char>(alea.bounded(256));
        const QString chemin = dossier.filePath(QStringLiteral("stock.bin"));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
        fichier.close();

        ServeurSmtp serveur;
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Dialogue dialogue;
        dialogue.email.PieceJointeAjout(chemin);
        QVERIFY(dialogue.envoyer(QStringLiteral("127.0.0.1"), serveur.port()));
        QVERIFY(dialogue.accepte);

        const QString recu = dossier.filePath(QStringLiteral("message.eml"));
        QFile message(recu);
        QVERIFY(message.open(QIODevice::WriteOnly));
        message.write(serveur.message(1));
        message.close();
        // The attachment comes before the body: the message ends with the block's "end" line, a
        // blank line, then the body.
        QVERIFY(serveur.message(1).endsWith("end\r\n\r\nLigne 1\r\n"));
        QProcess uudecode;
        uudecode.setProcessChannelMode(QProcess::MergedChannels);
        const QString decode = dossier.filePath(QStringLiteral("decode.bin"));
        // The whole message goes to the system's uudecode, which skips to the begin line itself;
        // the tool must be installed.
        uudecode.start(QStringLiteral("uudecode"), { QStringLiteral("-o"), decode, recu });
        QVERIFY2(uudecode.waitForFinished(10000), "uudecode (sharutils) missing?");
        QVERIFY2(uudecode.exitCode() == 0, uudecode.readAll().constData());
        QFile sortie(decode);
        QVERIFY(sortie.open(QIODevice::ReadOnly));
        QCOMPARE(sortie.readAll(), contenu);
    }

    void encodageUU_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("attendu");
        // Two blanks fill the group and are encoded with the byte.
        QTest::newRow("1 octet: longueur 33 et quatre caracteres")
            << QByteArray("A") << QStringLiteral("begin 664 a.bin\r\n!02`@\r\n`\r\nend\r\n");
        // The length character is 32 plus the byte count: "!" for 1 byte, "M" (77) for 45. Each
        // "`" is a zero six-bit value, so 45 zero bytes give sixty of them. A zero-length "`" line
        // comes before "end".
        QTest::newRow("45 octets: longueur 77 et 60 caracteres, puis la fin")
            << QByteArray(45, '\0') << QStringLiteral("begin 664 a.bin\r\nM") + QString(60, QLatin1Char('`')) + QStringLiteral("\r\n`\r\nend\r\n");
    }

    void encodageUU()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, attendu);
        QTemporaryDir dossier;
        QFile fichier(dossier.filePath(QStringLiteral("a.bin")));
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
        fichier.close();

        Email email;
        QSignalSpy encodage(&email, &Email::Encodage);
        QString texte;
        // Encodes a file directly, without any mail exchange.
        QVERIFY(email.encoderUU(fichier.fileName(), texte));
        QCOMPARE(texte, attendu);
        QCOMPARE(encodage.last().at(0).toBool(), false);
        QCOMPARE(encodage.first().at(2).toInt(), 100);
    }

    void listePiecesJointes()
    {
        Email email;
        QSignalSpy fichiers(&email, &Email::FichiersJoints);
        // Removing an unknown name emits nothing.
        email.PieceJointeSuppr(QStringLiteral("/rien"));
        QCOMPARE(fichiers.size(), 0);
        email.PieceJointeAjout(QStringLiteral("/a.txt"));
        email.PieceJointeAjout(QStringLiteral("/b.txt"));
        // Names compare case-sensitively, so "/A.txt" does not remove "/a.txt".
        email.PieceJointeSuppr(QStringLiteral("/A.txt"));
        QCOMPARE(email.NbPiecesJointes(), 2);
        email.PieceJointeSuppr(QStringLiteral("/a.txt"));
        QCOMPARE(email.ListePiecesJointes(), QStringList { QStringLiteral("/b.txt") });
        // FichiersJoints reports the count and a name; with one file left, the name is that file.
        QCOMPARE(fichiers.last(), (QVariantList { 1, QStringLiteral("/b.txt") }));
        email.PieceJointeAjout(QStringLiteral("/c.txt"));
        // Adding puts the name at the end of the list.
        QCOMPARE(email.ListePiecesJointes(), (QStringList { QStringLiteral("/b.txt"), QStringLiteral("/c.txt") }));
        email.PieceJointeSuppr(QStringLiteral("/b.txt"));
        email.PieceJointeSuppr(QStringLiteral("/c.txt"));
        // An empty list is reported as zero and an empty name.
        QCOMPARE(fichiers.last(), (QVariantList { 0, QString() }));
    }

    void envoieRefuse_data()
    {
        QTest::addColumn<QString>("expediteur");
        QTest::addColumn<QString>("destinataire");
        QTest::addColumn<QString>("pieceJointe");
        QTest::addColumn<qint64>("numero");
        // Each address needs an "@".
        QTest::newRow("destinataire sans @") << Expediteur << QStringLiteral("magasin") << QString() << Email::ErreurArgument;
        QTest::newRow("expediteur sans @") << QStringLiteral("armoire") << Destinataire << QString() << Email::ErreurArgument;
        // An address goes into a command line and a header: nothing there may end or split it.
        QTest::newRow("CR LF dans le destinataire") << Expediteur << QStringLiteral("magasin@site.fr\r\nRCPT TO: <x@y.fr>") << QString()
                                                    << Email::ErreurArgument;
        QTest::newRow("chevron dans l'expediteur") << QStringLiteral("armoire@site.fr> <x@y.fr") << Destinataire << QString()
                                                   << Email::ErreurArgument;
        QTest::newRow("piece jointe absente") << Expediteur << Destinataire << QStringLiteral("/nulle/part.txt")
                                              << Email::ErreurFichier;
    }

    // Refused before anything is sent: no connection at all.
    void envoieRefuse()
    {
        QFETCH(QString, expediteur);
        QFETCH(QString, destinataire);
        QFETCH(QString, pieceJointe);
        QFETCH(qint64, numero);
        QTcpServer ecoute;
        QVERIFY(ecoute.listen(QHostAddress::LocalHost));
        Email email;
        email.setSeveurSmtp(QStringLiteral("127.0.0.1"));
        // The missing file is only recorded here; it is found out when Envoie runs.
        if (!pieceJointe.isEmpty())
            email.PieceJointeAjout(pieceJointe);
        QVERIFY(!email.Envoie(expediteur, destinataire, QStringLiteral("Essai"), QStringLiteral("x"), ecoute.serverPort()));
        // ErreurArgument covers address faults; ErreurFichier covers an unreadable attachment.
        QCOMPARE(email.erreur().numero, numero);
        // No connection reaches the listener within 300 ms, so the refusal came before connecting.
        QVERIFY(!ecoute.waitForNewConnection(300));
    }

    void serveurQuiDeraille_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QByteArray>("envoye");
        QTest::addColumn<QStringList>("statuts");
        QTest::addColumn<int>("etape");

        // A greeting cut in two is reported as two statuses, "22" and then the rest, and the
        // client sends nothing.
        QTest::newRow("salut en deux morceaux: deux etapes, rien d'envoye")
            << QStringList { QStringLiteral("22|0 relais pret\r\n") } << QByteArray()
            << QStringList { QStringLiteral("22"), QStringLiteral("0 relais pret\r\n") } << 5;
        // A greeting without a reply code ends the dialogue with that text as its only status.
        QTest::newRow("charabia")
            << QStringList { QStringLiteral("bonjour\r\n") } << QByteArray() << QStringList { QStringLiteral("bonjour\r\n") } << 4;
        // A DATA answered with 554 ends the dialogue with the server's text as last status, so the
        // message itself never goes out.
        QTest::newRow("DATA sans 354: le message ne part pas")
            << QStringList { QStringLiteral("220 r\r\n"), QStringLiteral("250 r\r\n"), QStringLiteral("250 ok\r\n"),
                   QStringLiteral("250 ok\r\n"), QStringLiteral("554 non\r\n") }
            << QByteArray("HELO 127.0.0.1\r\nMAIL FROM: <armoire@site.fr>\r\nRCPT TO: <magasin@site.fr>\r\nDATA\r\n")
            << QStringList { QStringLiteral("Connection"), QStringLiteral("Connecté..."), QStringLiteral("Mail From accepté..."),
                   QStringLiteral("RCPT est accepté"), QStringLiteral("554 non\r\n") }
            << 8;
        // A connection closed after HELO gives the socket's error text as last status.
        QTest::newRow("connexion coupee apres HELO")
            << QStringList { QStringLiteral("220 r\r\n"), QStringLiteral("<fermer>") } << QByteArray("HELO 127.0.0.1\r\n")
            << QStringList { QStringLiteral("Connection"), QStringLiteral("The remote host closed the connection") } << 4;
    }

    // The dialogue stops where the server goes wrong, says so once, and
    // never hangs on a reply that will not come.
    void serveurQuiDeraille()
    {
        QFETCH(QStringList, script);
        QFETCH(QByteArray, envoye);
        QFETCH(QStringList, statuts);
        QFETCH(int, etape);
        PairScripte pair(script);
        Dialogue dialogue;
        dialogue.email.setSeveurSmtp(QStringLiteral("127.0.0.1"));
        QVERIFY(dialogue.email.Envoie(Expediteur, Destinataire, QStringLiteral("Essai"), QStringLiteral("x"), pair.port()));
        QVERIFY(QTest::qWaitFor([&] { return dialogue.fins > 0; }, DelaiDialogueMs));
        // Waits past the 150 ms second piece, to catch any late second end or extra command.
        QTest::qWait(400);

        // Exactly one end of dialogue, whatever went wrong.
        QCOMPARE(dialogue.fins, 1);
        QVERIFY(!dialogue.accepte);
        QCOMPARE(dialogue.statuts, statuts);
        QCOMPARE(pair.recu, envoye);
        // EtapeDialogue tells where the dialogue stopped.
        QCOMPARE(dialogue.email.EtapeDialogue(), etape);
    }

    void serveurAbsent()
    {
        QTcpServer ecoute;
        QVERIFY(ecoute.listen(QHostAddress::LocalHost));
        const quint16 port = ecoute.serverPort();
        // Closed again, so nothing listens on the port and the connection is refused.
        ecoute.close();
        Dialogue dialogue;
        QVERIFY(dialogue.envoyer(QStringLiteral("127.0.0.1"), port));
        QVERIFY(!dialogue.accepte);
        // The only reply is the refused-connection error code, with the note that the greeting was
        // awaited.
        QCOMPARE(dialogue.reponses,
            QStringList { QStringLiteral("%1 (en attente de l'accueil du serveur)").arg(QAbstractSocket::ConnectionRefusedError) });
    }

    void tls_data()
    {
        QTest::addColumn<ServeurSmtp::Mode>("mode");
        QTest::addColumn<Email::Securite>("securite");
        QTest::addColumn<bool>("confiance");
        QTest::addColumn<QByteArray>("commandes");
        QTest::addColumn<bool>("accepte");

        // Commands sent once the channel is secure: login with "pé" as windows-1252 base64, then
        // the envelope, DATA and the whole message.
        const QByteArray apresEhlo = "AUTH LOGIN \r\n" + base64(QStringLiteral("distrib")) + "\r\n" + base64(QStringLiteral("pé"))
            + "\r\nMAIL FROM: <armoire@site.fr>\r\nRCPT TO: <magasin@site.fr>\r\nDATA\r\n" + BlocSimple;
        // With STARTTLS, the client says EHLO, upgrades, then says EHLO again before logging in.
        QTest::newRow("STARTTLS") << ServeurSmtp::Mode::StartTls << Email::Securite::StartTls << true
                                  << "EHLO localhost\r\nSTARTTLS\r\nEHLO localhost\r\n" + apresEhlo << true;
        // With implicit TLS, the handshake comes first, so the first command is EHLO.
        QTest::newRow("TLS des le debut") << ServeurSmtp::Mode::Tls << Email::Securite::TlsImplicite << true
                                          << "EHLO localhost\r\n" + apresEhlo << true;
        // No login leaves the station in clear text when TLS was asked for.
        QTest::newRow("STARTTLS demande, serveur en clair") << ServeurSmtp::Mode::Clair << Email::Securite::StartTls << true
                                                            << QByteArray("EHLO localhost\r\n") << false;
        // An untrusted certificate stops the dialogue right after the STARTTLS command, before any
        // login.
        QTest::newRow("certificat inconnu: la negociation echoue")
            << ServeurSmtp::Mode::StartTls << Email::Securite::StartTls << false
            << QByteArray("EHLO localhost\r\nSTARTTLS\r\n") << false;
        // With implicit TLS and an untrusted certificate, no command is sent at all.
        QTest::newRow("TLS, certificat inconnu") << ServeurSmtp::Mode::Tls << Email::Securite::TlsImplicite << false
                                                 << QByteArray() << false;
    }

    void tls()
    {
        QFETCH(ServeurSmtp::Mode, mode);
        QFETCH(Email::Securite, securite);
        QFETCH(bool, confiance);
        QFETCH(QByteArray, commandes);
        QFETCH(bool, accepte);

        ServeurSmtp serveur({ mode, QStringLiteral("distrib"), QStringLiteral("pé"), {}, 0, {} });
        QVERIFY2(serveur.demarre(), qPrintable(serveur.raison()));
        Dialogue dialogue;
        dialogue.email.setIdentifiants(true, QStringLiteral("distrib"), QStringLiteral("pé"));
        // The test's own certificate is trusted as a site's relay would be.
        QList<QSslCertificate> certificats;
        // Only trusted rows against a TLS server load the test certificate; otherwise the client
        // gets an empty list.
        if (confiance && mode != ServeurSmtp::Mode::Clair)
            certificats = QSslCertificate::fromPath(serveur.certificat());
        dialogue.email.setSecurite(securite, certificats);
        // Connects by the name "localhost", which also appears in EHLO.
        QVERIFY(dialogue.envoyer(QStringLiteral("localhost"), serveur.port()));
        // Extra time, so any command sent after the verdict would still be recorded.
        QTest::qWait(200);

        QCOMPARE(dialogue.accepte, accepte);
        QCOMPARE(sansId(serveur.client()), commandes);
        QCOMPARE(serveur.nombreMessages(), accepte ? 1 : 0);
        // A successful run reports the encrypted connection among its statuses.
        if (accepte)
            QVERIFY(dialogue.statuts.contains(QStringLiteral("Connexion chiffrée")));
    }
};

QTEST_MAIN(TestEmail)
#include "tst_email.moc"
