/*
 * Tests Clavier, the keyboard and on-screen key handler, against a real Station, Afficheur and
 * EnregistreurAffichage on a virtual clock. A spy takes the place of the service actions. Each
 * scripted step goes through jouer. The checks read the two buffers in the station's cycle state:
 * SaisieClavier, which holds the entry with OK and ANN tokens, and SaisieChiffres, which holds
 * digits only. They also read what was echoed to the display. The source, Fenetre or Text1,
 * changes zero folding, digit capture, echo and which letter keys act.
 */
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "cycle/ActionsService.h"
#include "cycle/Clavier.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// Records what the service keys asked.
class ActionsEspion : public ActionsService
{
public:
    // The Station parameter is accepted only so that Banc can build the spy from its station like
    // the other members.
    explicit ActionsEspion(const Station&) {}

    // Each T key counts one distribution. Each F key records the out-of-service flag it was given,
    // so the tests can check both the count and the value.
    void distributionService() override { ++distributions; }
    void quitter(bool afficherHorsService) override { sorties.append(afficherHorsService); }

    int distributions = 0;
    QList<bool> sorties;
};

// A scripted input step: "<E>" Enter (release), "<KE>" keypad Enter,
// "<X>" Escape, "b:caption" an on-screen key, anything else a key press.
void jouer(Clavier& clavier, const QString& pas, Clavier::Source source)
{
    // Enter and Escape are sent as releases and everything else as presses, because Clavier acts
    // on Enter at release, as filtreDEvenements shows.
    if (pas == QLatin1String("<E>"))
        clavier.toucheRelachee(Qt::Key_Return, source);
    else if (pas == QLatin1String("<KE>"))
        clavier.toucheRelachee(Qt::Key_Enter, source);
    else if (pas == QLatin1String("<X>"))
        clavier.toucheRelachee(Qt::Key_Escape, source);
    else if (pas.startsWith(QLatin1String("b:")))
        clavier.boutonClique(pas.mid(2));
    else
        clavier.touchePressee(pas, 0, source);
}

} // namespace

// Registers Source as a metatype so that QTest::addColumn and QFETCH can carry it in data rows.
Q_DECLARE_METATYPE(Clavier::Source)

class TestClavier : public QObject
{
    Q_OBJECT

private:
    // Member order matters here. Members are built in declaration order, so the folder, clock and
    // display exist before station, and station exists before actions and clavier, which take it.
    struct Banc
    {
        DossierStation dossier;
        HorlogeVirtuelle horloge { QDateTime(QDate(2026, 3, 2), QTime(8, 0)) };
        Afficheur afficheur;
        EnregistreurAffichage enregistreur;
        Station station { dossier.dossier(), horloge, afficheur };
        ActionsEspion actions { station };
        Clavier clavier { station };

        Banc()
        {
            // Attaching the recorder logs every message shown. Setting the actions routes the T
            // and F keys to the spy.
            afficheur.ajouterSortie(&enregistreur);
            clavier.setActions(&actions);
        }

