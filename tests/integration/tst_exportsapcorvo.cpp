/*
 * Checks how sales are exported as XML documents and how they are delivered later. documentIDoc
 * must produce exact ISO-8859-1 bytes that always parse as XML, whatever the texts hold.
 * ExportSAPCorvoDiffere must keep each document under ExportSAP/NonEnvoyes before a worker posts
 * it to a local PairErp HTTP peer. Each test builds a StationCorvo on a fixed test clock, points
 * automat.ini at the peer's port, records sales, moves the clock and watches posteTermine through
 * a QSignalSpy. A failed post keeps its file, logs once and retries after a doubling pause; a stop
 * token cancels a post in flight, and renvoyerDocuments resends kept files and returns counts.
 */
#include "core/JetonArret.h"
#include "data/StationDeTest.h"
#include "integration/ExportSAPCorvo.h"
#include "integration/ExportSAPCorvoDiffere.h"
#include "integration/PairsErp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Request target the peer must see for every post; the .txt file the peer writes is compared with
// it on its first line. The two adjacent literals are joined at compile time.
const QString RepSAP = QStringLiteral("/sap/xi/adapter_plain?service=Q_ZVK_FRANCE_ZEDIZE&namespace=urn:sap-com:document:sap:idoc:messages"
                                      "&interface=WMMBXY.WMMBID02&qos=EO");

// Builds the expected document byte for byte. The four fields are pasted unescaped, so callers
// pass them already cut, escaped and in Latin-1 bytes. docnum is the sale number padded to 16
// digits: sale 17 gives the default, and sale 904211 gives 0000000000904211.
QByteArray document(const QByteArray& bktxt, const QByteArray& matnr, const QByteArray& erfmg, const QByteArray& kostl,
    const QByteArray& docnum = "0000000000000017")
{
    // The CRLF line ends, the empty segments and the space inside BUDAT are all part of the
    // expected bytes; any change in whitespace makes the QCOMPARE calls fail.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
           "<WMMBID02>\r\n"
           "<IDOC BEGIN=\"\">\r\n"
           "<EDI_DC40 SEGMENT=\"\">\r\n"
           "<TABNAM />\r\n<DOCNUM>"
        + docnum + "</DOCNUM>\r\n<DIRECT />\r\n<IDOCTYP />\r\n<MESTYP />\r\n<SNDPOR />\r\n<SNDPRT />\r\n<SNDPRN />\r\n<RCVPOR />\r\n<RCVPRN />\r\n"
                   "</EDI_DC40>\r\n"
                   "<E1MBXYH SEGMENT=\"\">\r\n"
                   "<BLDAT>20261207</BLDAT>\r\n"
                   "<BUDAT>20261207 </BUDAT>\r\n"
                   "<BKTXT>"
        + bktxt + "</BKTXT>\r\n"
                  "<TCODE>MIGO</TCODE>\r\n"
                  "<E1MBXYI SEGMENT=\"\">\r\n"
                  "<MATNR>"
        + matnr + "</MATNR>\r\n"
                  "<WERKS>PFVF</WERKS>\r\n"
                  "<LGORT>MMG</LGORT>\r\n"
                  "<BWART>201</BWART>\r\n"
                  "<ERFMG>"
        + erfmg + "</ERFMG>\r\n"
                  "<ERFME>PCE</ERFME>\r\n"
                  "<KOSTL>"
        + kostl + "</KOSTL>\r\n"
                  "</E1MBXYI>\r\n"
                  "</E1MBXYH>\r\n"
                  "</IDOC>\r\n"
                  "</WMMBID02>";
}

// Test station whose clock starts at one fixed instant, so the dates in every document stay the
// same from run to run.
struct StationCorvo : StationDeTest
{
    StationCorvo()
        : StationDeTest(QDateTime(QDate(2026, 12, 7), QTime(11, 20, 0)))
    {
    }

