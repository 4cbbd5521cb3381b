/*
 * Checks that the badge reader table in FabriqueLecteurBadge is the single list of reader kinds,
 * and runs the demo station with several reader kinds. initTestCase runs the program with --help
 * and reads the manual page once. genresListes turns each text into a number-to-name map, and
 * tableDesLecteurs compares both maps, the demo option and the ini setting with the table.
 * DemoLecteur wraps StationDemo so each employeIdentifie row can start a station, press buttons on
 * the simulator panel and wait for the station to go idle.
 */
#include "support/ScenarioStation.h"
#include "support/StationDemo.h"

#include "peripherals/FabriqueLecteurBadge.h"
#include "peripherals/LecteurClavierHid.h"
#include "peripherals/LecteurPcsc.h"
#include "simulation/PcscdPrive.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The demo station for one reader kind, with the simulator panel driving
// the demo's reader.
struct DemoLecteur : StationDemo
{
    using StationDemo::StationDemo;

    // Steps run in order: prepare the folder, assemble with the simulator, require the EnService
    // outcome, then attribute badges for this reader type. On an out-of-order start, raison
    // carries both display lines joined by '|'.
    bool demarrer(QString& raison)
    {
        if (!preparer(raison))
            return false;
        assembler(true);
        if (assemblage->demarrer() != Demarrage::Issue::EnService) {
            raison = QStringLiteral("out of order: ") + afficheur.ligne1() + QLatin1Char('|') + afficheur.ligne2();
            return false;
        }
        return PreparationDemo::attribuerBadges(*station, lecteur.type());
    }

    // Clicks only the first button whose text starts with the prefix, and returns false when none
    // matches so that callers can QVERIFY it.
    bool cliquer(const QString& debut) const
    {
        for (QPushButton* bouton : panneau->findChildren<QPushButton*>()) {
            if (bouton->text().startsWith(debut)) {
                bouton->click();
                return true;
            }
        }
        return false;
    }

    bool auRepos() const
    {
        return afficheur.ligne1() == station->catalogue.MessageAttente() && !station->cycle.DialogueEnCours;
    }
};

// The reader kinds a text lists as "..., 2 key reader, 3 ...": the numbers
// that open the list or follow a comma, each with its name.
QMap<int, QString> genresListes(QString texte)
{
    // The help wraps its lines at blanks, and after a hyphen or a slash.
    texte.replace(QRegularExpression(QStringLiteral("([-/])\\n\\s*")), QStringLiteral("\\1"));
    // Folds every run of whitespace into one blank, so a list wrapped over several lines becomes
    // one line; "2 key-\n   reader" has already become "2 key-reader" at this point.
    texte.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // Drops the manual page font switches so that names compare equal to the help text.
    texte.remove(QStringLiteral("\\fR")).remove(QStringLiteral("\\fB"));
    // The list starts after the first "): " and ends at the first period, so "kind (...): 1
    // serial, 2 key reader." gives {1: "serial", 2: "key reader"}. With no "): " the map is empty.
    const qsizetype debut = texte.indexOf(QStringLiteral("): "));
    QMap<int, QString> genres;
    if (debut < 0)
        return genres;
    const QString liste = texte.mid(debut + 3).section(QLatin1Char('.'), 0, 0);
    for (const QString& element : liste.split(QStringLiteral(", "))) {
        // Splits each element at its first blank into the number and the name.
        const qsizetype espace = element.indexOf(QLatin1Char(' '));
        genres.insert(element.left(espace).toInt(), element.mid(espace + 1).trimmed());
    }
    return genres;
}

// The --lecteur entry of the program's help, from its line to the next option.
QString aideLecteur(const QString& aide)
{
    // Cuts from "--lecteur" to the next line that opens another option. A missing option gives an
    // empty text, then an empty map, which fails initTestCase.
    const qsizetype debut = aide.indexOf(QStringLiteral("--lecteur"));
    const qsizetype fin = aide.indexOf(QStringLiteral("\n  -"), debut);
    return debut < 0 ? QString() : aide.mid(debut, fin - debut);
}

// The --lecteur entry of the manual page.
QString manuelLecteur(const QString& manuel)
{
    // In the manual page, ".TP" starts the next option's entry.
    const qsizetype debut = manuel.indexOf(QStringLiteral(".BI \\-\\-lecteur"));
    const qsizetype fin = manuel.indexOf(QStringLiteral(".TP"), debut);
    return debut < 0 ? QString() : manuel.mid(debut, fin - debut);
}

QString programme()
{
    // VOVIZUDE_BIN must name the folder of the built program.
    return qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude");
}

} // namespace

class TestDemoLecteurs : public QObject
{
    Q_OBJECT

    QMap<int, QString> m_aide;
    QMap<int, QString> m_manuel;

private slots:
    void initTestCase()
    {
        PcscdPrive::orienterClients();
        QProcess aide;
        aide.start(programme(), { QStringLiteral("--help") });
        // The process is given 60 seconds; a timeout fails the whole test case.
        QVERIFY(aide.waitForFinished(60000));
        m_aide = genresListes(aideLecteur(QString::fromLocal8Bit(aide.readAllStandardOutput())));
        QFile manuel(QStringLiteral(VOVIZUDE_SOURCES "/packaging/vovizude.1"));
        QVERIFY(manuel.open(QIODevice::ReadOnly));
        m_manuel = genresListes(manuelLecteur(QString::fromUtf8(manuel.readAll())));
        // Both maps must be non-empty, so an unparsed help or manual page fails here rather than
        // passing tableDesLecteurs row by row.
        QVERIFY(!m_aide.isEmpty());
        QVERIFY(!m_manuel.isEmpty());
    }

