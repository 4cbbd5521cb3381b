/*
 * Two test classes share one main. TestCatalogue loads language sets into Catalogue and compares
 * texts exactly, padding and spacing included. It also checks which entries each set fills and
 * what remains when a second set is loaded over a first. A set overwrites only the entries it
 * defines, and unknown, empty or lowercase codes get the French texts. TestChoisirLangue runs
 * ChoisirLangue on a Station driven by a virtual clock, with keys scripted at set times.
 */
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/Catalogue.h"
#include "core/ChoisirLangue.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"

#include <QTest>

namespace {

// Entries the German set leaves to the previous language.
bool laisseParAllemand(int n)
{
    // German leaves entries 35 to 42 and 44 onward unset but sets 43. For example, n = 43 returns
    // false.
    return (n >= 35 && n <= 42) || n >= 44;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void videAvantLePremierChargement()
    {
        const Catalogue catalogue;
        // Before any load, all NombreMessages entries exist and are empty, as is the waiting
        // message.
        QCOMPARE(catalogue.Messages().size(), Catalogue::NombreMessages);
        for (const QString& texte : catalogue.Messages())
            QVERIFY(texte.isEmpty());
        QVERIFY(catalogue.MessageAttente().isEmpty());
    }

    void textesParLangue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Catalogue::Message>("entree");
        QTest::addColumn<QString>("attendu");

        QTest::newRow("FR 0") << "FR" << Catalogue::ArticleIndisponible << "Article Indisponible";
        // The expected text keeps its padding to 20 characters.
        QTest::newRow("FR 8 complete a 20") << "FR" << Catalogue::CodeProduitLigne1 << "TAPEZ LE CODE DU    ";
        QTest::newRow("FR 11 blanc en tete") << "FR" << Catalogue::DistributionEnCours << " Distrib en cours...";
        QTest::newRow("FR 29 orthographe") << "FR" << Catalogue::MotDisponibles << "DIPONNIBLES";
        QTest::newRow("FR 35 accent") << "FR" << Catalogue::EnteteDesignation << QStringLiteral("Désignation");
        QTest::newRow("FR 38 accent") << "FR" << Catalogue::ListePrecedente << QStringLiteral("Liste Précédente");
        QTest::newRow("FR 45") << "FR" << Catalogue::OuvrirCasierNumero << "Ouvrir le casier No:  ";
        QTest::newRow("FR 47") << "FR" << Catalogue::RefermerLeCasier << "refermer le casier";
        QTest::newRow("DE 0") << "DE" << Catalogue::ArticleIndisponible << "ARTIKEL NICHT";
        QTest::newRow("DE 13 deux parties") << "DE" << Catalogue::ArticleEnRupture << "ARTIKEL NICHT       AN LOGER";
        QTest::newRow("DE 24") << "DE" << Catalogue::Rechargement << "Nachfuellen ?        ";
        QTest::newRow("DE 30 orthographe") << "DE" << Catalogue::PatientezSvp << "BITTE VARTEN...";
        QTest::newRow("DE 34") << "DE" << Catalogue::SurCetteMachine << "AUF DIESER MASCHINE ";
        QTest::newRow("DE 43 comme 25") << "DE" << Catalogue::OkPourValiderOuAnn << "Taste OK oder ANN";
        // The question marks belong to the stored Polish text and are compared as is.
        QTest::newRow("PL 0 point d'interrogation") << "PL" << Catalogue::ArticleIndisponible << "Artykul niedost?pny ";
        QTest::newRow("PL 1 blancs") << "PL" << Catalogue::OperationEffectuee << " Operacja wykonana ";
        QTest::newRow("PL 16 orthographe") << "PL" << Catalogue::PasDePermission << "BRAK ZWZWOLENIA ";
        QTest::newRow("PL 21 point d'interrogation") << "PL" << Catalogue::HorsService << "POZA OBSLUG? ";
        QTest::newRow("PL 37") << "PL" << Catalogue::Annuler << "AN";
        QTest::newRow("PL 42") << "PL" << Catalogue::OkRemplir << "OK = Wypelnic ";
        QTest::newRow("NL 13") << "NL" << Catalogue::ArticleEnRupture << "ARTIKEL NIET BESCHIKBAAR";
        QTest::newRow("NL 23") << "NL" << Catalogue::Touche9Vider << "Touche 9 = Leeg Maken    ";
        QTest::newRow("NL 34") << "NL" << Catalogue::SurCetteMachine << "MET DEZE SAFETYBOX";
        QTest::newRow("NL 42") << "NL" << Catalogue::OkRemplir << "OK = Aanvullen  ";
        QTest::newRow("NL 43 francais") << "NL" << Catalogue::OkPourValiderOuAnn << "OK pour valider ou ANN ?";
        QTest::newRow("NL 46 francais") << "NL" << Catalogue::AppuyezSurOkPuis << "Appuyez sur OK puis ";
        QTest::newRow("fr minuscule = francais") << "fr" << Catalogue::ArticleEnRupture << "ARTICLE EN RUPTURE";
        QTest::newRow("de minuscule = francais") << "de" << Catalogue::ArticleEnRupture << "ARTICLE EN RUPTURE";
        QTest::newRow("code vide = francais") << "" << Catalogue::HorsService << "HORS SERVICE";
        QTest::newRow("code inconnu = francais") << "IT" << Catalogue::PatientezSvp << "PATIENTEZ SVP...";
        // The other entries the station shows by name.
        const QList<QPair<Catalogue::Message, QString>> nommees {
            { Catalogue::InitialisationBadge, QStringLiteral("INITIALISATION BADGE") },
            { Catalogue::TapezVotreCode, QStringLiteral("Tapez votre code !") },
            { Catalogue::EnregistrementOk, QStringLiteral("Enregistrement OK") },
            { Catalogue::MatriculeInvalide, QStringLiteral("Matricule invalide") },
            { Catalogue::CodeProduitLigne2, QStringLiteral("PRODUIT") },
            { Catalogue::OuvertureTrappe, QStringLiteral("Ouverture trappe...") },
            { Catalogue::CodeInconnu, QStringLiteral("CODE INCONNU !") },
            { Catalogue::MauvaiseSaisie, QStringLiteral("MAUVAISE SAISIE") },
            { Catalogue::QuotaDepassePour, QStringLiteral("QUOTA DEPASSE POUR: ") },
            { Catalogue::MauvaiseTaille, QStringLiteral("MAUVAISE TAILLE") },
            { Catalogue::PasDArticles, QStringLiteral("PAS D'ARTICLES      ") },
            { Catalogue::ProblemeDistributionLigne1, QStringLiteral("PROBLEME A LA       ") },
            { Catalogue::ProblemeDistributionLigne2, QStringLiteral("DISTRIBUTION !") },
            { Catalogue::ToucheOkOuAnn, QStringLiteral("Touche OK ou ANN") },
            { Catalogue::ReouvrirTrappeOk, QStringLiteral("Reouvrir trappe = OK") },
            { Catalogue::AutreProduitCode, QStringLiteral("Autre produit = Code") },
            { Catalogue::Patientez, QStringLiteral("PATIENTEZ...") },
        };
        // Each named entry becomes its own row, named "FR " plus its text.
        for (const auto& [entree, texte] : nommees)
            QTest::newRow(qPrintable(QStringLiteral("FR ") + texte)) << "FR" << entree << texte;
    }

