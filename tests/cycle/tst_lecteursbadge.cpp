/*
 * Checks that each badge reader kind the factory builds drives a full service loop to the right
 * user, fed by a simulated key, a simulated motorised card reader on a pseudo-terminal, or a
 * simulated library installed in the station folder. StationTerminal runs on the system clock, so
 * its tests start the read timer themselves and poll with qWaitFor in real time.
 * StationBibliotheque wraps a ScenarioStation whose clock each test moves forward. Every test
 * stores a user under the badge number the reader should yield, then checks the sale-cycle spy for
 * that user, or for no call at all on unusable input.
 */
#include "support/BibliothequeSimulee.h"
#include "support/ScenarioStation.h"

#include "core/HorlogeSysteme.h"
#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/LecteurACR120.h"
#include "peripherals/LecteurTag125.h"
#include "simulation/CleEuroKeySimulee.h"
#include "simulation/LecteurCartesSimule.h"

#include <QTest>

namespace {

// A station on the system clock whose badge reader of kind `type` talks to
// a simulated reader on a pseudo-terminal.
struct StationTerminal
{
    // The ini picks the reader kind and points COM1 at the given device. Members are built in
    // declaration order, so dossier, horloge and afficheur exist before station takes them, and
    // format exists before identification.
    StationTerminal(TypeLecteur type, const QString& peripherique)
        : dossier(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=%1\n").arg(int(type)))
            + QStringLiteral("[PortCom]\nPortLecteurBadge=1\nCOM1=") + peripherique + QLatin1Char('\n'))
        , station(dossier.dossier(), horloge, afficheur)
        , identification(station, format)
        , cycleVente(station)
    {
        // The recorder is attached first, so it captures everything shown from start-up on.
        afficheur.ajouterSortie(&ecran);
        base = ScenarioStation::mettreEnService(dossier, station, format);
        lecteur = FabriqueLecteurBadge::creer(station, type);
        BoucleService::Services services;
        services.format = &format;
        services.identification = &identification;
        services.source = lecteur.get();
        services.cycleVente = &cycleVente;
        // The loop gets raw pointers to sibling members; since boucle is declared last it is
        // destroyed first, so those pointers never outlive what they point to.
        boucle = std::make_unique<BoucleService>(station, services);
    }

    bool ajouterUtilisateur(const QString& nom, const QString& badge) const
    {
        // Name and badge are bound as positional parameters; the result says whether the insert
        // query ran.
        return base->executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, MachineAutorise) "
                                             "VALUES (?, 'Jean', ?, '4711', '1')"),
                       { nom, badge })
            .isActive();
    }

    DossierStation dossier;
    HorlogeSysteme horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    std::unique_ptr<Base> base;
    FormatBadge format;
    Identification identification;
    CycleVenteEspion cycleVente;
    std::unique_ptr<SourceTrames> lecteur;
    std::unique_ptr<BoucleService> boucle;
};

// A scenario station whose reader is the simulated library of `type`.
struct StationBibliotheque
{
    StationBibliotheque(TypeLecteur type, const QString& nomFichier)
        : s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=%1\n").arg(int(type))))
    {
        // The test checks installe, so a failed install ends the test at once instead of failing
        // later inside the reader.
        installe = installerBibliothequeSimulee(s.dossier, nomFichier);
        lecteur = FabriqueLecteurBadge::creer(s.station, type);
    }

    ScenarioStation s;
    bool installe = false;
    std::unique_ptr<SourceTrames> lecteur;
};

} // namespace

class TestLecteursBadge : public QObject
{
    Q_OBJECT

private slots:
    void cleLueOubliee()
    {
        CleEuroKeySimulee cle;
        StationTerminal t(TypeLecteur::Cle, cle.peripherique());
        QVERIFY(t.lecteur);
        QVERIFY(t.ajouterUtilisateur(QStringLiteral("DUPONT"), QStringLiteral("305419896")));
        // A key reader is polled at the slow interval, not the card interval.
        QCOMPARE(t.boucle->TimerLectureCarte()->interval(), BoucleService::IntervalleLentMs);
        // The key id 0x12345678 is the decimal 305419896, the badge stored for DUPONT.
        cle.insererCle(0x12345678);
        t.boucle->TimerLectureCarte()->start();
        QVERIFY(QTest::qWaitFor([&] { return !t.cycleVente.appels.isEmpty(); }, 10000));
        QCOMPARE(t.cycleVente.utilisateurs, QStringList { QStringLiteral("DUPONT") });
        QCOMPARE(t.station.cycle.DernierBadge, QStringLiteral("305419896"));

        // Taken out: the reader answers 255 255, the last badge is forgotten.
        cle.retirerCle();
        QVERIFY(QTest::qWaitFor([&] { return t.station.cycle.DernierBadge.isEmpty(); }, 5000));
        t.boucle->TimerLectureCarte()->stop();
        // However many polls ran while the key stayed in, only one sale cycle was started.
        QCOMPARE(t.cycleVente.appels.size(), 1);
    }

