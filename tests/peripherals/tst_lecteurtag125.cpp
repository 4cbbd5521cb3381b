/*
 * Tests the tag reader against a simulated vendor library copied into a temporary station folder.
 * The simulator is steered through files in that folder: lecteurs.ini holds the tag on the reader,
 * simulateur.ini makes a named call return an error code, and t4w.log records each call with its
 * result, which appels reads back. The station runs on a virtual clock, so time spent after a
 * failure can be measured exactly. Cases cover the static texteTag conversion, the init and read
 * sequence, the site password setting, init and read failures, and a missing library.
 */
#include "support/BibliothequeSimulee.h"
#include "support/StationPeripherique.h"

#include "core/HorlogeVirtuelle.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/LecteurTag125.h"

#include <QTest>

namespace {

// Start of the virtual clock; only the seconds that pass from it are checked.
const QDateTime Depart(QDate(2026, 3, 2), QTime(10, 0));

// A station on port 3 with the simulated tag reader in its folder.
struct Banc
{
    // Port 3 is the port the library receives as COM3:; installe records whether the simulated
    // library was copied in.
    explicit Banc(const QString& simulateurIni = {})
        : station(QStringLiteral("/dev/null"), QStringLiteral("[PortCom]\nPortLecteurBadge=3\n"), Depart)
        , lecteur(station.station)
    {
        installe = installerBibliothequeSimulee(station.dossier, QLatin1String(LecteurTag125::NomFichier));
        if (!simulateurIni.isEmpty())
            station.dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateurIni);
    }

    void presenter(const QByteArray& hexa) const
    {
        station.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"), QStringLiteral("[Tag125]\nDonnees=") + QString::fromLatin1(hexa) + '\n');
    }

    // The calls the simulator received, without their date.
    QStringList appels() const
    {
        QStringList lignes;
        // section(' ', 2) keeps the text from the third space-separated field onward, and empty
        // lines are skipped.
        for (const QString& ligne : QString::fromLatin1(station.dossier.lire(QStringLiteral("t4w.log"))).split('\n', Qt::SkipEmptyParts))
            lignes << ligne.section(QLatin1Char(' '), 2).trimmed();
        return lignes;
    }

    StationPeripherique<HorlogeVirtuelle> station;
    LecteurTag125 lecteur;
    bool installe = false;
};

} // namespace

class TestLecteurTag125 : public QObject
{
    Q_OBJECT

private slots:
    void texteTag_data()
    {
        QTest::addColumn<QByteArray>("donnees");
        QTest::addColumn<QString>("texte");
        QTest::newRow("tag connu") << QByteArray::fromHex("FF000A1009AB0F10FFFEC3800B050C7D")
                                   << QStringLiteral("FF00A1009ABF10FFFEC380B05C7D");
        QTest::newRow("chiffres seuls") << QByteArray::fromHex("00010203040506070809000102030405")
                                        << QStringLiteral("00010203040506070809000102030405");
        QTest::newRow("lettres seules") << QByteArray::fromHex("0A0B0C0D0E0F0A0B0C0D0E0F0A0B0C0D")
                                        << QStringLiteral("ABCDEFABCDEFABCD");
        // A 17th byte is ignored.
        QTest::newRow("seize octets, pas plus") << QByteArray::fromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF01")
                                                << QStringLiteral("FF").repeated(16);
    }

    void texteTag()
    {
        QFETCH(QByteArray, donnees);
        QFETCH(QString, texte);
        QCOMPARE(LecteurTag125::texteTag(donnees), texte);
    }

    void initialisationEtLecture()
    {
        Banc banc;
        QVERIFY(banc.installe);
        QVERIFY(banc.lecteur.InitLecteurTag125());
        banc.presenter("FF000A1009AB0F10FFFEC3800B050C7D");
        QCOMPARE(banc.lecteur.LireTag125(), QStringLiteral("FF00A1009ABF10FFFEC380B05C7D"));
        // Closing twice releases the library once: the log holds a single T4DeInit.
        banc.lecteur.fermer();
        banc.lecteur.fermer();
        const QStringList appels = banc.appels();
        QCOMPARE(appels.value(0), QStringLiteral("T4Init port COM3:"));
        // After the port line come the calls in a fixed order: init, reset, tag driver 16, select
        // with password, then a read with arguments 0 and 4, and finally release.
        QCOMPARE(appels.mid(1), (QStringList { "T4Init() = 0", "T4ConfigurationReset() = 0", "T4SetTagDriver(16) = 0", "T4SelectTagPW() = 0", "T4ReadData(0, 4) = 0", "T4DeInit() = 0" }));
    }

    // Each site's tags have their own password: the setting's, or the
    // default one when the setting is empty.
    void motDePasse_data()
    {
        QTest::addColumn<QString>("reglage");
        QTest::addColumn<QString>("motDePasseTag");
        QTest::addColumn<bool>("lu");
        QTest::newRow("défaut") << QString() << QStringLiteral("2C9A417E") << true;
        // A lowercase setting matches the uppercase tag password, so case is ignored.
        QTest::newRow("réglé") << QStringLiteral("0011aabb") << QStringLiteral("0011AABB") << true;
        QTest::newRow("défaut, tag d'un autre site") << QString() << QStringLiteral("0011AABB") << false;
        QTest::newRow("réglé, tag par défaut") << QStringLiteral("0011AABB") << QStringLiteral("2C9A417E") << false;
    }