        // Flattens the recorded messages into one list: a marked entry for any non-empty second
        // line, then the first line. This lets an echo sequence be compared as one list.
        QStringList premieresLignes() const
        {
            QStringList lignes;
            for (const auto& message : enregistreur.messages()) {
                if (!message.second.isEmpty())
                    lignes.append(QStringLiteral("<second line %1>").arg(message.second));
                lignes.append(message.first);
            }
            return lignes;
        }
    };

private slots:
    // Keyboard zeros on Fenetre collapse into one leading zero, but on-screen zero buttons do not:
    // "b:0","b:0" gives "00", and "0","b:0","4" gives "004". Enter or OK turns the buffer into
    // "OK" while SaisieChiffres keeps the digits. Digits typed after that append to "OK" but
    // restart the digit buffer. Letters and unknown captions are ignored. Text1 keeps every zero
    // and never fills SaisieChiffres.
    void tampons_data()
    {
        QTest::addColumn<Clavier::Source>("source");
        QTest::addColumn<QStringList>("pas");
        QTest::addColumn<QString>("saisieClavier");
        QTest::addColumn<QString>("saisieChiffres");

        const auto fenetre = Clavier::Source::Fenetre;
        const auto text1 = Clavier::Source::Text1;
        QTest::newRow("zeros repliés") << fenetre << QStringList { "0", "0", "0" } << "0"
                                       << "0";
        QTest::newRow("zero puis sept") << fenetre << QStringList { "0", "7" } << "07"
                                        << "07";
        QTest::newRow("zeros puis sept") << fenetre << QStringList { "0", "0", "7" } << "07"
                                         << "07";
        QTest::newRow("zero après un chiffre") << fenetre << QStringList { "5", "0", "0" } << "500"
                                               << "500";
        // Six digits are kept whole, so a staff number is not limited to a 16-bit value.
        QTest::newRow("matricule au-delà de 32767") << fenetre << QStringList { "9", "8", "7", "6", "5", "4" } << "987654"
                                                    << "987654";
        QTest::newRow("entrée garde les chiffres") << fenetre << QStringList { "1", "2", "3", "<E>" } << "OK"
                                                   << "123";
        QTest::newRow("entrée du pavé numérique") << fenetre << QStringList { "4", "<KE>" } << "OK"
                                                  << "4";
        QTest::newRow("échap") << fenetre << QStringList { "4", "5", "<X>" } << "ANN"
                               << "45";
        QTest::newRow("chiffres après OK") << fenetre << QStringList { "<E>", "7" } << "OK7"
                                           << "7";
        QTest::newRow("lettre sans effet") << fenetre << QStringList { "a", "Z", "1" } << "1"
                                           << "1";
        QTest::newRow("text1 sans repli ni chiffres") << text1 << QStringList { "0", "0", "0" } << "000"
                                                      << "";
        QTest::newRow("text1 entrée") << text1 << QStringList { "1", "2", "<E>" } << "OK"
                                      << "";
        QTest::newRow("text1 échap") << text1 << QStringList { "3", "<X>" } << "ANN"
                                     << "";
        QTest::newRow("boutons chiffres sans repli") << fenetre << QStringList { "b:0", "b:0" } << "00"
                                                     << "00";
        QTest::newRow("bouton OK") << fenetre << QStringList { "b:3", "b:1", "b:OK" } << "OK"
                                   << "31";
        QTest::newRow("bouton ANN") << fenetre << QStringList { "b:8", "b:ANN" } << "ANN"
                                    << "8";
        QTest::newRow("bouton inconnu") << fenetre << QStringList { "b:2", "b:Annuler" } << "2"
                                        << "2";
        QTest::newRow("clavier et boutons mêlés") << fenetre << QStringList { "0", "b:0", "4" } << "004"
                                                  << "004";
    }

    void tampons()
    {
        QFETCH(Clavier::Source, source);
        QFETCH(QStringList, pas);
        Banc banc;
        for (const QString& p : pas)
            jouer(banc.clavier, p, source);
        QTEST(banc.station.cycle.SaisieClavier, "saisieClavier");
        QTEST(banc.station.cycle.SaisieChiffres, "saisieChiffres");
        // With no dialog open, nothing is echoed to the display.
        QVERIFY(banc.enregistreur.messages().isEmpty());
    }

