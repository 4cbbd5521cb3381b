#include "ClientGestion.h"
#include "integration/PairsErp.h"

#include "support/StationDemo.h"

#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "distribution/FrmTactileHO.h"
#include "maintenance/FrmMaintenance.h"

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The back office in a real browser (headless Chromium through Selenium)
// on the demo folder, and the real demo station on the same database: what
// is made in the browser is what the station serves.
class TstNavigateurGestion : public QObject
{
    Q_OBJECT

private:
    StationDemo m_demo;
    PresentateurBadges* m_presentateur = nullptr;
    QProcess m_gestion;
    quint16 m_port = 0;
    QTemporaryDir m_captures;

    static QString python()
    {
        return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    }

    // Runs a step of the browser script while the station keeps running.
    bool navigateur(const QString& etape, QString& sortie, const QStringList& arguments = {})
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList debut { QStringLiteral(VOVIZUDE_SOURCES "/tests/gestion/navigateur_gestion.py"),
            QStringLiteral("https://localhost:%1").arg(m_port), capturesDir(), etape };
        script.start(python(), debut + arguments);
        const bool fini = QTest::qWaitFor([&] { return script.state() == QProcess::NotRunning; }, 180000);
        sortie = QString::fromUtf8(script.readAll());
        if (!fini) {
            script.kill();
            script.waitForFinished();
        }
        return fini && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    // Screenshots stay where a developer looks at them when asked to.
    QString capturesDir() const
    {
        const QString demande = qEnvironmentVariable("VOVIZUDE_CAPTURES");
        return demande.isEmpty() ? m_captures.path() : demande;
    }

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
        QSqlQuery q = m_demo.station->base()->executer(QStringLiteral("SELECT COUNT(*) FROM Ventes"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // Badge in, touch the article named `designation`, then OK when its
    // detail opened; `refus` receives what the list said instead, if anything.
    void choisir(const QString& badge, const QString& designation, QStringList& proposes, QString& refus)
    {
        m_demo.quand([this] { return liste() && !liste()->designation(1)->text().isEmpty(); }, [this, designation, &proposes, &refus] {
            FrmTactileHO* formulaire = liste();
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k) {
                const QString texte = formulaire->designation(k)->text();
                if (!texte.isEmpty())
                    proposes << texte;
            }
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k) {
                if (formulaire->designation(k)->text() != designation)
                    continue;
                // A refusal shows for two seconds inside the click.
                QTest::mouseClick(formulaire->designation(k), Qt::LeftButton);
                if (!formulaire->panneauDetail()->isVisible()) {
                    refus = formulaire->panneauMessage()->text();
                    QTest::mouseClick(formulaire->boutonAnnuler(), Qt::LeftButton);
                    return;
                }
                QTimer::singleShot(300, this, [this] {
                    if (liste())
                        QTest::mouseClick(liste()->boutonOK(), Qt::LeftButton);
                });
                return;
            } });
        QVERIFY(m_presentateur->presenter(badge));
    }

    FrmMaintenance* maintenance() const
    {
        FrmMaintenance* fenetre = m_demo.fenetre->findChild<FrmMaintenance*>();
        return fenetre && fenetre->isVisible() ? fenetre : nullptr;
    }

    bool enAttente() const
    {
        return m_demo.afficheur.ligne1() == m_demo.station->catalogue.MessageAttente() && !liste()
            && !m_demo.station->cycle.DialogueEnCours;
    }

private slots:
    void initTestCase()
    {
        QString raison;
        QVERIFY2(m_demo.preparer(raison, true), qPrintable(raison));
        m_gestion.setProcessChannelMode(QProcess::MergedChannels);
        m_gestion.start(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude-gestion"),
            { QStringLiteral("--demo"), m_demo.dossier, QStringLiteral("--port"), QStringLiteral("0") });
        QByteArray texte;
        const QRegularExpression adresse(QStringLiteral("Serving https://localhost:(\\d+)/"));
        QVERIFY2(QTest::qWaitFor([&] { texte += m_gestion.readAll(); return adresse.match(QString::fromUtf8(texte)).hasMatch(); }, 30000),
            texte.constData());
        QVERIFY(texte.contains("Demo account: admin / vovizude-demo"));
        m_port = static_cast<quint16>(adresse.match(QString::fromUtf8(texte)).captured(1).toUInt());

        m_presentateur = m_demo.lecteur.presentateur();
        m_demo.assembler();
        QCOMPARE(m_demo.assemblage->demarrer(), Demarrage::Issue::EnService);
        // The reader's port opens at the first tick and drops what waited.
        QTest::qWait(1000);
    }