    void configurer(int port, const QString& motDePasse = QStringLiteral("K37PWQ9D"), int delai = 15)
    {
        QVERIFY(dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[SAP]\nAdresse=127.0.0.1\nPort=%1\nUser=WTNHCLGX\nPassword=%2\nDelaiSecondes=%3\n").arg(port).arg(motDePasse).arg(delai)));
    }

    // Names of the kept documents, sorted by name. The tests take index 0 as the earlier sale, so
    // the kept names must sort in sale order.
    QStringList gardes() const
    {
        return QDir(dossier.chemin(QStringLiteral("ExportSAP/NonEnvoyes"))).entryList(QDir::Files, QDir::Name);
    }
};

// Waits until `fins` has seen more than `deja` posts end; the result of the last one.
bool attendrePost(StationCorvo& t, QSignalSpy& fins, qsizetype deja)
{
    // Waits on the station's test clock for up to 60000 ms and returns false on a timeout. The spy
    // stores one argument list per emission, and its first value is the success flag.
    if (!t.horloge.attendreQue([&] { return fins.size() > deja; }, 60000))
        return false;
    return fins.constLast().constFirst().toBool();
}

std::unique_ptr<PairErp> pairHttp(const DossierStation& recu, const QString& mode)
{
    // An empty mode means no peer at all; the caller then uses a free port with no listener, which
    // yields the refused-connection case.
    if (mode.isEmpty())
        return nullptr;
    // Arguments in order: protocol, folder where the peer writes what it received, the user and
    // password it expects, and the answer mode (200, 500, muet, sans-fin).
    return std::make_unique<PairErp>(QStringList { QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"),
        QStringLiteral("K37PWQ9D"), mode });
}

// The text of every element of a document, by name; empty when it is not well-formed.
QMultiMap<QString, QString> elements(const QByteArray& document)
{
    QMultiMap<QString, QString> valeurs;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString nom = xml.name().toString();
        // readElementText fails on elements that hold children, so the containers and every name
        // starting with E (EDI_DC40, E1MBXYH, E1MBXYI) are skipped. ERFMG and ERFME also start
        // with E, so they are not collected either.
        if (nom == QLatin1String("WMMBID02") || nom == QLatin1String("IDOC") || nom.startsWith(QLatin1String("E")))
            continue;
        valeurs.insert(nom, xml.readElementText());
    }
    // On any parse error the whole map is replaced by one erreur entry holding the reader's
    // message, which the caller prints with QVERIFY2.
    if (xml.hasError())
        return { { QStringLiteral("erreur"), xml.errorString() } };
    return valeurs;
}

// Binds a system-chosen localhost port and frees it when the server leaves scope, so the returned
// port normally has no listener. serverPort gives 0 if listen failed.
int portLibre()
{
    QTcpServer libre;
    libre.listen(QHostAddress::LocalHost);
    return libre.serverPort();
}

} // namespace

class TestExportSAPCorvo : public QObject
{
    Q_OBJECT

private slots:
    void documentOctetPourOctet_data()
    {
        QTest::addColumn<QString>("numVente");
        QTest::addColumn<QString>("designation");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("quantite");
        QTest::addColumn<QByteArray>("attendu");

        // A purely numeric reference is zero-padded to 18 digits (4711 becomes
        // 000000000000004711). The designation keeps only its first 25 characters.
        QTest::newRow("référence numérique, désignation coupée à 25")
            << "17" << QStringLiteral("Gants nitrile bleus taille 9 boite de 100") << QStringLiteral("4711") << QStringLiteral("PNC")
            << 3 << document("Gants nitrile bleus taill", "000000000000004711", "3", "PNC");
        // A non-numeric reference passes as it is, and é becomes the single byte 0xE9. The literal
        // is split after each \xE9 so the following letters are not read as more hex digits of the
        // escape.
        QTest::newRow("référence texte inchangée, accents en Latin-1")
            << "17" << QStringLiteral("Chaussure sécurité") << QStringLiteral("AB-12") << QStringLiteral("Atelier")
            << 1 << document("Chaussure s\xE9"
                             "curit\xE9",
                   "AB-12", "1", "Atelier");
        // Characters outside Latin-1 become ?, and the reference is trimmed before the numeric
        // check (" 42 " gives 18 digits ending in 42). & in the service becomes &amp;, and sale
        // 904211 fills the 16-digit DOCNUM.
        QTest::newRow("hors Latin-1 remplacé, & échappé")
            << "904211" << QStringLiteral("Masque 日本") << QStringLiteral(" 42 ") << QStringLiteral("R&D")
            << 12 << document("Masque ??", "000000000000000042", "12", "R&amp;D", "0000000000904211");
        // The 25th character is "&": its whole escape stays; the "<" after it is cut whole.
        QTest::newRow("coupe après un échappement entier")
            << "17" << QStringLiteral("Lunettes anti-buées R&D &<b>") << QStringLiteral("<x>") << QStringLiteral("A<B")
            << 1 << document("Lunettes anti-bu\xE9"
                             "es R&amp;D &amp;",
                   "&lt;x&gt;", "1", "A&lt;B");
        // Control characters other than tab are removed before the cut, so only the remaining 25
        // characters count. Counted: "Gants nitrile" is 13, the tab is the 14th, and "bleus taill"
        // fills 15 to 25. \x0b also disappears from the service, leaving PNC.
        QTest::newRow("caractères de contrôle retirés avant la coupe")
            << "17" << QStringLiteral("Gants\x01\x02\x1b nitrile\tbleus taille 9 boite") << QStringLiteral("4711")
            << QStringLiteral("P\x0bNC") << 1 << document("Gants nitrile\tbleus taill", "000000000000004711", "1", "PNC");
    }