    // During a dialog the display echoes the buffer after each step. On Fenetre, Enter adds no
    // echo. On Text1, Enter and Escape show OK and ANN. A lone letter is shown, but a letter after
    // digits just shows the digits again.
    void echoPendantUnDialogue_data()
    {
        QTest::addColumn<Clavier::Source>("source");
        QTest::addColumn<QStringList>("pas");
        QTest::addColumn<QStringList>("lignes");

        const auto fenetre = Clavier::Source::Fenetre;
        const auto text1 = Clavier::Source::Text1;
        QTest::newRow("chiffres") << fenetre << QStringList { "4", "5", "6" } << QStringList { "4", "45", "456" };
        QTest::newRow("zéros repliés") << fenetre << QStringList { "0", "0" } << QStringList { "0", "0" };
        QTest::newRow("entrée sans écho sur la fenêtre") << fenetre << QStringList { "1", "<E>" } << QStringList { "1" };
        QTest::newRow("lettre seule") << fenetre << QStringList { "a" } << QStringList { "a" };
        QTest::newRow("lettre après deux chiffres") << fenetre << QStringList { "1", "2", "a" } << QStringList { "1", "12", "12" };
        QTest::newRow("text1 entrée") << text1 << QStringList { "1", "<E>" } << QStringList { "1", "OK" };
        QTest::newRow("text1 échap") << text1 << QStringList { "<X>" } << QStringList { "ANN" };
        QTest::newRow("boutons") << fenetre << QStringList { "b:7", "b:2", "b:OK" } << QStringList { "7", "72", "OK" };
    }

    void echoPendantUnDialogue()
    {
        QFETCH(Clavier::Source, source);
        QFETCH(QStringList, pas);
        Banc banc;
        banc.station.cycle.DialogueEnCours = true;
        for (const QString& p : pas)
            jouer(banc.clavier, p, source);
        QTEST(banc.premieresLignes(), "lignes");
    }

    void toucheNonImprimableIgnoree()
    {
        Banc banc;
        banc.station.cycle.DialogueEnCours = true;
        // Keys with no printable text, such as "\r" or empty text, return false and change neither
        // the display nor the buffer, even during a dialog.
        QVERIFY(!banc.clavier.touchePressee(QStringLiteral("\r"), Qt::Key_Return));
        QVERIFY(!banc.clavier.touchePressee(QString(), Qt::Key_Left));
        QVERIFY(banc.enregistreur.messages().isEmpty());
        QVERIFY(banc.station.cycle.SaisieClavier.isEmpty());
    }

    void toucheRemetLInactiviteAZero()
    {
        Banc banc;
        // A key press and a button click each reset the inactivity counter to 0, whatever its
        // value.
        banc.station.cycle.CompteurInactiviteClavier = 250;
        banc.clavier.touchePressee(QStringLiteral("x"), Qt::Key_X);
        QCOMPARE(banc.station.cycle.CompteurInactiviteClavier, 0);
        banc.station.cycle.CompteurInactiviteClavier = 250;
        banc.clavier.boutonClique(QStringLiteral("OK"));
        QCOMPARE(banc.station.cycle.CompteurInactiviteClavier, 0);
    }

    void distributionDeService_data()
    {
        QTest::addColumn<Clavier::Source>("source");
        QTest::addColumn<QString>("touche");
        QTest::addColumn<bool>("traitementAvant");
        QTest::addColumn<int>("distributions");

        // T or t on Fenetre triggers one service distribution, even while TraitementEnCours is
        // set, and leaves that flag as it was. Text1 accepts the key but triggers nothing.
        QTest::newRow("T") << Clavier::Source::Fenetre << "T" << false << 1;
        QTest::newRow("t") << Clavier::Source::Fenetre << "t" << false << 1;
        QTest::newRow("pendant une distribution") << Clavier::Source::Fenetre << "T" << true << 1;
        QTest::newRow("text1 sans effet") << Clavier::Source::Text1 << "T" << false << 0;
    }

    void distributionDeService()
    {
        QFETCH(Clavier::Source, source);
        QFETCH(QString, touche);
        QFETCH(bool, traitementAvant);
        Banc banc;
        banc.station.cycle.TraitementEnCours = traitementAvant;
        QVERIFY(banc.clavier.touchePressee(touche, 0, source));
        QTEST(banc.actions.distributions, "distributions");
        QCOMPARE(banc.station.cycle.TraitementEnCours, traitementAvant);
        QVERIFY(banc.actions.sorties.isEmpty());
    }

