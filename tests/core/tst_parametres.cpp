/*
 * Tests LecteurParametres, which reads automat.ini into a Parametres value, derives the database
 * account and connection string from it, and writes a default Model.ini. Each read uses a file in
 * a throwaway DossierStation folder. An absent file gives the defaults of Parametres {}, keys that
 * are present override them, and an out-of-range integer keeps its default and is logged to a
 * JournalErreurs when one is given. compteBase chooses between a built-in account, a plain
 * password and a scrambled pair marked by a CR prefix. ChaineConnexion assembles the string from
 * that account, bracing any value that would break it. The file may be windows-1252 or UTF-8.
 */
#include "support/DossierStation.h"

#include "core/JournalErreurs.h"
#include "core/LecteurParametres.h"
#include "core/Windows1252.h"

#include <QTest>

namespace {

const QString BaseDeDonnee = QStringLiteral("Base de donnée");

} // namespace

class TestParametres : public QObject
{
    Q_OBJECT

private slots:
    // With no automat.ini every field equals a default-built Parametres; the checks spell out
    // notable defaults such as 90 for TempoFermetureTrappe, 83 for TOUS and ten zero machine
    // types.
    void fichierAbsentDonneLesDefauts()
    {
        DossierStation station;
        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")));
        QVERIFY(p == Parametres {});
        QCOMPARE(p.Nom, QStringLiteral("EPI"));
        QCOMPARE(p.Serveur, QStringLiteral("AUTOMATEEPI\\AUTOMATE"));
        QCOMPARE(p.NbMachine, 0);
        QCOMPARE(p.NumeroMachine, 1);
        QCOMPARE(p.TempoFermetureTrappe, 90);
        QCOMPARE(p.TOUS, 83);
        QCOMPARE(p.PortLecteurBadge, 1);
        QCOMPARE(p.portecran, 2);
        QCOMPARE(p.LongeurNoMatricule, 5);
        QVERIFY(p.SauvegardeAutomatique);
        QVERIFY(p.TypeSelectionQuota);
        QVERIFY(!p.EcranTactile);
        QCOMPARE(p.TypeMachine, (std::array<int, 10> {}));
    }