    void motDePasse()
    {
        QFETCH(QString, reglage);
        QFETCH(QString, motDePasseTag);
        QFETCH(bool, lu);
        Banc banc;
        // The setting is rewritten before InitLecteurTag125, which is where the password setting
        // is read.
        banc.station.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[PortCom]\nPortLecteurBadge=3\n[Badge]\nMotDePasseTag125=") + reglage + QLatin1Char('\n'));
        QVERIFY(banc.lecteur.InitLecteurTag125());
        banc.station.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"),
            QStringLiteral("[Tag125]\nDonnees=FF000A1009AB0F10FFFEC3800B050C7D\nMotDePasse=") + motDePasseTag + QLatin1Char('\n'));
        QCOMPARE(banc.lecteur.LireTag125(), lu ? QStringLiteral("FF00A1009ABF10FFFEC380B05C7D") : QString());
        // A password mismatch returns empty and shows "ERREUR LECTURE BADGE"; a match shows
        // nothing.
        QCOMPARE(banc.station.ecran.aAffiche(QStringLiteral("ERREUR LECTURE BADGE"), QString()), !lu);
    }

    void motDePasseMalForme_data()
    {
        QTest::addColumn<QString>("reglage");
        // Only exactly eight hex digits are accepted.
        QTest::newRow("7 chiffres") << QStringLiteral("2C9A417");
        QTest::newRow("pas hexadécimal") << QStringLiteral("2C9A417G");
        QTest::newRow("trop long") << QStringLiteral("2C9A417E00");
    }

    void motDePasseMalForme()
    {
        QFETCH(QString, reglage);
        Banc banc;
        banc.station.dossier.ecrireTexte(QStringLiteral("automat.ini"), QStringLiteral("[Badge]\nMotDePasseTag125=") + reglage + QLatin1Char('\n'));
        QVERIFY(!banc.lecteur.InitLecteurTag125());
        // The station is out of order, and the secret stays out of the log.
        const QStringList lignes = banc.station.lignesJournal();
        QCOMPARE(lignes, QStringList { QStringLiteral("InitLecteurTag125: MotDePasseTag125 : 8 chiffres hexadécimaux attendus") });
        // Init fails before the first library call, so no T4Init is logged.
        QVERIFY(banc.appels().isEmpty());
    }

    void champVide()
    {
        // An empty field reads as zeros: a text the service loop leaves alone.
        Banc banc;
        QVERIFY(banc.lecteur.InitLecteurTag125());
        QCOMPARE(banc.lecteur.LireTag125(), QStringLiteral("00").repeated(16));
        QVERIFY(banc.station.ecran.messages().isEmpty());
    }

    void initialisationEchouee_data()
    {
        QTest::addColumn<QString>("echec");
        QTest::addColumn<QString>("dernierAppel");
        QTest::newRow("T4Init") << QStringLiteral("T4Init") << QStringLiteral("T4Init() = 5");
        QTest::newRow("T4ConfigurationReset") << QStringLiteral("T4ConfigurationReset") << QStringLiteral("T4ConfigurationReset() = 5");
        QTest::newRow("T4SetTagDriver") << QStringLiteral("T4SetTagDriver") << QStringLiteral("T4SetTagDriver(16) = 5");
    }

    void initialisationEchouee()
    {
        QFETCH(QString, echec);
        QFETCH(QString, dernierAppel);
        // The named call returns 5 instead of 0.
        Banc banc(QStringLiteral("[Echecs]\n") + echec + QStringLiteral("=5\n"));
        QVERIFY(!banc.lecteur.InitLecteurTag125());
        // The steps after the failed one are not run.
        QCOMPARE(banc.appels().last(), dernierAppel);
        // The log line carries the error code and the port name.
        QVERIFY(banc.station.lignesJournal().contains(QStringLiteral("InitLecteurTag125: N°: 5 COM3:")));
        // Nothing to release at exit.
        banc.lecteur.fermer();
        QCOMPARE(banc.appels().last(), dernierAppel);
        // The factory gives no reader when that reader's initialisation fails.
        QCOMPARE(FabriqueLecteurBadge::creer(banc.station.station, TypeLecteur::Tag125), nullptr);
    }

    void bibliothequeAbsente()
    {
        // No library is copied into this folder, so loading fails and LireTag125 returns empty.
        StationPeripherique<HorlogeVirtuelle> station(QStringLiteral("/dev/null"), QString(), Depart);
        LecteurTag125 lecteur(station.station);
        QVERIFY(!lecteur.InitLecteurTag125());
        QCOMPARE(lecteur.LireTag125(), QString());
        QVERIFY(station.lignesJournal().value(0).startsWith(QStringLiteral("InitLecteurTag125: ")));
    }

    void lectureEchouee_data()
    {
        QTest::addColumn<QString>("echec");
        QTest::newRow("sélection") << QStringLiteral("T4SelectTagPW");
        QTest::newRow("lecture") << QStringLiteral("T4ReadData");
    }

    void lectureEchouee()
    {
        QFETCH(QString, echec);
        Banc banc(QStringLiteral("[Echecs]\n") + echec + QStringLiteral("=7\n"));
        QVERIFY(banc.lecteur.InitLecteurTag125());
        banc.presenter("FF000A1009AB0F10FFFEC3800B050C7D");
        const QDateTime avant = banc.station.horloge.maintenant();
        QCOMPARE(banc.lecteur.LireTag125(), QString());
        QVERIFY(banc.station.ecran.aAffiche(QStringLiteral("ERREUR LECTURE BADGE"), QString()));
        // A failed select or read costs exactly one second of the virtual clock, along with the
        // screen message.
        QCOMPARE(avant.secsTo(banc.station.horloge.maintenant()), 1);
    }
};

QTEST_GUILESS_MAIN(TestLecteurTag125)
#include "tst_lecteurtag125.moc"