    void cleanupTestCase()
    {
        m_gestion.terminate();
        QVERIFY(m_gestion.waitForFinished(10000));
        QCOMPARE(m_gestion.exitCode(), 0);
    }

    // An employee and a profile allowing one pair of glasses a week, made in
    // the browser: the station serves the badge once, then refuses by quota.
    void salarieCreeServiUneFoisPuisQuota()
    {
        QString sortie;
        QVERIFY2(navigateur(QStringLiteral("creer"), sortie), qPrintable(sortie));
        const QString badge = QStringLiteral("0400000777");
        const QString lunettes = QStringLiteral("Lunettes incolores");

        const qint64 avant = ventes();
        QStringList proposes;
        QString refus;
        choisir(badge, lunettes, proposes, refus);
        QVERIFY2(QTest::qWaitFor([&] { return ventes() == avant + 1; }, 60000), qPrintable(m_demo.vus()));
        QCOMPARE(refus, QString());
        // The profile limits the list to its article.
        QVERIFY(proposes.contains(lunettes));
        QVERIFY2(proposes.filter(lunettes).size() == proposes.size(), qPrintable(proposes.join(QLatin1Char(','))));
        QSqlQuery vente = m_demo.station->base()->executer(QStringLiteral(
            "SELECT Ventes.Nom, DetailVente.Reference FROM Ventes INNER JOIN DetailVente ON Ventes.NumVente = DetailVente.NumVente "
            "WHERE Ventes.NumVente = (SELECT MAX(NumVente) FROM Ventes)"));
        QVERIFY(vente.next());
        QCOMPARE(vente.value(0).toString(), QStringLiteral("Navigateur"));
        QCOMPARE(vente.value(1).toInt(), 1013);
        vente.finish();
        QVERIFY2(QTest::qWaitFor([&] { return enAttente(); }, 60000), qPrintable(m_demo.vus()));
        // The same badge again: the station offers to reopen the hatch or
        // another product; a key asks for another product, the list opens.
        proposes.clear();
        m_demo.quand([this] { return m_demo.afficheur.ligne1() == QLatin1String("Reouvrir trappe = OK"); },
            [this] { m_demo.clavier->boutonClique(QStringLiteral("1")); });
        choisir(badge, lunettes, proposes, refus);
        QVERIFY2(QTest::qWaitFor([&] { return !refus.isEmpty(); }, 60000), qPrintable(m_demo.vus()));
        QCOMPARE(refus, QStringLiteral("QUOTA DEPASSE POUR: \r\n") + lunettes);
        QVERIFY2(QTest::qWaitFor([&] { return enAttente(); }, 60000), qPrintable(m_demo.vus()));
        QCOMPARE(ventes(), avant + 1);

        // The consumption page shows the withdrawal, and its CSV holds it.
        QVERIFY2(navigateur(QStringLiteral("consommation"), sortie), qPrintable(sortie));
        const QList<QSslCertificate> certificat = QSslCertificate::fromPath(m_demo.dossier + QStringLiteral("/gestion-certificat.pem"));
        QCOMPARE(certificat.size(), 1);
        ClientGestion client(m_port, certificat.first());
        QCOMPARE(client.connecter(QStringLiteral("admin"), QStringLiteral("vovizude-demo")), 303);
        const ClientGestion::Reponse csv = client.get(QStringLiteral("/consommation/csv?par=salarie"));
        QCOMPARE(csv.statut, 200);
        QVERIFY2(csv.corps.contains("\r\n\"Navigateur Test\";1;"), csv.corps.constData());
    }