    void textesParLangue()
    {
        QFETCH(QString, code);
        QFETCH(Catalogue::Message, entree);
        QFETCH(QString, attendu);
        // A fresh catalogue per row, so no earlier language leaks into the result.
        Catalogue catalogue;
        catalogue.ChargerMessages(code);
        QCOMPARE(catalogue.message(entree), attendu);
    }

    void messageAttente_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("FR") << "FR"
                            << "PASSEZ VOTRE BADGE !";
        QTest::newRow("DE") << "DE"
                            << "BADGE EINLESEN !";
        QTest::newRow("PL") << "PL"
                            << "PRZESUN SWOJ IDENTYFIKATOR";
        QTest::newRow("NL") << "NL"
                            << "TOON UW BADGE !";
        QTest::newRow("autre") << "Nl"
                               << "PASSEZ VOTRE BADGE !";
    }

    void messageAttente()
    {
        QFETCH(QString, code);
        QFETCH(QString, attendu);
        Catalogue catalogue;
        // German is loaded first. The "Nl" row still ends with French, so a case-mismatched code
        // replaces the waiting message rather than leaving German.
        catalogue.ChargerMessages(QStringLiteral("DE"));
        catalogue.ChargerMessages(code);
        QCOMPARE(catalogue.MessageAttente(), attendu);
    }

    // Which entries each language sets, loaded on an empty catalogue.
    void entreesRempliesParLangue_data()
    {
        QTest::addColumn<QString>("code");
        // For example, PL with 43 means entries 43 onward stay empty.
        QTest::addColumn<int>("premiereVide"); // -1: every entry set
        QTest::newRow("FR") << "FR" << -1;
        QTest::newRow("NL") << "NL" << -1;
        QTest::newRow("PL") << "PL" << 43;
        QTest::newRow("DE") << "DE" << 35;
    }

    void entreesRempliesParLangue()
    {
        QFETCH(QString, code);
        QFETCH(int, premiereVide);
        Catalogue catalogue;
        catalogue.ChargerMessages(code);
        for (int n = 0; n < Catalogue::NombreMessages; ++n) {
            // German's gaps are not one tail, so they come from laisseParAllemand instead of
            // premiereVide.
            const bool vide = code == QLatin1String("DE") ? laisseParAllemand(n) : (premiereVide >= 0 && n >= premiereVide);
            QVERIFY2(catalogue.Messages().at(n).isEmpty() == vide, qPrintable(QStringLiteral("entrée %1").arg(n)));
        }
    }

    void allemandApresFrancaisGardeLesTextesFrancais()
    {
        Catalogue francais;
        francais.ChargerMessages(QStringLiteral("FR"));
        Catalogue allemand;
        allemand.ChargerMessages(QStringLiteral("DE"));

        Catalogue catalogue;
        catalogue.ChargerMessages(QStringLiteral("FR"));
        catalogue.ChargerMessages(QStringLiteral("DE"));
        for (int n = 0; n < Catalogue::NombreMessages; ++n) {
            // For example, entry 37 (Annuler) keeps the French "Annuler", while 43 takes the
            // German text.
            const QString& attendu = laisseParAllemand(n) ? francais.Messages().at(n) : allemand.Messages().at(n);
            QCOMPARE(catalogue.Messages().at(n), attendu);
        }
        QCOMPARE(catalogue.message(Catalogue::Annuler), QStringLiteral("Annuler"));
        QCOMPARE(catalogue.message(Catalogue::OkPourValiderOuAnn), QStringLiteral("Taste OK oder ANN"));
        QCOMPARE(catalogue.MessageAttente(), QStringLiteral("BADGE EINLESEN !"));
    }

    // Polish sets entries up to 42 and no further. Entries from 43 on, such as OuvrirCasierNumero,
    // keep the Dutch set's values, which are French texts.
    void polonaisApresNeerlandaisGardeLaFin()
    {
        Catalogue catalogue;
        catalogue.ChargerMessages(QStringLiteral("NL"));
        catalogue.ChargerMessages(QStringLiteral("PL"));
        QCOMPARE(catalogue.message(Catalogue::OkRemplir), QStringLiteral("OK = Wypelnic "));
        QCOMPARE(catalogue.message(Catalogue::OuvrirCasierNumero), QStringLiteral("Ouvrir le casier No:  "));
    }
};