    void documentOctetPourOctet()
    {
        QFETCH(QString, numVente);
        QFETCH(QString, designation);
        QFETCH(QString, reference);
        QFETCH(QString, service);
        QFETCH(int, quantite);
        QFETCH(QByteArray, attendu);
        // documentIDoc is called without any station or settings, so these checks depend only on
        // its arguments.
        QCOMPARE(ExportSAPCorvo::documentIDoc(QDate(2026, 12, 7), numVente, designation, reference, service, quantite), attendu);
    }

    // Whatever the texts hold, the receiver parses one document with the
    // fields it expects, and reads back the values as they were (cut).
    void documentToujoursBienForme_data()
    {
        // Each row tries to break out of its element: injected closing tags, CDATA and comment
        // openers, entity-looking text, and control characters that XML 1.0 forbids.
        QTest::addColumn<QString>("designation");
        QTest::addColumn<QString>("service");
        QTest::newRow("balises injectées") << QStringLiteral("</BKTXT><BWART>999</BWART>") << QStringLiteral("</KOSTL><BWART>1</BWART><KOSTL>");
        QTest::newRow("fin de CDATA et commentaire") << QStringLiteral("]]> <!-- x") << QStringLiteral("<![CDATA[");
        QTest::newRow("entités") << QStringLiteral("&amp; &#0; &lt") << QStringLiteral("&nbsp;");
        QTest::newRow("contrôles interdits") << QString::fromUtf16(u"\u0000A\u0008B\u001fC") << QString::fromUtf16(u"\u000cD");
    }

    void documentToujoursBienForme()
    {
        QFETCH(QString, designation);
        QFETCH(QString, service);
        // Sale number 5 must come out as DOCNUM 0000000000000005, checked below.
        const QByteArray doc = ExportSAPCorvo::documentIDoc(QDate(2026, 12, 7), QStringLiteral("5"), designation,
            QStringLiteral("4711"), service, 2);

        const QMultiMap<QString, QString> valeurs = elements(doc);
        QVERIFY2(!valeurs.contains(QStringLiteral("erreur")), qPrintable(valeurs.value(QStringLiteral("erreur"))));
        // Exactly one BWART, with value 201, shows that no injected BWART became an element.
        QCOMPARE(valeurs.values(QStringLiteral("BWART")), QStringList { QStringLiteral("201") });
        auto propre = [](QString texte) {
            // Drops code points below 0x20 except tab, LF and CR, the same set XML 1.0 excludes
            // from text, so the expected values match what the export keeps.
            texte.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
            return texte;
        };
        // The reader decodes the escapes, so the parsed BKTXT must equal the cleaned raw text cut
        // at 25 characters. This holds only if the cut counts characters before escaping.
        QCOMPARE(valeurs.values(QStringLiteral("BKTXT")), QStringList { propre(designation).left(25) });
        QCOMPARE(valeurs.values(QStringLiteral("KOSTL")), QStringList { propre(service) });
        QCOMPARE(valeurs.values(QStringLiteral("DOCNUM")), QStringList { QStringLiteral("0000000000000005") });
    }