    void sortie_data()
    {
        QTest::addColumn<Clavier::Source>("source");
        QTest::addColumn<QString>("touche");
        QTest::addColumn<bool>("horsService");

        // F or f quits. From Fenetre it asks for the out-of-service display (true), from Text1 it
        // does not.
        QTest::newRow("F") << Clavier::Source::Fenetre << "F" << true;
        QTest::newRow("f") << Clavier::Source::Fenetre << "f" << true;
        QTest::newRow("text1") << Clavier::Source::Text1 << "F" << false;
    }

    void sortie()
    {
        QFETCH(Clavier::Source, source);
        QFETCH(QString, touche);
        QFETCH(bool, horsService);
        Banc banc;
        QVERIFY(banc.clavier.touchePressee(touche, 0, source));
        QCOMPARE(banc.actions.sorties, QList<bool> { horsService });
        QCOMPARE(banc.actions.distributions, 0);
    }

    // Key events as the main window receives them.
    void filtreDEvenements()
    {
        Banc banc;
        QObject cible;
        // Clavier filters the events of any object. Whether sendEvent returns true tells whether
        // Clavier consumed the event.
        cible.installEventFilter(&banc.clavier);

        QKeyEvent cinq(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
        QVERIFY(QCoreApplication::sendEvent(&cible, &cinq));
        // NumLock off: the keypad's 1 arrives as End without text.
        QKeyEvent fin(QEvent::KeyPress, Qt::Key_End, Qt::KeypadModifier);
        // The keypad End key adds 1, giving "51", while an End key off the keypad passes through
        // unconsumed.
        QVERIFY(QCoreApplication::sendEvent(&cible, &fin));
        // An End key off the keypad means nothing.
        QKeyEvent finHorsPave(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QVERIFY(!QCoreApplication::sendEvent(&cible, &finHorsPave));
        QCOMPARE(banc.station.cycle.SaisieChiffres, QStringLiteral("51"));

        QKeyEvent pression(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
        // Pressing Enter does nothing yet. Only its release replaces the entry with OK, and the
        // digits stay in SaisieChiffres.
        QCoreApplication::sendEvent(&cible, &pression);
        QCOMPARE(banc.station.cycle.SaisieClavier, QStringLiteral("51"));
        QKeyEvent relache(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
        QVERIFY(QCoreApplication::sendEvent(&cible, &relache));
        QCOMPARE(banc.station.cycle.SaisieClavier, QStringLiteral("OK"));
        QCOMPARE(banc.station.cycle.SaisieChiffres, QStringLiteral("51"));

        QKeyEvent autreRelache(QEvent::KeyRelease, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        // A release of any key other than Enter or Escape is not consumed.
        QVERIFY(!QCoreApplication::sendEvent(&cible, &autreRelache));
    }

    // A dialog waiting for OK sees the keys as they arrive in virtual time.
    void dialogueRecoitLesTouchesALHeure()
    {
        Banc banc;
        EtatCycle& cycle = banc.station.cycle;
        cycle.DialogueEnCours = true;
        // The keys are scheduled at 2 s, 2.5 s and 3 s. attendreQue advances the clock only as far
        // as needed, so it stops exactly at 3 s when OK arrives.
        banc.horloge.programmer(2000, [&] { banc.clavier.touchePressee(QStringLiteral("4"), Qt::Key_4); });
        banc.horloge.programmer(2500, [&] { banc.clavier.touchePressee(QStringLiteral("2"), Qt::Key_2); });
        banc.horloge.programmer(3000, [&] { banc.clavier.toucheRelachee(Qt::Key_Return); });
        const QDateTime debut = banc.horloge.maintenant();

        QVERIFY(banc.horloge.attendreQue([&] { return cycle.SaisieClavier.contains(QLatin1String("OK")); }, 30000));
        QCOMPARE(debut.msecsTo(banc.horloge.maintenant()), 3000);
        QCOMPARE(cycle.SaisieChiffres, QStringLiteral("42"));
        QVERIFY(banc.enregistreur.aAffiche(QStringLiteral("42"), QString()));
    }
};

// Runs the tests with a full application object.
QTEST_MAIN(TestClavier)
#include "tst_clavier.moc"
