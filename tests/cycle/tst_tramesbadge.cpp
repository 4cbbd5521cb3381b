// Badge frames presented at random moments on a serial reader (a
// pseudo-terminal): right after start-up, while the housekeeping runs,
// while the display-off timer runs, between two withdrawals, across the
// periodic reopening of the port. Each one is answered exactly once.
#include "support/ScenarioStation.h"

#include "cycle/Demarrage.h"
#include "cycle/FenetreStation.h"
#include "cycle/LecteurSerieBadge.h"

#include <functional>
#include <utility>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr int Employes = 20;
// VOVIZUDE_TRAMES_BADGE sets another count (the soak by hand runs 10 000).
constexpr int TramesParDefaut = 1000;

// The far end of the reader's pseudo-terminal: frames are written there.
class Terminal
{
public:
    Terminal()
    {
        m_maitre = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_maitre >= 0 && grantpt(m_maitre) == 0 && unlockpt(m_maitre) == 0)
            m_esclave = QString::fromLocal8Bit(ptsname(m_maitre));
    }
    ~Terminal()
    {
        if (m_maitre >= 0)
            ::close(m_maitre);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const QString& esclave() const { return m_esclave; }
    bool ecrire(const QByteArray& octets) const
    {
        return ::write(m_maitre, octets.constData(), size_t(octets.size())) == octets.size();
    }

private:
    int m_maitre = -1;
    QString m_esclave;
};

class FenetreMuette : public FenetreStation
{
public:
    void montrer() override {}
    void afficherStatut(int, const QString&) override {}
    void activerClavierEcran(bool) override {}
    void allumerLampe() override {}
    void donnerFocus() override {}
};

// Each withdrawal noted with its badge; like the real dispensing, it arms
// the display-off timer again when it ends.
class Retraits : public CycleVente
{
public:
    explicit Retraits(const Station& station)
        : m_station(station)
    {
    }
    void SelectionProduit(bool) override
    {
        badges.append(m_station.UtilisateurCourant.NoBadge);
        if (apres)
            apres();
    }
    void SuiteDistribution() override { ++suites; }

    QStringList badges;
    int suites = 0;
    std::function<void()> apres;

private:
    const Station& m_station;
};

QByteArray trame(int employe)
{
    return QByteArray::number(employe + 1, 16).toUpper().rightJustified(8, '0');
}

QString badge(int employe)
{
    return QString::number(employe + 1);
}

} // namespace

class TestTramesBadge : public QObject
{
    Q_OBJECT

private slots:
    void chaqueTrameRepondueUneFois()
    {
        Terminal terminal;
        QVERIFY(!terminal.esclave().isEmpty());
        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QString())
            + QStringLiteral("[PortCom]\nPortLecteurBadge=1\nCOM1=") + terminal.esclave() + QLatin1Char('\n'));
        for (int e = 0; e < Employes; ++e)
            QVERIFY(s.ajouterUtilisateur(QStringLiteral("E%1").arg(e), QStringLiteral("P"), badge(e), QString::number(5000 + e)));
        s.chargerAutomate();
        LecteurSerieBadge lecteur(s.station, s.format);
        Retraits retraits(s.station);
        BoucleService& boucle = s.demarrerBoucle(&lecteur);
        boucle.services().cycleVente = &retraits;
        boucle.TimerLectureCarte()->stop();

        // Where a frame is presented from: the phases of the station's life.
        QRandomGenerator hasard(20260302);
        QStringList attendus;
        QStringList moments;
        int prochain = 0;
        const auto presenter = [&](const QString& moment) {
            const int employe = prochain++ % Employes;
            attendus.append(badge(employe));
            moments.append(moment);
            QVERIFY(terminal.ecrire(trame(employe)));
        };
        bool pendantMenage = false;
        bool pendantExtinction = false;
        boucle.services().verifierSauvegarde = [&] {
            if (std::exchange(pendantMenage, false))
                presenter(QStringLiteral("housekeeping"));
        };
        connect(boucle.TimerEteindreAfficheur(), &Minuterie::tic, this, [&] {
            if (std::exchange(pendantExtinction, false))
                presenter(QStringLiteral("display-off timer"));
        });
        retraits.apres = [&] { boucle.armerExtinction(); };

        // Start-up as the program runs it: the idle screen is the cue.
        Demarrage::Elements elements;
        FenetreMuette fenetre;
        elements.fenetre = &fenetre;
        elements.ecran = &s.ecranBureau;
        elements.boucle = &boucle;
        elements.format = &s.format;
        elements.reseau = &s.reseau;
        elements.automate = s.automate.get();
        elements.lecteurBadge = [&lecteur](TypeLecteur) { return &lecteur; };
        Demarrage demarrage(s.station, elements);
        QCOMPARE(demarrage.Main(), Demarrage::Issue::EnService);
        presenter(QStringLiteral("right after start-up"));

        const int trames = qEnvironmentVariableIntValue("VOVIZUDE_TRAMES_BADGE") > 0
            ? qEnvironmentVariableIntValue("VOVIZUDE_TRAMES_BADGE")
            : TramesParDefaut;
        // Virtual time passes in small steps until the condition holds; the
        // pseudo-terminal delivers in real time, which a loaded machine may delay.
        const auto jusqua = [&](const std::function<bool()>& condition) {
            QElapsedTimer reel;
            reel.start();
            while (!condition() && reel.elapsed() < 20000)
                s.horloge.avancer(500);
            return condition();
        };
        const auto repondues = [&] { return int(retraits.badges.size()) + retraits.suites; };
        while (prochain < trames) {
            const int presentees = prochain;
            // Answered before the next one comes (a frame presented during
            // a withdrawal is dropped with the rest of that withdrawal's input).
            QVERIFY2(jusqua([&] { return repondues() >= presentees; }),
                qPrintable(QStringLiteral("frame %1 (%2) not answered").arg(presentees - 1).arg(moments.value(presentees - 1))));
            QCOMPARE(repondues(), presentees);
            switch (hasard.bounded(4)) {
            case 0:
                pendantMenage = true;
                break;
            case 1:
                pendantExtinction = true;
                break;
            case 2:
                s.horloge.avancer(hasard.bounded(1, 300));
                presenter(QStringLiteral("between withdrawals"));
                break;
            default:
                s.horloge.avancer(hasard.bounded(1, 60000));
                presenter(QStringLiteral("at random"));
            }
            QVERIFY(jusqua([&] { return prochain > presentees; }));
        }
        QVERIFY(jusqua([&] { return repondues() >= prochain; }));

        for (int i = 0; i < prochain; ++i)
            QVERIFY2(retraits.badges.value(i) == attendus.at(i),
                qPrintable(QStringLiteral("frame %1 (%2): %3").arg(i).arg(moments.at(i), retraits.badges.value(i))));
        QCOMPARE(int(retraits.badges.size()), prochain);
        QCOMPARE(retraits.suites, 0);
    }
};

QTEST_GUILESS_MAIN(TestTramesBadge)
#include "tst_tramesbadge.moc"