    // The sale returns at once with the document kept; the worker posts it
    // and it leaves NonEnvoyes once SAP took it.
    void postEnArrierePlan()
    {
        StationCorvo t;
        DossierStation recu;
        // Peer in mode 200 accepts the post and writes each request it gets as requete-N.bin and
        // requete-N.txt in recu's folder.
        PairErp http({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(http.port() > 0);
        t.configurer(http.port());
        ExportSAPCorvoDiffere envois(t.station);
        QSignalSpy fins(&envois, &ExportSAPCorvoDiffere::posteTermine);

        envois.ExportToSapXML(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"), QStringLiteral("PNC"), 2);

        // ExportToSapXML returns before the post ends: the worker is still busy and the document
        // is already on disk.
        QVERIFY(envois.enCours());
        QCOMPARE(t.gardes().size(), 1);
        QVERIFY(attendrePost(t, fins, 0));
        QCOMPARE(recu.lire(QStringLiteral("requete-1.bin")), document("Gants", "000000000000004711", "2", "PNC"));
        // The .txt file holds the request target on one line and the content type on the next.
        QCOMPARE(recu.lire(QStringLiteral("requete-1.txt")), (RepSAP + QStringLiteral("\ntext/xml; charset=ISO-8859-1\n")).toUtf8());
        // Responselog.txt records the status and body of the answer, each line ending in CRLF.
        QCOMPARE(t.dossier.lire(QStringLiteral("ExportSAP/Responselog.txt")), QByteArray("HTTP 200\r\n<reponse statut='200'/>\r\n"));
        QVERIFY(t.gardes().isEmpty());
        QVERIFY(t.lignesJournal().isEmpty());
    }

    // A post SAP does not take keeps its document; the outage is logged
    // once, the tries come back after growing pauses, later sales wait for
    // them, and once SAP answers every kept document goes, unchanged.
    void postRate_documentGardeEtReessaye_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("raison");
        QTest::newRow("login refusé") << QStringLiteral("200") << QStringLiteral("faux") << QStringLiteral("HTTP 401");
        QTest::newRow("erreur du serveur") << QStringLiteral("500") << QStringLiteral("K37PWQ9D") << QStringLiteral("HTTP 500");
        QTest::newRow("serveur muet") << QStringLiteral("muet") << QStringLiteral("K37PWQ9D") << QStringLiteral("Timeout");
        // The peer streams without end; the reason names the 1048576-byte cap at which the post
        // gives up.
        QTest::newRow("réponse sans fin") << QStringLiteral("sans-fin") << QStringLiteral("K37PWQ9D") << QStringLiteral("1048576 octets");
        // A null mode makes pairHttp return no peer, so portLibre's closed port makes the
        // connection fail.
        QTest::newRow("serveur injoignable") << QString() << QStringLiteral("K37PWQ9D") << QStringLiteral("Couldn't connect");
    }

    void postRate_documentGardeEtReessaye()
    {
        QFETCH(QString, mode);
        QFETCH(QString, motDePasse);
        QFETCH(QString, raison);
        StationCorvo t;
        DossierStation recu;
        const std::unique_ptr<PairErp> http = pairHttp(recu, mode);
        QVERIFY(!http || http->port() > 0);
        // DelaiSecondes 1 keeps the silent and endless-answer cases short.
        t.configurer(http ? http->port() : portLibre(), motDePasse, 1);
        ExportSAPCorvoDiffere envois(t.station);
        QSignalSpy fins(&envois, &ExportSAPCorvoDiffere::posteTermine);

        envois.ExportToSapXML(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"), QStringLiteral("PNC"), 2);
        QVERIFY(!attendrePost(t, fins, 0));

        QStringList gardes = t.gardes();
        QCOMPARE(gardes.size(), 1);
        // The kept file name carries the sale number after a dash.
        QVERIFY(gardes[0].contains(QLatin1String("-17")));
        const QByteArray garde17 = t.dossier.lire(QStringLiteral("ExportSAP/NonEnvoyes/") + gardes[0]);
        QCOMPARE(garde17, document("Gants", "000000000000004711", "2", "PNC"));
        const QString errorlog = QString::fromLatin1(t.dossier.lire(QStringLiteral("ExportSAP/errorlog.txt")));
        // errorlog.txt must give both the reason (in any case) and the kept file's name.
        QVERIFY2(errorlog.contains(raison, Qt::CaseInsensitive) && errorlog.contains(gardes[0]), qPrintable(errorlog));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ExportToSapXML") });
        QVERIFY(t.lignesJournal().constFirst().contains(gardes[0]));
        // After the first failure the pause equals PauseInitialeS; it doubles on each later
        // failure.
        QCOMPARE(envois.pauseS(), ExportSAPCorvoDiffere::PauseInitialeS);

        // A sale during the outage is kept and waits for the next try.
        t.horloge.avancer(10000);
        envois.ExportToSapXML(QStringLiteral("18"), QStringLiteral("Masque"), QStringLiteral("12"), QStringLiteral("PNC"), 1);
        QVERIFY(!envois.enCours());
        QCOMPARE(t.gardes().size(), 2);

        // The next try fails again: a longer pause, no second error-log line.
        t.horloge.avancer((ExportSAPCorvoDiffere::PauseInitialeS - 10) * 1000 - 1);
        QCOMPARE(fins.size(), 1);
        t.horloge.avancer(1);
        // Only one more emission is awaited here. The final count of four (two failures, then two
        // successes) shows that a failed retry stops after the oldest document instead of trying
        // the second.
        QVERIFY(!attendrePost(t, fins, 1));
        QCOMPARE(envois.pauseS(), 2 * ExportSAPCorvoDiffere::PauseInitialeS);
        // The outage stays at one journal line although the retry failed as well.
        QCOMPARE(t.lignesJournal().size(), 1);

        // SAP is back: at the next try both go, oldest first, byte for byte as kept.
        DossierStation recuEnsuite;
        PairErp bon({ QStringLiteral("http"), recuEnsuite.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(bon.port() > 0);
        t.configurer(bon.port());
        gardes = t.gardes();
        // Sale 18's bytes are read now, because its file disappears once the post succeeds.
        const QByteArray garde18 = t.dossier.lire(QStringLiteral("ExportSAP/NonEnvoyes/") + gardes[1]);
        // Moves the clock by the doubled pause, the time the next try is due.
        t.horloge.avancer(2 * ExportSAPCorvoDiffere::PauseInitialeS * 1000);
        QVERIFY(attendrePost(t, fins, 3));
        // Emission index 2 is the first success, for the oldest kept document.
        QCOMPARE(fins.at(2).constFirst().toBool(), true);
        QVERIFY(t.gardes().isEmpty());
        // The new peer numbers its requests from 1, so requete-1.bin holds sale 17 and
        // requete-2.bin holds sale 18.
        QCOMPARE(recuEnsuite.lire(QStringLiteral("requete-1.bin")), garde17);
        QCOMPARE(recuEnsuite.lire(QStringLiteral("requete-2.bin")), garde18);
        QVERIFY(garde18.contains("<DOCNUM>0000000000000018</DOCNUM>"));
        // A successful round resets the pause to 0.
        QCOMPARE(envois.pauseS(), 0);
    }

    // A stop cancels the post in flight at once and keeps its document; it is no failure to log.
    void arretAnnuleLePostEnCours()
    {
        StationCorvo t;
        DossierStation recu;
        PairErp muet({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("muet") });
        QVERIFY(muet.port() > 0);
        // DelaiSecondes 60 ensures only the stop, never the timeout, can end the post within the
        // 2000 ms bound checked below.
        t.configurer(muet.port(), QStringLiteral("K37PWQ9D"), 60);
        JetonArret arret;
        ExportSAPCorvoDiffere envois(t.station, &arret);
        QSignalSpy fins(&envois, &ExportSAPCorvoDiffere::posteTermine);
        envois.ExportToSapXML(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"), QStringLiteral("PNC"), 2);
        // Real time, not the test clock, so the worker can connect to the silent peer before the
        // stop is asked.
        QTest::qWait(300);

        QElapsedTimer chrono;
        chrono.start();
        arret.demander();
        QVERIFY(fins.wait(5000));

        // A finish under 2000 ms proves the stop cancelled the post rather than waiting out the 60
        // s delay.
        QVERIFY2(chrono.elapsed() < 2000, qPrintable(QString::number(chrono.elapsed())));
        QCOMPARE(fins.constLast().constFirst().toBool(), false);
        QCOMPARE(t.gardes().size(), 1);
        QVERIFY(t.lignesJournal().isEmpty());
    }

    // The resend command posts the kept documents on its own thread, as they are.
    void renvoiALaDemande()
    {
        StationCorvo t;
        // Closed port and a 1 s delay, so the first resend fails quickly.
        t.configurer(portLibre(), QStringLiteral("K37PWQ9D"), 1);
        ExportSAPCorvo corvo(t.station);
        QString nom;
        // garder writes the document without posting it and returns the kept file's name through
        // nom.
        QVERIFY(corvo.garder(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"), QStringLiteral("PNC"), 2, nom));
        int envoyes = -1;
        int restants = -1;
        // renvoyerDocuments fills both counts before it returns; the -1 starting values show they
        // were written.
        corvo.renvoyerDocuments(envoyes, restants);
        QCOMPARE(envoyes, 0);
        QCOMPARE(restants, 1);
        QVERIFY(t.lignesJournal().constFirst().contains(nom));

        DossierStation recu;
        PairErp bon({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(bon.port() > 0);
        t.configurer(bon.port());
        // Same instance, with the settings now aimed at a working peer: the kept document goes and
        // the folder empties.
        corvo.renvoyerDocuments(envoyes, restants);
        QCOMPARE(envoyes, 1);
        QCOMPARE(restants, 0);
        QVERIFY(t.gardes().isEmpty());
        QCOMPARE(recu.lire(QStringLiteral("requete-1.bin")), document("Gants", "000000000000004711", "2", "PNC"));
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestExportSAPCorvo)
#include "tst_exportsapcorvo.moc"
