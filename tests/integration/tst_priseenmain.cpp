/*
 * Tests PriseEnMain::LancerPcAnywhere, which starts a remote-control host program through a
 * HotePriseEnMain only when that host is not already active and its host file exists. On success
 * the display shows "Mode maintenance" over "ACTIF", and on failure it shows an "ECHEC" line over
 * "Mode maintenance". The spy host records each Launch path and gives scripted answers. Other
 * cases use the default Linux command host: a real shell script shows that a second call while it
 * runs displays nothing, and without a command or host file nothing is shown and one log line
 * names the method.
 */
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "integration/HoteCommandeLinux.h"
#include "integration/HotePriseEnMain.h"
#include "integration/PriseEnMain.h"

#include <QFile>
#include <QTest>

namespace {

// Appends every Launch argument to lancements and returns reussite, while estActif reports actif,
// so a case can make the host look already running or make its start fail.
class HoteEspion : public HotePriseEnMain
{
public:
    bool estActif() const override { return actif; }
    bool Launch(const QString& fichierHote) override
    {
        lancements.append(fichierHote);
        return reussite;
    }

    bool actif = false;
    bool reussite = true;
    QStringList lancements;
};

struct StationPriseEnMain
{
    // The clock is fixed at one instant so the station's time is reproducible. The recording
    // output is attached and the log created before any call, so every message and error line is
    // captured. Members are declared so that station is built last, from the folder, clock and
    // display.
    explicit StationPriseEnMain(const QString& ini = {})
        : dossier(ini)
        , horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)))
        , station(dossier.dossier(), horloge, afficheur)
    {
        afficheur.ajouterSortie(&ecran);
        dossier.creerJournal();
    }

    // Keeps only the second field of each error log line, which the tests compare with the name of
    // the method that logged it.
    QStringList journal() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes << ligne.value(1);
        return lignes;
    }

    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
};

} // namespace

class TestPriseEnMain : public QObject
{
    Q_OBJECT

private slots:
    void lancement_data()
    {
        QTest::addColumn<bool>("actif");
        QTest::addColumn<bool>("reussite");
        QTest::addColumn<QString>("ligne1");
        QTest::addColumn<QString>("ligne2");

        QTest::newRow("demarre") << false << true << "Mode maintenance"
                                 << "ACTIF";
        // The failure line is "ECHEC" padded with spaces to 20 characters and is matched exactly
        // as written.
        QTest::newRow("echec") << false << false << "ECHEC               "
                               << "Mode maintenance";
        // An already active host gets no Launch call, and an empty ligne1 means no message at all.
        QTest::newRow("deja actif") << true << true << ""
                                    << "";
    }

    void lancement()
    {
        QFETCH(bool, actif);
        QFETCH(bool, reussite);
        QFETCH(QString, ligne1);
        QFETCH(QString, ligne2);
        StationPriseEnMain s;
        // The host file is written under its default name so that the launch is actually
        // attempted.
        QVERIFY(s.dossier.ecrire(QLatin1String(PriseEnMain::FichierHoteParDefaut), "hote"));
        HoteEspion hote;
        hote.actif = actif;
        hote.reussite = reussite;

        PriseEnMain(s.station, &hote).LancerPcAnywhere();

        // Launch receives the full path of the host file inside the station folder, once, and only
        // when the host was not active.
        QCOMPARE(hote.lancements, actif ? QStringList() : QStringList { s.dossier.chemin(QLatin1String(PriseEnMain::FichierHoteParDefaut)) });
        if (ligne1.isEmpty())
            QVERIFY(s.ecran.messages().isEmpty());
        else
            QVERIFY(s.ecran.aAffiche(ligne1, ligne2));
    }

    void fichierHoteAbsent()
    {
        StationPriseEnMain s;
        HoteEspion hote;
        PriseEnMain(s.station, &hote).LancerPcAnywhere();
        QVERIFY(hote.lancements.isEmpty());
        QVERIFY(s.ecran.messages().isEmpty());
        QCOMPARE(s.journal(), QStringList { QStringLiteral("LancerPcAnywhere") });
    }

    void commandeAbsente()
    {
        // The configuration enables the start but names no CommandePriseEnMain, and no host file
        // is written.
        StationPriseEnMain s(QStringLiteral("[machine]\nDemmarrerPcAny=OUI\n"));
        PriseEnMain(s.station).LancerPcAnywhere();
        QVERIFY(s.ecran.messages().isEmpty());
        QCOMPARE(s.journal(), QStringList { QStringLiteral("LancerPcAnywhere") });
    }

    void hoteReelDemarreUneFois()
    {
        // A host program of our own: runs while its host file exists.
        StationPriseEnMain s;
        const QString programme = s.dossier.chemin(QStringLiteral("vzhote"));
        // The script loops as long as the file passed as its first argument exists, so removing
        // hote.rc ends the process.
        QVERIFY(s.dossier.ecrire(QStringLiteral("vzhote"), "#!/bin/sh\nwhile [ -f \"$1\" ]; do sleep 0.1; done\n"));
        QVERIFY(QFile::setPermissions(programme, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // {hote} in the command stands for the host file, which is how the script receives hote.rc
        // as $1.
        QVERIFY(s.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[machine]\nCommandePriseEnMain=") + programme + QStringLiteral(" {hote}\nFichierHotePriseEnMain=hote.rc\n")));
        QVERIFY(s.dossier.ecrire(QStringLiteral("hote.rc"), "port=5900\n"));
        QVERIFY(!HoteCommandeLinux::processusEnCours(QStringLiteral("vzhote")));

        PriseEnMain priseEnMain(s.station);
        priseEnMain.LancerPcAnywhere();
        QVERIFY(s.ecran.aAffiche(QStringLiteral("Mode maintenance"), QStringLiteral("ACTIF")));
        // The lookup given the upper-case name must still find the running process.
        QVERIFY(QTest::qWaitFor([] { return HoteCommandeLinux::processusEnCours(QStringLiteral("VZHOTE")); }, 5000));

        s.ecran.vider();
        // While the script runs the host reports itself active, so this call launches nothing and
        // displays nothing.
        priseEnMain.LancerPcAnywhere();
        QVERIFY(s.ecran.messages().isEmpty());

        QVERIFY(QFile::remove(s.dossier.chemin(QStringLiteral("hote.rc"))));
        QVERIFY(QTest::qWaitFor([] { return !HoteCommandeLinux::processusEnCours(QStringLiteral("vzhote")); }, 5000));
    }

    void programmeIntrouvable()
    {
        StationPriseEnMain s(QStringLiteral("[machine]\nCommandePriseEnMain=/nulle/part/hote-inexistant {hote}\n"));
        QVERIFY(s.dossier.ecrire(QLatin1String(PriseEnMain::FichierHoteParDefaut), "hote"));
        PriseEnMain(s.station).LancerPcAnywhere();
        QVERIFY(s.ecran.aAffiche(QStringLiteral("ECHEC               "), QStringLiteral("Mode maintenance")));
    }

    void nomDeProcessusParDefaut()
    {
        // Without an explicit process name, the base name of the command's first word is used, and
        // an explicit name such as Xvnc takes precedence.
        QCOMPARE(HoteCommandeLinux(QStringLiteral("/usr/bin/x11vnc -forever -rc {hote}"), QString()).processus(), QStringLiteral("x11vnc"));
        QCOMPARE(HoteCommandeLinux(QStringLiteral("x11vnc"), QStringLiteral("Xvnc")).processus(), QStringLiteral("Xvnc"));
    }
};

QTEST_GUILESS_MAIN(TestPriseEnMain)
#include "tst_priseenmain.moc"