    void toutesLesClesLues()
    {
        // One file sets every key the reader takes; key names are matched as written, including
        // the space in "Numero Machine", across the sections [Base de donnée], [Machine], [Type],
        // [PortCom], [Profile], [Badge] and [Email].
        DossierStation station(QStringLiteral(
            "[Base de donnée]\n"
            "Nom=STOCKEPI\nServeur=srv\\inst\nP=secret\nUtilisateur=epi\nMoteur=SQLITE\n"
            "TransfertSAP=OUI\nSauvegardeAutomatique=NON\n"
            "[Machine]\n"
            "NbMachine=2\nNumero Machine=2\nLangue=NL\nChoixLangue=OUI\nTempoDemmarrage=OUI\n"
            "DebitQteParPaquet=OUI\nEcranTactile=OUI\nModuleExtentionMaitre=1\nMachineServeur=OUI\n"
            "VALDORIAN=OUI\nCORVO=OUI\nMERIDIANE=OUI\nSPS=OUI\nTempoFermetureTrappe=45\n"
            "ListeProduitDefilante=OUI\nColonneExtention8casiers=OUI\n"
            "DemmarrerPcAny=OUI\n"
            "[Type]\n"
            "Machine1=3\nMachine2=1\nMachine3=1\nMachine4=1\nMachine5=1\nMachine6=1\nMachine7=1\nMachine8=1\nMachine9=1\nMachine10=7\n"
            "[PortCom]\nPortModem=4\nPortLecteurBadge=3\nportecran=5\n"
            "[Profile]\nTOUS=12\nTypeSelectionQuota=0\nQuotaWeekEnd=OUI\n"
            "[Badge]\nTypeLecteurBadge=6\nInitialisation=OUI\nInitBadgeUneFois=OUI\nResetLecteur=OUI\n"
            "AutoEnregistrement=OUI\nLongeurNoMatricule=8\n"
            "[Email]\nConnexionModem=OUI\n"));

        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")));

        QCOMPARE(p.Nom, QStringLiteral("STOCKEPI"));
        QCOMPARE(p.Serveur, QStringLiteral("srv\\inst"));
        QCOMPARE(p.P, QStringLiteral("secret"));
        QCOMPARE(p.Utilisateur, QStringLiteral("epi"));
        QCOMPARE(p.Moteur, QStringLiteral("SQLITE"));
        QVERIFY(p.TransfertSAP);
        QVERIFY(!p.SauvegardeAutomatique);
        QCOMPARE(p.NbMachine, 2);
        QCOMPARE(p.NumeroMachine, 2);
        // Machine1 to Machine10 fill TypeMachine[0] to TypeMachine[9] in order.
        QCOMPARE(p.TypeMachine, (std::array<int, 10> { 3, 1, 1, 1, 1, 1, 1, 1, 1, 7 }));
        QCOMPARE(p.Langue, QStringLiteral("NL"));
        QVERIFY(p.ChoixLangue);
        QVERIFY(p.DemmarrerPcAny); // section "machine" is [Machine]
        QVERIFY(p.TempoDemmarrage);
        QVERIFY(p.DebitQteParPaquet);
        QVERIFY(p.EcranTactile);
        QCOMPARE(p.ModuleExtentionMaitre, 1);
        QVERIFY(p.MachineServeur);
        QVERIFY(p.VALDORIAN);
        QVERIFY(p.CORVO);
        QVERIFY(p.MERIDIANE);
        QVERIFY(p.SPS);
        QCOMPARE(p.TempoFermetureTrappe, 45);
        QVERIFY(p.ListeProduitDefilante);
        QVERIFY(p.ColonneExtention8casiers);
        QCOMPARE(p.PortModem, 4);
        QCOMPARE(p.PortLecteurBadge, 3);
        QCOMPARE(p.portecran, 5);
        QCOMPARE(p.TOUS, 12);
        QVERIFY(!p.TypeSelectionQuota);
        QVERIFY(p.QuotaWeekEnd);
        // TypeLecteurBadge=6 is read as TypeLecteur::SansContact.
        QCOMPARE(p.TypeLecteurBadge, TypeLecteur::SansContact);
        QVERIFY(p.Initialisation);
        QVERIFY(p.InitBadgeUneFois);
        QVERIFY(p.ResetLecteur);
        QVERIFY(p.AutoEnregistrement);
        QCOMPARE(p.LongeurNoMatricule, 8);
        QVERIFY(p.ConnexionModem);
    }