// The keypad language choice, keys scripted on the virtual clock.
class TestChoisirLangue : public QObject
{
    Q_OBJECT

private:
    // Members initialise in declaration order, so the folder, clock and display exist before
    // Station's constructor receives them.
    struct Banc
    {
        DossierStation dossier;
        HorlogeVirtuelle horloge { QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 400)) };
        Afficheur afficheur;
        EnregistreurAffichage enregistreur;
        Station station { dossier.dossier(), horloge, afficheur };

        Banc()
        {
            // Attached before any display, so the recorder's first message is the language prompt.
            afficheur.ajouterSortie(&enregistreur);
            station.catalogue.ChargerMessages(QStringLiteral("FR"));
        }

        // A key as the keypad delivers it: digits to both buffers, OK/ANN
        // replace the key buffer.
        void touche(qint64 apresMs, const QString& t)
        {
            // Applied at the scheduled virtual time. OK and ANN replace SaisieClavier and leave
            // SaisieChiffres untouched.
            horloge.programmer(apresMs, [this, t] {
                EtatCycle& cycle = station.cycle;
                if (t == QLatin1String("OK") || t == QLatin1String("ANN")) {
                    cycle.SaisieClavier = t;
                    return;
                }
                cycle.SaisieClavier += t;
                cycle.SaisieChiffres += t;
            });
        }

        // Virtual milliseconds since the bench's start time.
        qint64 ecouleMs() const { return QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 400)).msecsTo(horloge.maintenant()); }
    };

