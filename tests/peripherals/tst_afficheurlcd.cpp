/*
 * Tests the LCD path: the bytes a display driver writes to a parallel port, their order and their
 * virtual instants, and how a display sink turns two text lines into those bytes. Some cases go
 * through a simulated libinpout.so in a station folder and read back the lcd.bin file it writes.
 * Others use a port that records each byte with its instant on a virtual clock. Nothing waits on
 * real time: cases advance the clock to run the scheduled writes. The expected streams are built
 * from octetsDe and initialisation.
 */
#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "peripherals/AfficheurLCD.h"
#include "peripherals/PortParallele.h"
#include "peripherals/PortParalleleInpout.h"
#include "peripherals/SortieLCD.h"
#include "simulation/EcranLCDSimule.h"

#include <QTest>
#include <QTimer>

namespace {

using Octets = QList<int>;

// A port that notes each byte with the virtual instant it was written at.
class PortEnregistre : public PortParallele
{
public:
    explicit PortEnregistre(const HorlogeVirtuelle& horloge)
        : m_horloge(horloge)
        , m_depart(horloge.maintenant())
    {
    }

    // Records the port, the byte and the milliseconds elapsed on the virtual clock since
    // construction, so a case can check both the content and the pauses between bytes.
    void Out32(uint16_t port, uint8_t valeur) override
    {
        ports.append(port);
        octets.append(valeur);
        instants.append(m_depart.msecsTo(m_horloge.maintenant()));
    }

    QList<int> ports;
    Octets octets;
    QList<qint64> instants;

private:
    // Held by reference, so the clock must outlive the port.
    const HorlogeVirtuelle& m_horloge;
    QDateTime m_depart;
};

// The 6 bytes of one value: each half written, then raised and lowered.
Octets octetsDe(int valeur, int selection)
{
    // Characters pass selection 1 and commands pass 0, which lands in the low bits of both halves.
    // For "A" (65 = 0x41) with selection 1, haut = 0x40|1 = 65 and bas = 0x10|1 = 17, giving 65,
    // 67, 65, 17, 19, 17.
    const int haut = (valeur & 0xF0) | selection;
    const int bas = ((valeur & 0x0F) << 4) | selection;
    return { haut, haut | 2, haut, bas, bas | 2, bas };
}

Octets initialisation()
{
    // A single 0 byte comes first, then four commands of 6 bytes each, which makes 25 bytes in
    // all.
    Octets attendus { 0 };
    for (int commande : { 40, 12, 6, 1 })
        attendus += octetsDe(commande, 0);
    return attendus;
}

Octets lireLcdBin(const DossierStation& dossier, QList<int>* ports = nullptr)
{
    const QByteArray brut = dossier.lire(QStringLiteral("lcd.bin"));
    Octets valeurs;
    // lcd.bin holds 3-byte records: the port as two bytes, low byte first, then the value. A
    // trailing record shorter than 3 bytes is ignored.
    for (qsizetype i = 0; i + 2 < brut.size(); i += 3) {
        if (ports)
            ports->append(static_cast<uint8_t>(brut[i]) | (static_cast<uint8_t>(brut[i + 1]) << 8));
        valeurs.append(static_cast<uint8_t>(brut[i + 2]));
    }
    return valeurs;
}

const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

// The whole LCD path of a station folder: the simulated port library, the
// display driver and the display sink.
struct LcdSimule
{
    DossierStation dossier;
    // Members are built in declaration order. The library is therefore already in the folder when
    // the port is built, and the clock exists before the station and the driver that hold it.
    bool installe = installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so"));
    HorlogeVirtuelle horloge { Depart };
    Afficheur afficheur;
    Station station { dossier.dossier(), horloge, afficheur };
    PortParalleleInpout port { station };
    AfficheurLCD lcd { port, horloge };
    SortieLCD sortie { lcd };
};

} // namespace

class TestAfficheurLCD : public QObject
{
    Q_OBJECT

private slots:
    // Cleared so that no value from the environment is in place while the cases build their
    // stations.
    void initTestCase() { qunsetenv("VOVIZUDE_DOSSIER"); }

    // Command 1 and the character "A" through libinpout.so, byte for byte.
    void octetsEcritsSurLePortParallele_data()
    {
        QTest::addColumn<bool>("commande");
        QTest::addColumn<int>("valeur");
        QTest::addColumn<Octets>("attendus");
        // Command 1 has a zero high half, so the first three bytes are 0, 2, 0. Its low half
        // shifted up gives 16, 18, 16.
        QTest::newRow("commande 1") << true << 1 << Octets { 0, 2, 0, 16, 18, 16 };
        QTest::newRow("caractere A") << false << 65 << Octets { 65, 67, 65, 17, 19, 17 };
        QTest::newRow("commande 192") << true << 192 << Octets { 192, 194, 192, 0, 2, 0 };
        QTest::newRow("caractere e aigu (1)") << false << 1 << Octets { 1, 3, 1, 17, 19, 17 };
    }

