#include "support/DossierStation.h"
#include "support/StationDemo.h"

#include "core/MesureBlocages.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "distribution/FrmTactileHO.h"
#include "integration/PairsErp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>

// A CORVO touch-screen station as its program assembles it, whose SAP peer
// answers each post only after 40 s: the employee is released as soon as
// the sale is recorded and the next badge is served while the document is
// still on its way.
class TestIDocStation : public QObject
{
    Q_OBJECT

private:
    StationDemo m_demo;
    PresentateurBadges* m_presentateur = nullptr;
    DossierStation m_recu;
    std::unique_ptr<PairErp> m_sap;

    // The product list on screen, if any (one closed earlier may still exist).
    FrmTactileHO* liste() const
    {
        for (FrmTactileHO* formulaire : m_demo.fenetre->findChildren<FrmTactileHO*>()) {
            if (formulaire->isVisible())
                return formulaire;
        }
        return nullptr;
    }

    qint64 ventes() const
    {
        QSqlQuery requete = m_demo.station->base()->executer(QStringLiteral("SELECT MAX(NumVente) FROM Ventes"));
        return requete.next() ? requete.value(0).toLongLong() : 0;
    }

    QStringList gardes() const
    {
        return QDir(m_demo.station->chemin(QStringLiteral("ExportSAP/NonEnvoyes"))).entryList(QDir::Files);
    }

    // One withdrawal through the product list: an article without size
    // (gloves and shoes are checked against the employee's sizes).
    void retirer(const QString& badge)
    {
        const qint64 avant = ventes();
        std::function<void()> choisir = [&] {
            FrmTactileHO* formulaire = liste();
            if (!formulaire)
                return;
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k) {
                const QString designation = formulaire->designation(k)->text();
                if (designation.isEmpty() || designation.startsWith(QLatin1String("Gant")) || designation.startsWith(QLatin1String("Chaussures")))
                    continue;
                QTest::mouseClick(formulaire->designation(k), Qt::LeftButton);
                QTimer::singleShot(300, this, [this] {
                    if (liste())
                        QTest::mouseClick(liste()->boutonOK(), Qt::LeftButton);
                });
                return;
            }
            QTest::mouseClick(formulaire->boutonSuivant(), Qt::LeftButton);
            QTimer::singleShot(300, this, choisir);
        };
        m_demo.quand([&] { return liste() && !liste()->designation(1)->text().isEmpty(); }, choisir);
        QVERIFY(m_presentateur->presenter(badge));
        QVERIFY2(QTest::qWaitFor([&] { return ventes() > avant; }, 60000), qPrintable(m_demo.vus()));
    }

    bool enAttente() const
    {
        return m_demo.afficheur.ligne1() == m_demo.station->catalogue.MessageAttente() && !liste()
            && !m_demo.station->cycle.DialogueEnCours;
    }

    QByteArray errorlog() const
    {
        QFile fichier(m_demo.station->chemin(QStringLiteral("ExportSAP/errorlog.txt")));
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QString raison;
        QVERIFY2(m_demo.preparer(raison, true), qPrintable(raison));
        m_sap = std::make_unique<PairErp>(QStringList { QStringLiteral("http"), m_recu.dossier(), QStringLiteral("WTNHCLGX"),
            QStringLiteral("K37PWQ9D"), QStringLiteral("lent-40") });
        QVERIFY(m_sap->port() > 0);
        QVERIFY(m_demo.regler({
            { QStringLiteral("Machine"), QStringLiteral("CORVO"), QStringLiteral("OUI") },
            { QStringLiteral("Base de donnée"), QStringLiteral("TransfertSAP"), QStringLiteral("OUI") },
            { QStringLiteral("SAP"), QStringLiteral("Adresse"), QStringLiteral("127.0.0.1") },
            { QStringLiteral("SAP"), QStringLiteral("Port"), QString::number(m_sap->port()) },
            { QStringLiteral("SAP"), QStringLiteral("DelaiSecondes"), QStringLiteral("60") },
        }));
        m_presentateur = m_demo.lecteur.presentateur();
        m_demo.assembler();
        QCOMPARE(m_demo.assemblage->demarrer(), Demarrage::Issue::EnService);
        QVERIFY(m_demo.station->parametres.CORVO && m_demo.station->parametres.TransfertSAP);
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
    }

    void employeLibereAvantLaReponseDeSap()
    {
        MesureBlocages blocages;
        retirer(DonneesDemo::badge(1));
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer chrono;
        chrono.start();
        const qint64 numVente = ventes();

        // The employee is released while the document is on its way.
        QVERIFY2(QTest::qWaitFor([&] { return enAttente(); }, 30000), qPrintable(m_demo.vus()));
        const qint64 libere = chrono.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return m_recu.existe(QStringLiteral("requete-1.bin")); }, 10000));
        QVERIFY(m_recu.lire(QStringLiteral("requete-1.bin")).contains(QStringLiteral("<DOCNUM>%1</DOCNUM>").arg(numVente, 16, 10, QLatin1Char('0')).toLatin1()));
        QCOMPARE(gardes().size(), 1);

        // Badges are answered meanwhile (employee 9 has no access to this cabinet).
        QList<qint64> reponses;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return enAttente(); }, 30000));
            m_demo.ecran.vider();
            chrono.restart();
            QVERIFY(m_presentateur->presenter(DonneesDemo::badge(9)));
            // The badge read and shown, then the refusal the station gives after its usual pause.
            QVERIFY2(QTest::qWaitFor([&] { return m_demo.ecran.aAffiche(DonneesDemo::badge(9), QString()); }, 15000), qPrintable(m_demo.vus()));
            reponses << chrono.elapsed();
            QVERIFY2(QTest::qWaitFor([&] { return m_demo.ecran.aAffiche(m_demo.station->catalogue.message(Catalogue::PasDePermission), QString()); }, 15000),
                qPrintable(m_demo.vus()));
            // Answered before SAP did: the post never held the station.
            QCOMPARE(gardes().size(), 1);
        }
        const qint64 blocage = blocages.plusLongBlocageMs();
        qInfo("sale to idle screen %lld ms; badges read in %lld ms, %lld ms; longest GUI-thread stall %lld ms; the IDoc still in flight",
            libere, reponses[0], reponses[1], blocage);
        // Bounds far from the 40 s the peer takes, not speed targets.
        QVERIFY2(libere < 5000 && blocage < 5000, qPrintable(QStringLiteral("%1 ms, %2 ms").arg(libere).arg(blocage)));
    }

    // The station's stop cancels the post still in flight at once; its document stays kept.
    void arretPendantUnPost()
    {
        QVERIFY(QTest::qWaitFor([&] { return enAttente(); }, 30000));
        QCOMPARE(gardes().size(), 1);

        m_demo.arret->demander(false);

        QVERIFY2(QTest::qWaitFor([&] { return errorlog().contains("s'arr"); }, 2000), errorlog().constData());
        QCOMPARE(gardes().size(), 1);
        QVERIFY(!m_recu.existe(QStringLiteral("requete-2.bin")));
    }
};

QTEST_MAIN(TestIDocStation)
#include "tst_idocstation.moc"