    // The reader table is the one list of kinds: the setting, --lecteur,
    // its help and the manual page take its kinds and nothing else.
    void tableDesLecteurs_data()
    {
        QTest::addColumn<int>("numero");
        // The range goes one below and past the table's end, so numbers that are not kinds are
        // checked too.
        for (int numero = -1; numero <= 12; ++numero)
            QTest::addRow("%d", numero) << numero;
    }

    void tableDesLecteurs()
    {
        QFETCH(int, numero);
        // A null genre means the number is no reader kind. The demo option must then return null,
        // and both maps must lack the number, since value() then gives an empty string equal to
        // QString().
        const FabriqueLecteurBadge::Genre* genre = FabriqueLecteurBadge::genre(numero);
        const QString nom = genre ? QLatin1String(genre->nom) : QString();
        QCOMPARE(LecteurDemo::genreDemande(QString::number(numero)), genre);
        QCOMPARE(m_aide.value(numero), nom);
        QCOMPARE(m_manuel.value(numero), nom);

        ScenarioStation s(ScenarioStation::iniAvec(QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge=%1\n").arg(numero)));
        // The setting keeps the number as written, even when no reader has that number.
        QCOMPARE(int(s.station.parametres.TypeLecteurBadge), numero);
        FabriqueLecteurBadge::creer(s.station, s.station.parametres.TypeLecteurBadge);
        // The factory logs this line only for an unknown number, so the line must appear exactly
        // when genre is null.
        const bool inconnu = s.lignesJournal().contains(QStringLiteral("LecteurBadge: TypeLecteurBadge=%1 : aucun lecteur de ce type").arg(numero));
        QCOMPARE(inconnu, !genre);
    }

    void lecteurInconnuRefuse_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("hors de la table") << QStringLiteral("12");
        QTest::newRow("pas un nombre") << QStringLiteral("cle");
    }

    void lecteurInconnuRefuse()
    {
        QFETCH(QString, option);
        QTemporaryDir racine;
        QProcess station;
        // An unknown kind, whether out of the table or not a number, must stop the demo with exit
        // code 1 and print the full list from FabriqueLecteurBadge::liste().
        station.start(programme(), { QStringLiteral("--demo"), racine.filePath(QStringLiteral("demo")), QStringLiteral("--lecteur"), option });
        QVERIFY(station.waitForFinished(60000));
        QCOMPARE(station.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(station.readAllStandardError()).contains(QStringLiteral("--lecteur takes a reader kind: ") + FabriqueLecteurBadge::liste()));
    }

    void employeIdentifie_data()
    {
        QTest::addColumn<TypeLecteur>("type");
        QTest::addColumn<QString>("retrait");
        QTest::newRow("lecteur de clés") << TypeLecteur::Cle << QStringLiteral("Retirer la clé");
        QTest::newRow("lecteur de cartes motorisé") << TypeLecteur::CarteMotorisee << QStringLiteral("Reprendre la carte");
        // retrait is the prefix of the panel button that takes the badge back.
        QTest::newRow("lecteur PC/SC") << LecteurPcsc::Type << QStringLiteral("Retirer la carte");
        // Nothing to take back from a reader that types the badge.
        QTest::newRow("lecteur émulant un clavier") << LecteurClavierHid::Type << QString();
    }

    void employeIdentifie()
    {
        QFETCH(TypeLecteur, type);
        QFETCH(QString, retrait);
        // absent() returns a non-empty reason when PC/SC cannot run here, and that text becomes
        // the skip message.
        if (type == LecteurPcsc::Type && !PcscdPrive::absent().isEmpty())
            QSKIP(qPrintable(PcscdPrive::absent()));
        DemoLecteur demo(type);
        QString raison;
        QVERIFY2(demo.demarrer(raison), qPrintable(raison));
        QCOMPARE(demo.station->parametres.TypeLecteurBadge, type);
        const Catalogue& messages = demo.station->catalogue;

        // The card reader keeps its card until it is taken back.
        if (type == TypeLecteur::CarteMotorisee)
            demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::RetirezVotreCarte)); }, [&] { demo.cliquer(retrait); });
        // At the article prompt the employee goes away (Escape), then takes the badge back.
        bool invite = false;
        // When the article prompt shows, the flag is set and Escape is queued 300 ms later through
        // the window's event loop, rather than sent from inside the callback.
        demo.quand([&] { return demo.ecran.aAffiche(messages.message(Catalogue::CodeProduitLigne1), messages.message(Catalogue::CodeProduitLigne2)); }, [&] {
            invite = true;
            QTimer::singleShot(300, demo.fenetre.get(), [&] { demo.clavier->toucheRelachee(Qt::Key_Escape); }); });
        // The "Employé connu" button presents a known badge; the checks below expect staff number
        // 20001 and the first badge attributed for this type.
        QVERIFY(demo.cliquer(QStringLiteral("Employé connu")));
        QVERIFY(QTest::qWaitFor([&] { return invite; }, 30000));
        QCOMPARE(demo.station->UtilisateurCourant.MatriculeSalarie, QStringLiteral("20001"));
        QCOMPARE(demo.station->cycle.DernierBadge, PreparationDemo::badges(type).value(0).second);
        if (!retrait.isEmpty())
            QVERIFY(demo.cliquer(retrait));
        // The station must return to its waiting message with no dialog open.
        QVERIFY(QTest::qWaitFor([&] { return demo.auRepos(); }, 30000));
    }
};

QTEST_MAIN(TestDemoLecteurs)
#include "tst_demolecteurs.moc"