    void carteLue()
    {
        LecteurCartesSimule carte;
        StationTerminal t(TypeLecteur::CarteMotorisee, carte.peripherique());
        QVERIFY(t.lecteur);
        QVERIFY(t.ajouterUtilisateur(QStringLiteral("MARTIN"), QStringLiteral("123456")));
        QCOMPARE(t.boucle->TimerLectureCarte()->interval(), BoucleService::IntervalleCarteMs);
        carte.insererCarte(QStringLiteral("123456"));
        // The card leaves after one state poll, so the loop also sees it withdrawn.
        carte.retirerApresEtats(1);
        t.boucle->TimerLectureCarte()->start();
        QVERIFY(QTest::qWaitFor([&] { return !t.cycleVente.appels.isEmpty(); }, 15000));
        t.boucle->TimerLectureCarte()->stop();
        QCOMPARE(t.cycleVente.utilisateurs, QStringList { QStringLiteral("MARTIN") });
        // The card number is the badge number as read, with no format applied.
        QCOMPARE(t.station.cycle.DernierBadge, QStringLiteral("123456"));
        // Reading a card must have sent this command to the reader.
        QVERIFY(carte.commandes().contains(QStringLiteral("C6s")));
    }

    void carteIllisibleSansCycle()
    {
        LecteurCartesSimule carte;
        StationTerminal t(TypeLecteur::CarteMotorisee, carte.peripherique());
        // The false argument makes the inserted card unreadable.
        carte.insererCarte(QStringLiteral("123456"), false);
        t.boucle->TimerLectureCarte()->start();
        QVERIFY(QTest::qWaitFor([&] { return carte.commandes().contains(QStringLiteral("C6s")); }, 15000));
        carte.retirerCarte();
        // This 1.5 s wait gives a late sale cycle time to appear before the checks below.
        QTest::qWait(1500);
        t.boucle->TimerLectureCarte()->stop();
        // "NO" is too short to be a badge.
        QVERIFY(t.cycleVente.appels.isEmpty());
        // No "please wait" message either, so identification never began.
        QVERIFY(!t.ecran.aAffiche(t.station.catalogue.message(Catalogue::Patientez)));
    }

    void tag125()
    {
        StationBibliotheque b(TypeLecteur::Tag125, QLatin1String(LecteurTag125::NomFichier));
        QVERIFY(b.installe);
        QVERIFY(b.lecteur);
        ScenarioStation& s = b.s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("DURAND"), QStringLiteral("Luc"), QStringLiteral("4278231296"), QStringLiteral("4712")));
        s.demarrerBoucle(b.lecteur.get());

        // A text that does not begin with FF is no tag.
        s.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"), QStringLiteral("[Tag125]\nDonnees=00FF0A1009AB0F10FFFEC3800B050C7D\n"));
        // Two seconds of virtual time are enough for the loop to poll the library and reject the
        // text.
        s.horloge.avancer(2000);
        QVERIFY(s.cycleVente.appels.isEmpty());
        QVERIFY(!s.ecran.aAffiche(s.station.catalogue.message(Catalogue::Patientez)));

        // Same bytes, now starting with FF, so this one is a tag and maps to DURAND's badge.
        s.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"), QStringLiteral("[Tag125]\nDonnees=FF000A1009AB0F10FFFEC3800B050C7D\n"));
        s.horloge.avancer(5000);
        QCOMPARE(s.cycleVente.utilisateurs.value(0), QStringLiteral("DURAND"));
    }

    void sansContactDeuxTags()
    {
        StationBibliotheque b(TypeLecteur::SansContact, QLatin1String(LecteurACR120::NomFichier));
        QVERIFY(b.installe);
        QVERIFY(b.lecteur);
        ScenarioStation& s = b.s;
        QVERIFY(s.ajouterUtilisateur(QStringLiteral("PETIT"), QStringLiteral("Ana"), QStringLiteral("68231731"), QStringLiteral("4713")));
        // Two tags are on the field at once, yet only one sale starts, for PETIT.
        s.dossier.ecrireTexte(QStringLiteral("lecteurs.ini"), QStringLiteral("[ACR120]\nTags=04A1B2C3,0411223344\n"));
        s.demarrerBoucle(b.lecteur.get());
        QCOMPARE(s.boucle->TimerLectureCarte()->interval(), BoucleService::IntervalleLentMs);
        s.horloge.avancer(5000);
        QCOMPARE(s.cycleVente.utilisateurs.value(0), QStringLiteral("PETIT"));
        // The badge number read is what the screen shows.
        QVERIFY(s.ecran.aAffiche(QStringLiteral("68231731"), QString()));
    }
};

QTEST_GUILESS_MAIN(TestLecteursBadge)
#include "tst_lecteursbadge.moc"