    // A unit whose planogram the browser changes is loaded with the new
    // article at the next refill, and the station offers that article.
    void planogrammeChangeDansLeNavigateurPuisOffert()
    {
        // A unit planned for the glasses with an empty slot (the withdrawal above emptied one).
        QSqlQuery unite = m_demo.station->base()->executer(QStringLiteral(
            "SELECT c.NoMachine, c.Etage FROM ConfigMachines c WHERE c.ReferenceArticle = 1013 AND EXISTS "
            "(SELECT 1 FROM EmplacementsMachine1 e WHERE e.NoMachine = c.NoMachine AND e.Reference IS NULL "
            "AND ((c.NoMachine = 1 AND e.Etage = c.Etage) OR (c.NoMachine = 2 AND e.Colonne = c.Etage))) "
            "ORDER BY c.NoMachine, c.Etage"));
        QVERIFY(unite.next());
        const QString armoire = unite.value(0).toString();
        const QString numero = unite.value(1).toString();
        unite.finish();
        // Overglasses are loaded nowhere yet: only the refill of that unit can bring them.
        const auto surlunettesChargees = [&] {
            QSqlQuery q = m_demo.station->base()->executer(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE Reference = 1015"));
            return q.next() ? q.value(0).toInt() : -1;
        };
        QCOMPARE(surlunettesChargees(), 0);
        QString sortie;
        QVERIFY2(navigateur(QStringLiteral("planogramme"), sortie, { armoire, numero }), qPrintable(sortie));
        QSqlQuery plan = m_demo.station->base()->executer(
            QStringLiteral("SELECT ReferenceArticle FROM ConfigMachines WHERE NoMachine = ? AND Etage = ?"), { armoire, numero });
        QVERIFY(plan.next());
        QCOMPARE(plan.value(0).toInt(), 1015);
        plan.finish();

        // The technician's refill on the touch station: maintenance badge,
        // "Tout Remplir", confirmed, then "Quitter".
        QVERIFY2(QTest::qWaitFor([&] { return enAttente(); }, 60000), qPrintable(m_demo.vus()));
        m_demo.quand([&] { return maintenance() != nullptr; }, [&] { QTest::mouseClick(maintenance()->Command1(), Qt::LeftButton); });
        m_demo.quand([&] { return maintenance() && maintenance()->confirmation()->isVisible(); },
            [&] { QTest::mouseClick(maintenance()->boutonConfirmer(), Qt::LeftButton); });
        m_demo.quand([&] { return maintenance() && surlunettesChargees() > 0; },
            [&] { QTest::mouseClick(maintenance()->Command7(), Qt::LeftButton); });
        QVERIFY(m_presentateur->presenter(QString::fromLatin1(DonneesDemo::BadgeMaintenance)));
        QVERIFY2(QTest::qWaitFor([&] { return surlunettesChargees() > 0 && !maintenance() && enAttente(); }, 60000),
            qPrintable(m_demo.vus()));
        QVERIFY(surlunettesChargees() > 0);

        const qint64 avant = ventes();
        QStringList proposes;
        QString refus;
        choisir(QStringLiteral("0400000777"), QStringLiteral("Surlunettes"), proposes, refus);
        QVERIFY2(QTest::qWaitFor([&] { return ventes() == avant + 1; }, 60000), qPrintable(m_demo.vus()));
        QVERIFY2(proposes.contains(QStringLiteral("Surlunettes")), qPrintable(proposes.join(QLatin1Char(','))));
        QCOMPARE(refus, QString());
        QVERIFY2(QTest::qWaitFor([&] { return enAttente(); }, 60000), qPrintable(m_demo.vus()));
    }

    // A picture and an HR workbook sent through the page's own script in the
    // browser: the picture lands in ImageProduit under the glasses' image
    // name, the workbook's employees in the station's database.
    void imageEtClasseurEnvoyesDuNavigateur()
    {
        QTemporaryDir envois;
        const QString image = envois.filePath(QStringLiteral("lunettes.png"));
        QImage dessin(64, 48, QImage::Format_RGB32);
        dessin.fill(Qt::darkCyan);
        QVERIFY(dessin.save(image, "PNG"));
        const QString classeur = envois.filePath(QStringLiteral("effectif.xlsx"));
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), classeur, QStringLiteral("Rapport 1"),
            QJsonArray { QJsonArray { "Matricule", "Nom", "Prénom", "nom_profil" }, QJsonArray { "50001", "Classeur", "Navigateur", "Rien" } }));
        QString sortie;
        QVERIFY2(navigateur(QStringLiteral("envois"), sortie, { image, classeur }), qPrintable(sortie));

        QFile fichier(image);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        QSqlQuery q = m_demo.station->base()->executer(QStringLiteral(
            "SELECT ImageProduit.Picture FROM ArticleEnStock INNER JOIN ImageProduit ON ImageProduit.RefImage = ArticleEnStock.Image "
            "WHERE ArticleEnStock.Reference = 1013"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), fichier.readAll());
        q.finish();
        QSqlQuery salarie = m_demo.station->base()->executer(
            QStringLiteral("SELECT Nom FROM Utilisateurs WHERE MatriculeSalarie = '50001'"));
        QVERIFY(salarie.next());
        QCOMPARE(salarie.value(0).toString(), QStringLiteral("Classeur"));
    }
};

QTEST_MAIN(TstNavigateurGestion)
#include "tst_navigateurgestion.moc"
