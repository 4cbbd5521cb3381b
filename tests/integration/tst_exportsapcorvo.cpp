#include "data/StationDeTest.h"
#include "integration/ExportSAPCorvo.h"
#include "integration/PairsErp.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

namespace {

const QString RepSAP = QStringLiteral("/sap/xi/adapter_plain?service=Q_ZVK_FRANCE_ZEDIZE&namespace=urn:sap-com:document:sap:idoc:messages"
                                      "&interface=WMMBXY.WMMBID02&qos=EO");

QByteArray document(const QByteArray& bktxt, const QByteArray& matnr, const QByteArray& erfmg, const QByteArray& kostl)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
           "<WMMBID02>\r\n"
           "<IDOC BEGIN=\"\">\r\n"
           "<EDI_DC40 SEGMENT=\"\">\r\n"
           "<TABNAM />\r\n<DIRECT />\r\n<IDOCTYP />\r\n<MESTYP />\r\n<SNDPOR />\r\n<SNDPRT />\r\n<SNDPRN />\r\n<RCVPOR />\r\n<RCVPRN />\r\n"
           "</EDI_DC40>\r\n"
           "<E1MBXYH SEGMENT=\"\">\r\n"
           "<BLDAT>20261207</BLDAT>\r\n"
           "<BUDAT>20261207 </BUDAT>\r\n"
           "<BKTXT>" + bktxt + "</BKTXT>\r\n"
           "<TCODE>MIGO</TCODE>\r\n"
           "<E1MBXYI SEGMENT=\"\">\r\n"
           "<MATNR>" + matnr + "</MATNR>\r\n"
           "<WERKS>PFVF</WERKS>\r\n"
           "<LGORT>MMG</LGORT>\r\n"
           "<BWART>201</BWART>\r\n"
           "<ERFMG>" + erfmg + "</ERFMG>\r\n"
           "<ERFME>PCE</ERFME>\r\n"
           "<KOSTL>" + kostl + "</KOSTL>\r\n"
           "</E1MBXYI>\r\n"
           "</E1MBXYH>\r\n"
           "</IDOC>\r\n"
           "</WMMBID02>";
}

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

    QStringList gardes() const
    {
        return QDir(dossier.chemin(QStringLiteral("ExportSAP/NonEnvoyes"))).entryList(QDir::Files, QDir::Name);
    }
};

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
        QTest::addColumn<QString>("designation");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("quantite");
        QTest::addColumn<QByteArray>("attendu");

        QTest::newRow("référence numérique, désignation coupée à 25")
            << QStringLiteral("Gants nitrile bleus taille 9 boite de 100") << QStringLiteral("4711") << QStringLiteral("PNC")
            << 3 << document("Gants nitrile bleus taill", "000000000000004711", "3", "PNC");
        QTest::newRow("référence texte inchangée, accents en Latin-1")
            << QStringLiteral("Chaussure sécurité") << QStringLiteral("AB-12") << QStringLiteral("Atelier")
            << 1 << document("Chaussure s\xE9" "curit\xE9", "AB-12", "1", "Atelier");
        QTest::newRow("hors Latin-1 et & envoyés tels quels")
            << QStringLiteral("Masque 日本") << QStringLiteral(" 42 ") << QStringLiteral("R&D")
            << 12 << document("Masque ??", "000000000000000042", "12", "R&D");
    }

    void documentOctetPourOctet()
    {
        QFETCH(QString, designation);
        QFETCH(QString, reference);
        QFETCH(QString, service);
        QFETCH(int, quantite);
        QFETCH(QByteArray, attendu);
        QCOMPARE(ExportSAPCorvo::documentIDoc(QDate(2026, 12, 7), designation, reference, service, quantite), attendu);
    }

    void postAvecLoginBasique()
    {
        StationCorvo t;
        DossierStation recu;
        PairErp http({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(http.port() > 0);
        t.configurer(http.port());

        QVERIFY(ExportSAPCorvo(t.station).ExportToSapXML(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"),
            QStringLiteral("PNC"), 2));

        QCOMPARE(recu.lire(QStringLiteral("requete-1.bin")), document("Gants", "000000000000004711", "2", "PNC"));
        QCOMPARE(recu.lire(QStringLiteral("requete-1.txt")), (RepSAP + QStringLiteral("\ntext/xml; charset=ISO-8859-1\n")).toUtf8());
        QCOMPARE(t.dossier.lire(QStringLiteral("ExportSAP/Responselog.txt")), QByteArray("HTTP 200\r\n<reponse statut='200'/>\r\n"));
        QVERIFY(t.gardes().isEmpty());
        QVERIFY(t.lignesJournal().isEmpty());
    }

    void postRate_documentGardePuisRenvoye_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("raison");
        QTest::newRow("login refusé") << QStringLiteral("200") << QStringLiteral("faux") << QStringLiteral("HTTP 401");
        QTest::newRow("erreur du serveur") << QStringLiteral("500") << QStringLiteral("K37PWQ9D") << QStringLiteral("HTTP 500");
        QTest::newRow("serveur muet") << QStringLiteral("muet") << QStringLiteral("K37PWQ9D") << QStringLiteral("Timeout");
        QTest::newRow("serveur injoignable") << QString() << QStringLiteral("K37PWQ9D") << QStringLiteral("Couldn't connect");
    }

    void postRate_documentGardePuisRenvoye()
    {
        QFETCH(QString, mode);
        QFETCH(QString, motDePasse);
        QFETCH(QString, raison);
        StationCorvo t;
        DossierStation recu;
        std::unique_ptr<PairErp> http;
        if (!mode.isEmpty()) {
            http = std::make_unique<PairErp>(QStringList { QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"),
                QStringLiteral("K37PWQ9D"), mode });
            QVERIFY(http->port() > 0);
        }
        t.configurer(http ? http->port() : portLibre(), motDePasse, 1);
        ExportSAPCorvo corvo(t.station);

        QVERIFY(!corvo.ExportToSapXML(QStringLiteral("17"), QStringLiteral("Gants"), QStringLiteral("4711"), QStringLiteral("PNC"), 2));

        const QStringList gardes = t.gardes();
        QCOMPARE(gardes.size(), 1);
        QVERIFY(gardes[0].contains(QLatin1String("-17")));
        QCOMPARE(t.dossier.lire(QStringLiteral("ExportSAP/NonEnvoyes/") + gardes[0]), document("Gants", "000000000000004711", "2", "PNC"));
        const QString errorlog = QString::fromLatin1(t.dossier.lire(QStringLiteral("ExportSAP/errorlog.txt")));
        QVERIFY2(errorlog.contains(raison, Qt::CaseInsensitive) && errorlog.contains(gardes[0]), qPrintable(errorlog));
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ExportToSapXML") });
        QVERIFY(t.lignesJournal().constFirst().contains(gardes[0]));

        // Once SAP takes documents again, a person resends the kept ones.
        DossierStation recuEnsuite;
        PairErp bon({ QStringLiteral("http"), recuEnsuite.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("200") });
        QVERIFY(bon.port() > 0);
        t.configurer(bon.port());
        int envoyes = 0;
        int restants = 0;
        corvo.renvoyerDocuments(envoyes, restants);
        QCOMPARE(envoyes, 1);
        QCOMPARE(restants, 0);
        QVERIFY(t.gardes().isEmpty());
        QCOMPARE(recuEnsuite.lire(QStringLiteral("requete-1.bin")), document("Gants", "000000000000004711", "2", "PNC"));
    }
};

QTEST_GUILESS_MAIN(TestExportSAPCorvo)
#include "tst_exportsapcorvo.moc"