    // Only the exact upper-case OUI counts as true, after trimming blanks; "oui", "Oui", "1", ""
    // and "OUI!" are all false.
    void ouiNon_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<bool>("attendu");
        QTest::newRow("OUI") << "OUI" << true;
        QTest::newRow("OUI entoure de blancs") << "  OUI " << true;
        QTest::newRow("oui minuscule") << "oui" << false;
        QTest::newRow("Oui") << "Oui" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("vide") << "" << false;
        QTest::newRow("OUI!") << "OUI!" << false;
    }

    void ouiNon()
    {
        QFETCH(QString, valeur);
        QFETCH(bool, attendu);
        // The same value goes under [Machine] and [Base de donnée], so the rule is checked in both
        // sections.
        DossierStation station(QStringLiteral("[Machine]\nEcranTactile=%1\n[Base de donnée]\nSauvegardeAutomatique=%1\n").arg(valeur));
        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")));
        QCOMPARE(p.EcranTactile, attendu);
        QCOMPARE(p.SauvegardeAutomatique, attendu);
    }

    // TypeSelectionQuota is true when the key is absent, false for 0 or non-numeric text such as
    // NON, and true for any other integer, negatives included.
    void typeSelectionQuota_data()
    {
        QTest::addColumn<QString>("ligne");
        QTest::addColumn<bool>("attendu");
        QTest::newRow("absente") << "" << true;
        QTest::newRow("0") << "TypeSelectionQuota=0" << false;
        QTest::newRow("1") << "TypeSelectionQuota=1" << true;
        QTest::newRow("2") << "TypeSelectionQuota=2" << true;
        QTest::newRow("-1") << "TypeSelectionQuota=-1" << true;
        QTest::newRow("texte") << "TypeSelectionQuota=NON" << false;
    }

    void typeSelectionQuota()
    {
        QFETCH(QString, ligne);
        QFETCH(bool, attendu);
        DossierStation station(QStringLiteral("[Profile]\n") + ligne + QLatin1Char('\n'));
        QCOMPARE(LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini"))).TypeSelectionQuota, attendu);
    }

    // A missing MachineN key leaves its slot at 0: Machine2 is absent, so TypeMachine[1] stays 0
    // while slots 0 and 2 are 1.
    void typeManquantReste0()
    {
        DossierStation station(QStringLiteral("[Machine]\nNbMachine=1\n[Type]\nMachine1=1\nMachine3=1\n"));
        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")));
        QCOMPARE(p.TypeMachine[0], 1);
        QCOMPARE(p.TypeMachine[1], 0);
        QCOMPARE(p.TypeMachine[2], 1);
    }

    // 40000 is rejected for TempoFermetureTrappe, so the default 90 is kept and exactly one row
    // with source LireIniInteger is logged.
    void entierHorsPlageJournaliseEtDefaut()
    {
        DossierStation station(QStringLiteral("[Machine]\nTempoFermetureTrappe=40000\n"));
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")), &journal);
        QCOMPARE(p.TempoFermetureTrappe, 90);
        QCOMPARE(station.erreursJournal().size(), 1);
        QCOMPARE(station.erreursJournal().at(0).at(1), QStringLiteral("LireIniInteger"));
    }

    // An empty P selects the built-in account "sa" and ignores Utilisateur; a P not starting with
    // CR in any case is the password, with Utilisateur as the user; a CR, Cr or cr prefix marks
    // both P and Utilisateur as scrambled, and they are unscrambled.
    void compteBase_data()
    {
        QTest::addColumn<QString>("P");
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("attenduUtilisateur");
        QTest::addColumn<QString>("attenduMotDePasse");

        // "caterpil" and "epiadmin" scrambled with the station's key.
        const QString brouilleMotDePasse = Windows1252::decoder("\xDA\xD0\xDF\xD7\xD7\xDE\xCB\xCD");
        const QString brouilleUtilisateur = Windows1252::decoder("\xDC\xDF\xD4\xD3\xC9\xDB\xCB\xCF");

        QTest::newRow("P vide: compte integre") << ""
                                                << "ignore"
                                                << "sa"
                                                << "Vz2q#";
        QTest::newRow("P en clair") << "secret"
                                    << "epi"
                                    << "epi"
                                    << "secret";
        // "Cle" starts with C but not CR, so it stays a plain password.
        QTest::newRow("P en clair commencant par C") << "Cle"
                                                     << "epi"
                                                     << "epi"
                                                     << "Cle";
        QTest::newRow("CR brouille") << QStringLiteral("CR") + brouilleMotDePasse << brouilleUtilisateur << "epiadmin"
                                     << "caterpil";
        QTest::newRow("cr minuscules brouille") << QStringLiteral("cr") + brouilleMotDePasse << brouilleUtilisateur << "epiadmin"
                                                << "caterpil";
        QTest::newRow("Cr brouille") << QStringLiteral("Cr") + brouilleMotDePasse << brouilleUtilisateur << "epiadmin"
                                     << "caterpil";
        // A bare CR prefix with nothing after it gives an empty password, while the user is still
        // unscrambled.
        QTest::newRow("CR seul") << "CR" << brouilleUtilisateur << "epiadmin"
                                 << "";
    }

    void compteBase()
    {
        QFETCH(QString, P);
        QFETCH(QString, utilisateur);
        QFETCH(QString, attenduUtilisateur);
        QFETCH(QString, attenduMotDePasse);
        Parametres p;
        p.P = P;
        p.Utilisateur = utilisateur;
        const LecteurParametres::CompteBase compte = LecteurParametres::compteBase(p);
        QCOMPARE(compte.utilisateur, attenduUtilisateur);
        QCOMPARE(compte.motDePasse, attenduMotDePasse);
    }

    // The account comes first, then driver, server and database, with a space before server=.
    void chaineConnexion()
    {
        Parametres p;
        p.P = QStringLiteral("secret");
        p.Utilisateur = QStringLiteral("epi");
        p.Serveur = QStringLiteral("SRV\\EPI");
        p.Nom = QStringLiteral("STOCK");
        QCOMPARE(LecteurParametres::ChaineConnexion(p),
            QStringLiteral("uid=epi;pwd=secret;driver={SQL Server}; server=SRV\\EPI;database=STOCK;"));
    }

    // A value that would cut the string, start a braced value or lose its
    // blanks goes in braces, '}' doubled; any other value stays as it is.
    void chaineConnexionProtegeLesValeurs_data()
    {
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("attendu");
        const QString debut = QStringLiteral("uid=epi;pwd=");
        // Left bare, ";database=master" would add a key, so the password is braced as
        // "{a;database=master}".
        QTest::newRow("point-virgule") << "a;database=master"
                                       << "STOCK"
                                       << debut + "{a;database=master};driver={SQL Server}; server=SRV;database=STOCK;";
        // A lone '}' cannot cut the string by itself, so "a}b" stays bare and its brace is not
        // doubled.
        QTest::newRow("accolade fermante seule") << "a}b"
                                                 << "STOCK" << debut + "a}b;driver={SQL Server}; server=SRV;database=STOCK;";
        // Once braced, each inner '}' is doubled: "a;b}c" becomes "{a;b}}c}".
        QTest::newRow("point-virgule et accolade") << "a;b}c"
                                                   << "STOCK"
                                                   << debut + "{a;b}}c};driver={SQL Server}; server=SRV;database=STOCK;";
        QTest::newRow("accolade ouvrante en tete") << "{x"
                                                   << "STOCK" << debut + "{{x};driver={SQL Server}; server=SRV;database=STOCK;";
        QTest::newRow("blancs autour") << " x "
                                       << "STOCK" << debut + "{ x };driver={SQL Server}; server=SRV;database=STOCK;";
        // The database name gets the same treatment as the password: "EPI;uid=sa" becomes
        // "{EPI;uid=sa}".
        QTest::newRow("base avec point-virgule") << "s"
                                                 << "EPI;uid=sa" << debut + "s;driver={SQL Server}; server=SRV;database={EPI;uid=sa};";
    }

    void chaineConnexionProtegeLesValeurs()
    {
        QFETCH(QString, motDePasse);
        QFETCH(QString, nom);
        QFETCH(QString, attendu);
        Parametres p;
        p.P = motDePasse;
        p.Utilisateur = QStringLiteral("epi");
        p.Serveur = QStringLiteral("SRV");
        p.Nom = nom;
        QCOMPARE(LecteurParametres::ChaineConnexion(p), attendu);
    }

    // The scrambled account as stored in a windows-1252 or UTF-8 automat.ini.
    void compteBrouilleLuDuFichier_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        // Raw windows-1252 bytes with CRLF line ends; the section name's accented letter is a
        // single byte here, so the reader must decode the file before matching "[Base de donnée]".
        QTest::newRow("windows-1252") << QByteArray("[Base de donn\xE9"
                                                    "e]\r\nP=CR\xDA\xD0\xDF\xD7\xD7\xDE\xCB\xCD\r\nUtilisateur=\xDC\xDF\xD4\xD3\xC9\xDB\xCB\xCF\r\n");
        // The same scrambled bytes, decoded from windows-1252 and re-encoded as UTF-8, so both
        // rows must yield the same account.
        QTest::newRow("utf-8") << QString::fromUtf8("[Base de donnée]\nP=CR").toUtf8()
                + Windows1252::decoder("\xDA\xD0\xDF\xD7\xD7\xDE\xCB\xCD").toUtf8() + QByteArray("\nUtilisateur=")
                + Windows1252::decoder("\xDC\xDF\xD4\xD3\xC9\xDB\xCB\xCF").toUtf8() + QByteArray("\n");
    }

    void compteBrouilleLuDuFichier()
    {
        QFETCH(QByteArray, contenu);
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("automat.ini"), contenu));
        const Parametres p = LecteurParametres::lire(station.chemin(QStringLiteral("automat.ini")));
        // Serveur and Nom are not in the file, so their defaults appear in the string.
        QCOMPARE(LecteurParametres::ChaineConnexion(p),
            QStringLiteral("uid=epiadmin;pwd=caterpil;driver={SQL Server}; server=AUTOMATEEPI\\AUTOMATE;database=EPI;"));
    }

    // ecrireModele overwrites an existing Model.ini, so the [Ancien] section is gone. It writes a
    // fixed template in windows-1252 with CRLF line ends and a final CRLF, puts the given folder
    // under Repertoire, and creates no other file.
    void modeleEcritDansLOrdre()
    {
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("Model.ini"), "[Ancien]\r\nCle=1\r\n"));
        const QString dossier = QStringLiteral("/opt/epi");

        QVERIFY(LecteurParametres::ecrireModele(station.chemin(QStringLiteral("Model.ini")), dossier));

        // Oddities such as "ColonneExtention8casiers =NON", "QuotaWeekEnd =NON" and "[Export ]"
        // are part of the expected bytes, so the template must keep them as they are.
        const QStringList lignes {
            QStringLiteral("[Base de donnée]"),
            "Nom=EPI",
            "Serveur=AUTOMATEEPI\\AUTOMATE",
            "CheminSauvegarde=",
            "P=",
            "Utilisateur=",
            "sa=1",
            "TransfertSAP=NON",
            "SauvegardeAutomatique=OUI",
            "[Machine]",
            "NbMachine=0",
            "Numero Machine=1",
            "Langue=FR",
            "DemmarrerPcAny=NON",
            "TempoDemmarrage=NON",
            "DebitQteParPaquet=NON",
            "STOP=NON",
            "EcranTactile=NON",
            "ModuleExtentionMaitre=0",
            "ChoixLangue=NON",
            "MachineServeur=NON",
            "SPS=NON",
            "TempoFermetureTrappe=90",
            "ListeProduitDefilante=NON",
            "PulsSecu=300",
            "TmpFermPorteSecu=6",
            "TmpOuvPorte=10",
            "ColonneExtention8casiers =NON",
            "[PortCom]",
            "PortModem=0",
            "PortLecteurBadge=1",
            "[Profile]",
            "TypeSelectionQuota=1",
            "QuotaWeekEnd =NON",
            "[Badge]",
            "TypeLecteurBadge=1",
            "Initialisation=NON",
            "ResetLecteur=NON",
            "AutoEnregistrement=NON",
            "LongeurNoMatricule=5",
            "FormatBadge=",
            "InitBadgeUneFois=NON",
            "[Email]",
            "SMTP=smtp.exemple.local",
            "Port=25",
            "Mailto=magasin@exemple.local",
            "Mailto2=securite@exemple.local",
            "MailFrom=distributeur-epi@exemple.local",
            "ConnexionModem =NON",
            "User=",
            "Pass=",
            "[Export ]",
            "FTP.RemoteAddress=ftp.exemple.local",
            "FTP.UserName =brevanton",
            "FTP.Password=ve42su93",
            "NomFichierExport=ExportSAP.CSV",
            "[Import ]",
            "Repertoire=/opt/epi",
            "NomFichierImport=import.xls",
        };
        // The expected lines are joined, given a trailing CRLF, encoded to windows-1252 and
        // compared byte for byte.
        QCOMPARE(station.lire(QStringLiteral("Model.ini")), Windows1252::encoder(lignes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        QCOMPARE(station.fichiers(), QStringList { QStringLiteral("Model.ini") });
    }
};

QTEST_GUILESS_MAIN(TestParametres)
#include "tst_parametres.moc"