private slots:
    void choix_data()
    {
        // Keys land at 1 s, 2 s, 3 s and so on.
        QTest::addColumn<QStringList>("touches"); // one key per second, from t+1 s
        QTest::addColumn<bool>("choisie");
        QTest::addColumn<QString>("langue");
        QTest::addColumn<qint64>("finMs");

        QTest::newRow("1 francais") << QStringList { "1" } << true << "FR" << qint64(1000);
        QTest::newRow("2 allemand") << QStringList { "2" } << true << "DE" << qint64(1000);
        QTest::newRow("ANN") << QStringList { "ANN" } << false << "PL" << qint64(1000);
        QTest::newRow("OK ne choisit rien") << QStringList { "OK" } << false << "PL" << qint64(40000);
        // The rows expecting 40000 use the full wait. "3, 1, puis 2" instead ends at 3000, when
        // its third key chooses German.
        QTest::newRow("3 puis 2: vide, rien") << QStringList { "3", "2" } << false << "PL" << qint64(40000);
        QTest::newRow("3, 1, puis 2 choisit") << QStringList { "3", "1", "2" } << true << "DE" << qint64(3000);
        QTest::newRow("sans touche: 40 s") << QStringList {} << false << "PL" << qint64(40000);
    }

    void choix()
    {
        QFETCH(QStringList, touches);
        QFETCH(bool, choisie);
        QFETCH(QString, langue);
        QFETCH(qint64, finMs);
        Banc banc;
        // PL is a value no key sets, so an unchanged language shows as PL.
        banc.station.parametres.Langue = QStringLiteral("PL");
        // The leftover "9" in both buffers must not count as a key, and must be cleared by the end
        // (checked below).
        banc.station.cycle.SaisieClavier = QStringLiteral("9");
        banc.station.cycle.SaisieChiffres = QStringLiteral("9");
        for (int i = 0; i < touches.size(); ++i)
            banc.touche(1000LL * (i + 1), touches.at(i));

        QCOMPARE(ChoisirLangue(banc.station), choisie);

        // The first recorded display is the prompt; the texts are compared exactly.
        QCOMPARE(banc.enregistreur.messages().value(0),
            EnregistreurAffichage::Message(QStringLiteral("Touche 1 = FRANCAIS "), QStringLiteral("Taste 2 = DEUTCH")));
        QCOMPARE(banc.station.parametres.Langue, langue);
        // Virtual time consumed by ChoisirLangue.
        QCOMPARE(banc.ecouleMs(), finMs);
        QVERIFY(banc.station.cycle.SaisieClavier.isEmpty());
        QVERIFY(banc.station.cycle.SaisieChiffres.isEmpty());
        // The echo of keys ends with the dialog.
        QVERIFY(!banc.station.cycle.DialogueEnCours);
    }

    void allemandChoisiRechargeLeCatalogue()
    {
        Banc banc;
        banc.touche(2000, QStringLiteral("2"));
        QVERIFY(ChoisirLangue(banc.station));
        QCOMPARE(banc.station.catalogue.message(Catalogue::HorsService), QStringLiteral("AUSSER BETRIEB"));
        // Entry 35 is one German leaves unset, so it keeps the French "Désignation".
        QCOMPARE(banc.station.catalogue.message(Catalogue::EnteteDesignation), QStringLiteral("Désignation"));
        QCOMPARE(banc.station.catalogue.MessageAttente(), QStringLiteral("BADGE EINLESEN !"));
    }

    void toucheApresLeDelaiIgnoree()
    {
        Banc banc;
        // 40.5 s falls after the 40 s wait, so the key is ignored and the language stays FR from
        // the bench setup.
        banc.touche(40500, QStringLiteral("2"));
        QVERIFY(!ChoisirLangue(banc.station));
        QCOMPARE(banc.station.parametres.Langue, QStringLiteral("FR"));
        QCOMPARE(banc.station.catalogue.message(Catalogue::HorsService), QStringLiteral("HORS SERVICE"));
    }

    void delaiCompteAuPassageDeMinuit()
    {
        Banc banc;
        // Starting 10 s before midnight, the 40 s wait crosses into the next day and must still
        // last exactly 40 s.
        banc.horloge.reglerHeure(QDateTime(QDate(2026, 3, 2), QTime(23, 59, 50)));
        const QDateTime debut = banc.horloge.maintenant();
        QVERIFY(!ChoisirLangue(banc.station));
        QCOMPARE(debut.secsTo(banc.horloge.maintenant()), 40);
    }
};

int main(int argc, char* argv[])
{
    // One application object serves both test classes.
    QCoreApplication application(argc, argv);
    int echecs = 0;
    {
        TestCatalogue test;
        echecs += QTest::qExec(&test, argc, argv);
    }
    {
        TestChoisirLangue test;
        echecs += QTest::qExec(&test, argc, argv);
    }
    // The sum of failed tests from both runs, 0 when all pass.
    return echecs;
}

#include "tst_catalogue.moc"
