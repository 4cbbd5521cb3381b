/*
 * Checks the demo simulator panel and its badge presenter against the files and pseudo-terminals
 * the station reads. A presenter writes a badge frame, and a serial port opened on its device
 * receives it. LCD text written through the parallel-port chain into lcd.bin, and drum and hatch
 * state written to etat_automate.ini, show on the panel after actualiser. Badge buttons feed
 * either the serial reader or, for tag readers, lecteurs.ini, and the fill text follows the slots
 * loaded in the test cabinets. Tests that touch files each build their own station folder.
 */
#include "support/DossierStation.h"

#include "maintenance/ArmoiresDeTest.h"

#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "demo/LecteurDemo.h"
#include "demo/PanneauSimulateur.h"
#include "demo/PreparationDemo.h"
#include "demo/PresentateurBadges.h"
#include "peripherals/AfficheurLCD.h"
#include "peripherals/PortParallele.h"
#include "peripherals/SortieLCD.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>

namespace {

// Appends records to lcd.bin the way the simulated parallel port does.
class PortVersFichier : public PortParallele
{
public:
    explicit PortVersFichier(const QString& chemin)
        : m_chemin(chemin)
    {
    }
    // Each call opens the file, appends one record and closes it again, so a reader sees every
    // record at once. A record is three bytes: the port's low byte, its high byte, then the value;
    // port 0x1234 with value 0x05 gives 34 12 05. When the file cannot be opened, the record is
    // dropped silently.
    void Out32(uint16_t port, uint8_t valeur) override
    {
        QFile fichier(m_chemin);
        if (fichier.open(QIODevice::Append)) {
            const char enregistrement[3] = { static_cast<char>(port & 0xFF), static_cast<char>(port >> 8), static_cast<char>(valeur) };
            fichier.write(enregistrement, 3);
        }
    }

private:
    QString m_chemin;
};

// Opens the presenter's device read only at 9600 baud, as the station's reader would. Returns null
// when the device cannot be opened; the QSerialPort then stays a child of parent until parent
// goes.
QSerialPort* ouvrirEsclave(const PresentateurBadges& presentateur, QObject* parent)
{
    auto* port = new QSerialPort(presentateur.peripherique(), parent);
    port->setBaudRate(QSerialPort::Baud9600);
    return port->open(QIODevice::ReadOnly) ? port : nullptr;
}

} // namespace

class TestPanneauSimulateur : public QObject
{
    Q_OBJECT

private slots:
    void presentateurEcritLaTrameDansLeLecteur()
    {
        PresentateurBadges presentateur;
        // The presenter must have its device open once constructed; erreur() supplies the reason
        // shown in the failure message.
        QVERIFY2(presentateur.estOuvert(), qPrintable(presentateur.erreur()));
        // Its device is a pseudo-terminal slave under /dev/pts/.
        QVERIFY(presentateur.peripherique().startsWith(QStringLiteral("/dev/pts/")));
        QSerialPort* lecteur = ouvrirEsclave(presentateur, this);
        QVERIFY(lecteur);
        QVERIFY(presentateur.presenter(QStringLiteral("0410007919")));
        QByteArray recu;
        // Bytes may arrive in several pieces, so they are gathered until 12 are in: ten digits
        // plus CR and LF. The wait gives up after 3000 ms.
        QVERIFY(QTest::qWaitFor([&] {
            lecteur->waitForReadyRead(10);
            recu += lecteur->readAll();
            return recu.size() >= 12;
        },
            3000));
        QCOMPARE(recu, QByteArray("0410007919\r\n"));
        delete lecteur;
    }

