/*
 * Checks two scope helpers. Activites defers named requests: quandInactive runs a request at once
 * when no Garde is alive. Inside a Garde the request waits until the outermost one ends and then
 * runs from the event loop, with a repeat of a still-pending name dropped. GardeValeur sets a
 * variable for its scope and restores the previous value on exit, including exit by exception.
 */
#include "core/Activites.h"
#include "core/GardeValeur.h"

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

class TestActivites : public QObject
{
    Q_OBJECT

private slots:
    void demandeHorsActiviteSExecuteAussitot()
    {
        Activites activites;
        int appels = 0;
        activites.quandInactive(QStringLiteral("a"), [&] { ++appels; });
        QCOMPARE(appels, 1);
    }

    // Asked for inside nested activities: nothing until the outer one has
    // unwound, and then not from its stack but from the event loop; the
    // same request twice runs once, different ones in their order.
    void demandePendantUneActiviteAttendSaFin()
    {
        Activites activites;
        QStringList faits;
        {
            const Activites::Garde exterieure(activites);
            {
                const Activites::Garde interieure(activites);
                activites.quandInactive(QStringLiteral("T"), [&] { faits << QStringLiteral("T"); });
                // The "T" name is still pending, so this request is dropped and "T bis" never
                // appears.
                activites.quandInactive(QStringLiteral("T"), [&] { faits << QStringLiteral("T bis"); });
            }
            activites.quandInactive(QStringLiteral("F"), [&] { faits << QStringLiteral("F"); });
            // With the outer Garde still alive, processing events runs nothing.
            QCoreApplication::processEvents();
            QVERIFY(faits.isEmpty());
            QVERIFY(activites.enAttente(QStringLiteral("T")));
        }
        // Ending the outer Garde queues the requests; they need the event loop to run.
        QVERIFY(faits.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(faits, (QStringList { QStringLiteral("T"), QStringLiteral("F") }));
        QVERIFY(!activites.enAttente(QStringLiteral("T")));
    }

    // A request that itself runs as an activity lets the next one wait for it.
    void demandeQuiOuvreUneActivite()
    {
        Activites activites;
        QStringList faits;
        {
            const Activites::Garde cycle(activites);
            activites.quandInactive(QStringLiteral("service"), [&] {
                const Activites::Garde service(activites);
                // enCours is true here, because the request opened its own Garde.
                faits << (activites.enCours() ? QStringLiteral("service") : QStringLiteral("hors activite"));
            });
            activites.quandInactive(QStringLiteral("arret"), [&] { faits << QStringLiteral("arret"); });
        }
        // The second pass gives "arret", waiting behind service's own activity, its turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(faits, (QStringList { QStringLiteral("service"), QStringLiteral("arret") }));
    }

    void gardeRendLaValeurSurTousLesChemins()
    {
        bool drapeau = false;
        int profil = 4;
        {
            const GardeValeur d(drapeau, true);
            const GardeValeur p(profil, 83);
            QVERIFY(drapeau);
            QCOMPARE(profil, 83);
        }
        QVERIFY(!drapeau);
        QCOMPARE(profil, 4);
        try {
            const GardeValeur p(profil, 83);
            // The throw unwinds the guard, which restores 4.
            throw std::runtime_error("echec");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(profil, 4);
    }
};

QTEST_GUILESS_MAIN(TestActivites)
#include "tst_activites.moc"