    void octetsEcritsSurLePortParallele()
    {
        QFETCH(bool, commande);
        QFETCH(int, valeur);
        QFETCH(Octets, attendus);
        LcdSimule lcdSimule;
        QVERIFY(lcdSimule.installe);
        QVERIFY(lcdSimule.port.estCharge());
        const DossierStation& dossier = lcdSimule.dossier;
        AfficheurLCD& lcd = lcdSimule.lcd;

        const auto octet = static_cast<uint8_t>(valeur);
        // No clock advance follows: executer has already written all six bytes by the time lcd.bin
        // is read.
        lcd.executer(commande ? AfficheurLCD::CommandeLCD(octet) : AfficheurLCD::DonneeLCD(octet));

        QList<int> ports;
        QCOMPARE(lireLcdBin(dossier, &ports), attendus);
        // Every byte must go to port 888.
        QCOMPARE(ports, QList<int>(attendus.size(), 888));
    }

    // The controller's pauses (16 ms after the reset, 2 ms after each
    // command, none after a character) are kept by the clock's timers.
    void pausesDuControleurTenuesParLaMinuterie()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);

        sortie.afficher(QStringLiteral("AB"), QString());
        horloge.avancer(100);

        QCOMPARE(port.octets.mid(0, initialisation().size()), initialisation());
        QCOMPARE(port.ports, QList<int>(port.octets.size(), 888));
        // The reset byte goes out at 0 ms and the first command 16 ms later. Each further command
        // follows 2 ms after the previous one, giving 16, 18, 20 and 22. Both characters then go
        // out at 24 ms, since characters take no pause.
        const QList<qint64> attendus = QList<qint64> { 0 } + QList<qint64>(6, 16) + QList<qint64>(6, 18)
            + QList<qint64>(6, 20) + QList<qint64>(6, 22) + QList<qint64>(12, 24);
        QCOMPARE(port.instants.mid(0, attendus.size()), attendus);
        QVERIFY(!sortie.envoiEnCours());
    }

    void initialisationRemetAZeroAttend16MsPuisQuatreCommandes()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);

        sortie.initialiser();
        horloge.avancer(100);

        QCOMPARE(port.octets, initialisation());
        const QList<qint64> attendus = QList<qint64> { 0 } + QList<qint64>(6, 16) + QList<qint64>(6, 18)
            + QList<qint64>(6, 20) + QList<qint64>(6, 22);
        QCOMPARE(port.instants, attendus);
    }

    // Showing a message returns at once: no event, no timer and no time
    // passes inside the call; the bytes follow on the clock's timers.
    void afficherRevientAussitotSansBoucleDEvenements()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);
        bool evenementServi = false;
        QTimer::singleShot(0, &sortie, [&] { evenementServi = true; });
        bool scripteServi = false;
        horloge.programmer(0, [&] { scripteServi = true; });

        sortie.afficher(QStringLiteral("PASSEZ VOTRE BADGE !"), QStringLiteral("10:00"));

        // Neither the zero-delay Qt timer nor the clock's zero-delay task ran inside afficher.
        // Only the reset byte has been written so far.
        QVERIFY(!evenementServi);
        QVERIFY(!scripteServi);
        QCOMPARE(Depart.msecsTo(horloge.maintenant()), 0);
        QCOMPARE(port.octets, Octets { 0 });
        QVERIFY(sortie.envoiEnCours());
        horloge.avancer(100);
        QVERIFY(!sortie.envoiEnCours());
        // This is 25 initialisation bytes plus 41 values of 6 bytes each: the 20 characters of the
        // first line, the 192 command and the second line padded to 20.
        QCOMPARE(port.octets.size(), initialisation().size() + 6 * 41);
    }

    // A station that ends sends what was under way and its last text whole,
    // without an event loop.
    void terminerEnvoiEcritToutAussitot()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);
        sortie.afficher(QStringLiteral("A"), QString());
        sortie.afficher(QStringLiteral("HORS SERVICE"), QString());

        // terminerEnvoi flushes the pending "A" and then the queued "HORS SERVICE" before it
        // returns. The reference below sends the same two messages one after the other, giving
        // each time to finish.
        sortie.terminerEnvoi();

        QVERIFY(!sortie.envoiEnCours());
        // This reference shares the clock. The first sink has nothing left to send, so advancing
        // the clock adds no bytes to its port.
        PortEnregistre attendu(horloge);
        AfficheurLCD reference(attendu, horloge);
        SortieLCD sortieReference(reference);
        sortieReference.afficher(QStringLiteral("A"), QString());
        horloge.avancer(100);
        sortieReference.afficher(QStringLiteral("HORS SERVICE"), QString());
        horloge.avancer(100);
        QCOMPARE(port.octets, attendu.octets);
    }

    void messageReinitialiseEfface20CaracteresLigneSuivante20Caracteres()
    {
        LcdSimule lcdSimule;
        QVERIFY(lcdSimule.installe);
        const DossierStation& dossier = lcdSimule.dossier;
        Station& station = lcdSimule.station;
        Afficheur& afficheur = lcdSimule.afficheur;
        SortieLCD& sortie = lcdSimule.sortie;
        afficheur.ajouterSortie(&sortie);

        station.AffichezMessage(true, QStringLiteral("PASSEZ VOTRE BADGE !"), QStringLiteral("      10:00:00"));
        lcdSimule.horloge.avancer(100);

        Octets attendus = initialisation();
        for (QChar c : QStringLiteral("PASSEZ VOTRE BADGE !"))
            attendus += octetsDe(c.unicode(), 1);
        // After a full 20-character first line comes command 192, then the second line padded with
        // spaces to 20.
        attendus += octetsDe(192, 0);
        for (QChar c : QStringLiteral("      10:00:00      "))
            attendus += octetsDe(c.unicode(), 1);
        QCOMPARE(lireLcdBin(dossier), attendus);
    }

    void deuxLignesVidesEffacentSansRienEnvoyerDAutre()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);

        sortie.afficher(QString(), QString());
        horloge.avancer(100);

        QCOMPARE(port.octets, initialisation());
    }

    // A message asked for while the display waits (a timer fired inside
    // the wait) goes out after the current one, never interleaved with it;
    // of several that pile up only the latest is sent.
    void messageDemandePendantUnEnvoiPartEnsuiteEtLeDernierGagne()
    {
        HorlogeVirtuelle horloge(Depart);
        PortEnregistre port(horloge);
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);
        // Fires 5 ms in, while the driver is still waiting out the 16 ms after the reset.
        horloge.programmer(5, [&] {
            sortie.afficher(QStringLiteral("B"), QString());
            sortie.afficher(QStringLiteral("C"), QString());
        });

        sortie.afficher(QStringLiteral("A"), QString());
        horloge.avancer(200);

        PortEnregistre attendu(horloge);
        AfficheurLCD reference(attendu, horloge);
        SortieLCD sortieReference(reference);
        // The expected stream is "A" then "C"; "B" is never sent.
        sortieReference.afficher(QStringLiteral("A"), QString());
        horloge.avancer(100);
        sortieReference.afficher(QStringLiteral("C"), QString());
        horloge.avancer(100);
        QCOMPARE(port.octets, attendu.octets);
    }

    // What the display shows, rebuilt from lcd.bin as the simulator panel
    // does: the sequence drives a 4-bit controller to the expected rows.
    void ecranRelitLesMessagesDeLcdBin_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("rangee1");
        QTest::addColumn<QString>("rangee2");
        QTest::newRow("attente: l'heure sur la deuxieme rangee")
            << QStringList { "PASSEZ VOTRE BADGE !", "      10:42:07" } << QStringLiteral("PASSEZ VOTRE BADGE !")
            << QStringLiteral("      10:42:07      ");
        // A first line shorter than 20 characters leaves the second line's text running on from it
        // in the first row, as the rows read back show.
        QTest::newRow("premiere ligne courte")
            << QStringList { "BONJOUR", "DUPONT" } << QStringLiteral("BONJOURDUPONT       ") << QString(20, u' ');
        QTest::newRow("accents") << QStringList { "Entrée refusée à", "l'élève Noël" }
                                 << QStringLiteral("Entrée refusée àl'él") << QStringLiteral("ève Noël            ");
        QTest::newRow("le dernier message remplace le precedent")
            << QStringList { "PREMIER MESSAGE LONG", "SUR DEUX LIGNES", "COURT", "" } << QStringLiteral("COURT               ")
            << QString(20, u' ');
        QTest::newRow("deux lignes vides: ecran efface")
            << QStringList { "QUELQUE CHOSE", "ICI", "", "" } << QString(20, u' ') << QString(20, u' ');
    }

    void ecranRelitLesMessagesDeLcdBin()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, rangee1);
        QFETCH(QString, rangee2);
        LcdSimule lcdSimule;
        QVERIFY(lcdSimule.installe);
        const DossierStation& dossier = lcdSimule.dossier;
        SortieLCD& sortie = lcdSimule.sortie;
        EcranLCDSimule ecran;

        // Messages are taken in pairs, and an odd last one is ignored. Each pair gets 100 ms and
        // is read back at once, so the simulated screen sees every step.
        for (qsizetype i = 0; i + 1 < messages.size(); i += 2) {
            sortie.afficher(messages[i], messages[i + 1]);
            lcdSimule.horloge.avancer(100);
            QVERIFY(ecran.lireFichier(dossier.chemin(QStringLiteral("lcd.bin"))));
        }

        QCOMPARE(ecran.ligne(0), rangee1);
        QCOMPARE(ecran.ligne(1), rangee2);
        // Nothing has been written since the last read, so a further read must return false.
        QVERIFY(!ecran.lireFichier(dossier.chemin(QStringLiteral("lcd.bin"))));
    }
};

QTEST_GUILESS_MAIN(TestAfficheurLCD)
#include "tst_afficheurlcd.moc"