    void panneauMontreLcdTambourEtTrappe()
    {
        DossierStation dossier;
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        PortVersFichier port(dossier.chemin(QStringLiteral("lcd.bin")));
        AfficheurLCD lcd(port, horloge);
        SortieLCD sortie(lcd);
        LecteurDemo lecteur(TypeLecteur::Serie);
        PanneauSimulateur panneau(dossier.dossier(), lecteur,
            { { QStringLiteral("Employé connu"), QStringLiteral("0410007919") } });

        // The text goes through SortieLCD and AfficheurLCD to PortVersFichier, which appends to
        // lcd.bin in the station folder, where the panel reads it back.
        sortie.afficher(QStringLiteral("PASSEZ VOTRE BADGE !"), QStringLiteral("      10:00:00"));
        horloge.avancer(100);
        panneau.actualiser();
        QCOMPARE(panneau.ligneLCD(0), QStringLiteral("PASSEZ VOTRE BADGE !"));
        // Only what was written since is read again.
        sortie.afficher(QStringLiteral("BADGE NON "), QStringLiteral("RECONNU !"));
        horloge.avancer(100);
        panneau.actualiser();
        QCOMPARE(panneau.ligneLCD(0), QStringLiteral("BADGE NON RECONNU ! "));

        const QString etat = dossier.chemin(QStringLiteral("etat_automate.ini"));
        // The panel's drum and hatch view comes from etat_automate.ini in the station folder;
        // these keys are read at the next actualiser.
        QVERIFY(FnVeradav::EcrireIniString(etat, QStringLiteral("Tambour"), QStringLiteral("Colonne"), QStringLiteral("7")));
        QVERIFY(FnVeradav::EcrireIniString(etat, QStringLiteral("Trappe"), QStringLiteral("Ouverte"), QStringLiteral("OUI")));
        panneau.actualiser();
        const QList<QLabel*> labels = panneau.findChildren<QLabel*>();
        // True when any label of the panel contains the text. The label list is gathered once, so
        // later checks see changed texts on these labels only.
        const auto affiche = [&](const QString& texte) {
            return std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) { return l->text().contains(texte); });
        };
        QVERIFY(affiche(QStringLiteral("colonne 7")));
        QVERIFY(affiche(QStringLiteral("OUVERTE")));
        // fermerTrappe writes NON back to the file, and the label changes without another
        // actualiser.
        panneau.fermerTrappe();
        QCOMPARE(FnVeradav::LireIniString(etat, QStringLiteral("Trappe"), QStringLiteral("Ouverte"), QString()), QStringLiteral("NON"));
        QVERIFY(affiche(QStringLiteral("fermée")));
    }

    void boutonDeBadge()
    {
        DossierStation dossier;
        LecteurDemo lecteur(TypeLecteur::Serie);
        PanneauSimulateur panneau(dossier.dossier(), lecteur,
            { { QStringLiteral("Badge de maintenance"), QStringLiteral("0499999999") } });
        // The reader's own presenter device is opened, so the frame a button sends can be read on
        // the slave side.
        QSerialPort* port = ouvrirEsclave(*lecteur.presentateur(), this);
        QVERIFY(port);
        QPushButton* bouton = nullptr;
        // Buttons are found by label prefix; if several match, the last one wins.
        for (QPushButton* candidat : panneau.findChildren<QPushButton*>()) {
            if (candidat->text().startsWith(QStringLiteral("Badge de maintenance")))
                bouton = candidat;
        }
        QVERIFY(bouton);
        bouton->click();
        QByteArray recu;
        QVERIFY(QTest::qWaitFor([&] {
            port->waitForReadyRead(10);
            recu += port->readAll();
            // Reading stops at the CR LF that ends the frame.
            return recu.endsWith("\r\n");
        },
            3000));
        QCOMPARE(recu, QByteArray("0499999999\r\n"));
        delete port;
    }

    void tagsDansLeChamp_data()
    {
        // Each row gives a tag reader type with the lecteurs.ini section and key its simulator
        // library reads.
        QTest::addColumn<TypeLecteur>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::newRow("125 kHz") << TypeLecteur::Tag125 << QStringLiteral("Tag125") << QStringLiteral("Donnees");
        QTest::newRow("sans contact") << TypeLecteur::SansContact << QStringLiteral("ACR120") << QStringLiteral("Tags");
    }

    // The tag readers' field is lecteurs.ini, read by their simulator libraries.
    void tagsDansLeChamp()
    {
        QFETCH(TypeLecteur, type);
        QFETCH(QString, section);
        QFETCH(QString, cle);
        DossierStation dossier;
        LecteurDemo lecteur(type);
        // Tag readers have no serial device, so the panel's buttons write the field file instead.
        QVERIFY(lecteur.peripherique().isEmpty());
        const QList<PanneauSimulateur::Badge> badges = PreparationDemo::badges(type);
        PanneauSimulateur panneau(dossier.dossier(), lecteur, badges);
        const auto cliquer = [&](const QString& debut) {
            for (QPushButton* bouton : panneau.findChildren<QPushButton*>()) {
                if (bouton->text().startsWith(debut)) {
                    bouton->click();
                    return true;
                }
            }
            return false;
        };
        const QString fichier = dossier.chemin(QStringLiteral("lecteurs.ini"));
        QVERIFY(cliquer(QStringLiteral("Employé connu")));
        // The first badge of PreparationDemo's list is expected to be the one labelled "Employé
        // connu"; its number must land in the key.
        QCOMPARE(FnVeradav::LireIniString(fichier, section, cle, QString()), badges.value(0).second);
        QVERIFY(cliquer(QStringLiteral("Éloigner le tag")));
        // With "absent" as the default, an empty result means the key was read back empty rather
        // than the default taking its place.
        QCOMPARE(FnVeradav::LireIniString(fichier, section, cle, QStringLiteral("absent")), QString());
    }

    // Each cabinet's fill, read again at every refresh.
    void panneauMontreLeRemplissage()
    {
        // Two test cabinets, number 1 laid out by shelf and number 2 by column, plus article 1001
        // to load into them.
        ArmoiresDeTest a(ArmoiresDeTest::ini(1, 2, { 1, 1 }));
        a.armoire(1, QStringLiteral("ETAGE"), 1);
        a.armoire(2, QStringLiteral("COLONNE"), 2);
        a.article(1001, 0);
        // Nine slots of cabinet 1 are loaded: 9 of 36 is 25 %.
        for (int empl = 1; empl <= 9; ++empl)
            a.charger(1, empl, 1001);
        LecteurDemo lecteur(TypeLecteur::Serie);
        PanneauSimulateur panneau(a.dossier.dossier(), lecteur, {});
        // The text is available at once after suivreRemplissage; later loads show only after
        // actualiser.
        panneau.suivreRemplissage(a.station);
        QCOMPARE(panneau.texteRemplissage(), QStringLiteral("Armoire 1 : 9 / 36 emplacements chargés (25 %)\n"
                                                            "Armoire 2 : 0 / 90 emplacements chargés (0 %)"));
        a.charger(2, 90, 1001);
        panneau.actualiser();
        // One slot in 90 is 1.1 %, shown as 1 %.
        QVERIFY(panneau.texteRemplissage().endsWith(QStringLiteral("Armoire 2 : 1 / 90 emplacements chargés (1 %)")));
    }
};

QTEST_MAIN(TestPanneauSimulateur)
#include "tst_panneausimulateur.moc"
