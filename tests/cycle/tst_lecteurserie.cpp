#include "support/DossierStation.h"
#include "support/ScenarioStation.h"

#include "core/HorlogeSysteme.h"
#include "core/HorlogeVirtuelle.h"
#include "cycle/LecteurSerieBadge.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The far end of a pseudo-terminal: the station opens the slave side as its
// serial badge reader; the test writes frames into the master side.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_maitre = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_maitre >= 0 && grantpt(m_maitre) == 0 && unlockpt(m_maitre) == 0)
            m_esclave = QString::fromLocal8Bit(ptsname(m_maitre));
    }
    ~PseudoTerminal() { fermer(); }

    bool estValide() const { return !m_esclave.isEmpty(); }
    const QString& esclave() const { return m_esclave; }

    bool ecrire(const QByteArray& octets) const
    {
        return ::write(m_maitre, octets.constData(), static_cast<size_t>(octets.size())) == octets.size();
    }

    void fermer()
    {
        if (m_maitre >= 0)
            ::close(m_maitre);
        m_maitre = -1;
    }

private:
    int m_maitre = -1;
    QString m_esclave;
};

// A station on the system clock whose badge reader is the pseudo-terminal.
struct StationSerie
{
    explicit StationSerie(const QString& esclave)
        : dossier(ScenarioStation::iniAvec(QStringLiteral("Badge"), QString())
            + QStringLiteral("[PortCom]\nPortLecteurBadge=1\nCOM1=") + esclave + QLatin1Char('\n'))
        , station(dossier.dossier(), horloge, afficheur)
        , identification(station, format)
        , lecteur(station, format)
        , cycleVente(station)
    {
        afficheur.ajouterSortie(&ecran);
        base = ScenarioStation::mettreEnService(dossier, station, format);
        BoucleService::Services services;
        services.format = &format;
        services.identification = &identification;
        services.source = &lecteur;
        services.cycleVente = &cycleVente;
        boucle = std::make_unique<BoucleService>(station, services);
    }

    DossierStation dossier;
    HorlogeSysteme horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    std::unique_ptr<Base> base;
    FormatBadge format;
    Identification identification;
    LecteurSerieBadge lecteur;
    CycleVenteEspion cycleVente;
    std::unique_ptr<BoucleService> boucle;
};

} // namespace

class TestLecteurSerie : public QObject
{
    Q_OBJECT

private slots:
    void trameEnDeuxMorceaux()
    {
        PseudoTerminal pty;
        QVERIFY(pty.estValide());
        StationSerie s(pty.esclave());
        QVERIFY(s.base->executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, MachineAutorise) "
                                                "VALUES ('DUPONT', 'Jean', '439041101', '4711', '1')"))
                    .isActive());
        s.boucle->TimerLectureCarte()->start();
        QVERIFY(QTest::qWaitFor([&] { return s.lecteur.estOuvert(); }, 5000));

        // Half a frame, then the rest 700 ms later: more than the first wait
        // (0.5 s), within the wait for the missing characters (1 s).
        QVERIFY(pty.ecrire("1A2B"));
        QTimer::singleShot(700, [&] { pty.ecrire("3C4D"); });

        QVERIFY(QTest::qWaitFor([&] { return !s.cycleVente.appels.isEmpty(); }, 10000));
        QCOMPARE(s.cycleVente.utilisateurs, QStringList { QStringLiteral("DUPONT") });
        QVERIFY(s.ecran.aAffiche(QStringLiteral("439041101"), QString()));
        QCOMPARE(s.station.cycle.DernierBadge, QStringLiteral("439041101"));
        QCOMPARE(s.station.UtilisateurCourant.MatriculeSalarie, QStringLiteral("4711"));
    }

    void portQuiDisparait()
    {
        auto pty = std::make_unique<PseudoTerminal>();
        QVERIFY(pty->estValide());
        // The station reaches the reader through a link, as through a udev
        // name: once the device is gone the link goes too, and another
        // program's new pseudo-terminal cannot take its place.
        QTemporaryDir liens;
        const QString lien = liens.filePath(QStringLiteral("lecteur"));
        QVERIFY(QFile::link(pty->esclave(), lien));
        StationSerie s(lien);
        s.boucle->TimerLectureCarte()->start();
        QVERIFY(QTest::qWaitFor([&] { return s.lecteur.estOuvert(); }, 5000));

        pty.reset();
        QVERIFY(QFile::remove(lien));
        QVERIFY(QTest::qWaitFor([&] { return !s.lecteur.estOuvert(); }, 5000));
        QTest::qWait(1500);
        // The loop goes on, and stops trying once the test is over.
        QVERIFY(s.boucle->TimerLectureCarte()->isActive());
        s.boucle->TimerLectureCarte()->stop();
        // Logged once for the loss, once for the failed reopening, not at every tick.
        int lignes = 0;
        for (const QStringList& ligne : s.dossier.erreursJournal())
            lignes += ligne.value(1) == QLatin1String("LecteurBadge");
        QVERIFY2(lignes >= 1 && lignes <= 2, qPrintable(QString::number(lignes)));
        QVERIFY(s.cycleVente.appels.isEmpty());
    }

    // Each attempt on a missing reader takes the device's lock file on
    // disk: after a failure the next one waits a second, not one tick.
    void lecteurAbsentChercheUneFoisParSeconde()
    {
        PseudoTerminal pty;
        QVERIFY(pty.estValide());
        QTemporaryDir liens;
        const QString lien = liens.filePath(QStringLiteral("lecteur"));
        DossierStation dossier(QStringLiteral("[PortCom]\nPortLecteurBadge=1\nCOM1=") + lien + QLatin1Char('\n'));
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        FormatBadge format;
        LecteurSerieBadge lecteur(station, format);

        QVERIFY(!lecteur.OuvrirComLecteurCarte());
        QVERIFY(QFile::link(pty.esclave(), lien));
        horloge.avancer(LecteurSerieBadge::DelaiNouvelEssaiMs - 100);
        QVERIFY(!lecteur.OuvrirComLecteurCarte());
        horloge.avancer(100);
        QVERIFY(lecteur.OuvrirComLecteurCarte());
    }
};

QTEST_GUILESS_MAIN(TestLecteurSerie)
#include "tst_lecteurserie.moc"
