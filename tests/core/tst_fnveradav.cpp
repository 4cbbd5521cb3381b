/*
 * Exercises the FnVeradav helpers against real files in a station folder provided by
 * DossierStation. The helpers cover INI reading and writing, file and folder checks, and path and
 * error text formatting. Each slot builds a fresh DossierStation, writes the INI bytes, calls the
 * function under test on station.chemin paths, then inspects the resulting bytes, the listed files
 * or the journal rows. Logging is checked by creating the journal, building a JournalErreurs on
 * the station folder and reading back erreursJournal, whose column 1 holds the calling function's
 * name.
 */
#include "support/DossierStation.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"

#include <QDir>
#include <QTest>

using namespace FnVeradav;

class TestFnVeradav : public QObject
{
    Q_OBJECT

private slots:
    void lireChaine_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("attendu");

        // The requested section name has an accented letter. The rows below write it in
        // windows-1252, in uppercase windows-1252, in UTF-8 and in UTF-8 with a BOM, and every one
        // must match it.
        const QString base = QStringLiteral("Base de donnée");
        QTest::newRow("exact") << QByteArray("[Machine]\r\nLangue=DE\r\n") << "Machine"
                               << "Langue"
                               << "DE";
        QTest::newRow("section en autre casse") << QByteArray("[MACHINE]\r\nLangue=DE\r\n") << "Machine"
                                                << "Langue"
                                                << "DE";
        QTest::newRow("cle en autre casse") << QByteArray("[Machine]\r\nLANGUE=DE\r\n") << "Machine"
                                            << "langue"
                                            << "DE";
        QTest::newRow("section accentuee windows-1252") << QByteArray("[Base de donn\xE9"
                                                                      "e]\r\nNom=STOCK\r\n")
                                                        << base << "Nom"
                                                        << "STOCK";
        QTest::newRow("section accentuee majuscules") << QByteArray("[BASE DE DONN\xC9"
                                                                    "E]\r\nNom=STOCK\r\n")
                                                      << base << "Nom"
                                                      << "STOCK";
        QTest::newRow("section accentuee utf-8") << QByteArray("[Base de donn\xC3\xA9"
                                                               "e]\nNom=STOCK\n")
                                                 << base << "Nom"
                                                 << "STOCK";
        QTest::newRow("utf-8 avec bom") << QByteArray("\xEF\xBB\xBF[Base de donn\xC3\xA9"
                                                      "e]\r\nNom=STOCK\r\n")
                                        << base << "Nom"
                                        << "STOCK";
        QTest::newRow("valeur accentuee windows-1252") << QByteArray("[Machine]\r\nSite=Orl\xE9"
                                                                     "ans\r\n")
                                                       << "Machine"
                                                       << "Site" << QStringLiteral("Orléans");
        // Trailing blanks on section names are ignored on either side: the request "Export " finds
        // [Export], and "Export" finds [Export ].
        QTest::newRow("section a blanc final demandee") << QByteArray("[Export]\r\nNomFichierExport=a.csv\r\n") << "Export "
                                                        << "NomFichierExport"
                                                        << "a.csv";
        QTest::newRow("section a blanc final ecrite") << QByteArray("[Export ]\r\nNomFichierExport=a.csv\r\n") << "Export"
                                                      << "NomFichierExport"
                                                      << "a.csv";
        QTest::newRow("cle a blanc final") << QByteArray("[Export ]\r\nFTP.UserName =brevanton\r\n") << "Export "
                                           << "FTP.UserName "
                                           << "brevanton";
        // Values lose their leading and trailing spaces and tabs, including a tab just before the
        // CRLF.
        QTest::newRow("valeur entouree de blancs") << QByteArray("[Machine]\r\nLangue=   NL  \t\r\n") << "Machine"
                                                   << "Langue"
                                                   << "NL";
        QTest::newRow("blancs autour du egal") << QByteArray("[Machine]\r\n  Langue   =  PL\r\n") << "Machine"
                                               << "Langue"
                                               << "PL";
        // The surrounding double quotes are removed first, then the blanks inside them, so the
        // quoted " NL " gives NL.
        QTest::newRow("guillemets retires") << QByteArray("[Machine]\r\nLangue=\" NL \"\r\n") << "Machine"
                                            << "Langue"
                                            << "NL";
        // Only the first '=' separates the key from the value, so the query string keeps its own
        // '='.
        QTest::newRow("egal dans la valeur") << QByteArray("[SAP]\r\nAdresse=http://h/p?a=b\r\n") << "SAP"
                                             << "Adresse"
                                             << "http://h/p?a=b";
        // A key present with an empty value returns the empty string, not the default.
        QTest::newRow("valeur vide presente") << QByteArray("[Badge]\r\nFormatBadge=\r\n") << "Badge"
                                              << "FormatBadge"
                                              << "";
        QTest::newRow("cle absente") << QByteArray("[Machine]\r\nLangue=DE\r\n") << "Machine"
                                     << "STOP"
                                     << "defaut";
        QTest::newRow("section absente") << QByteArray("[Machine]\r\nLangue=DE\r\n") << "Badge"
                                         << "Langue"
                                         << "defaut";
        // Langue exists only in [Badge], so the lookup must stop at the end of [Machine] and
        // return the default.
        QTest::newRow("cle d'une autre section") << QByteArray("[Badge]\r\nLangue=DE\r\n[Machine]\r\nSTOP=NON\r\n") << "Machine"
                                                 << "Langue"
                                                 << "defaut";
        // With duplicate keys, the first occurrence is returned.
        QTest::newRow("premiere cle gagne") << QByteArray("[Machine]\r\nLangue=DE\r\nLangue=PL\r\n") << "Machine"
                                            << "Langue"
                                            << "DE";
        QTest::newRow("commentaire ignore") << QByteArray("[Machine]\r\n;Langue=DE\r\n") << "Machine"
                                            << "Langue"
                                            << "defaut";
        QTest::newRow("fin de ligne LF") << QByteArray("[Machine]\nLangue=DE\n[Badge]\nLangue=PL") << "Badge"
                                         << "Langue"
                                         << "PL";
        // Encoding is decided line by line. A UTF-8 section header does not force its value line
        // to be read as UTF-8, and the next row checks the same thing the other way round.
        QTest::newRow("section utf-8, valeur windows-1252")
            << QByteArray("[Base de donn\xC3\xA9"
                          "e]\r\nPwd=CR\xE9\xA0\r\n")
            << base << "Pwd" << QStringLiteral("CR\u00E9\u00A0");
        QTest::newRow("section windows-1252, valeur utf-8")
            << QByteArray("[Base de donn\xE9"
                          "e]\r\nSite=Orl\xC3\xA9"
                          "ans\r\n")
            << base << "Site" << QStringLiteral("Orléans");
        // The trailing no-break space (0xA0 in windows-1252) is part of the value and survives the
        // blank trimming.
        QTest::newRow("espace insecable garde") << QByteArray("[M]\r\nP=CR\xE9\xA0\r\n") << "M"
                                                << "P" << QStringLiteral("CR\u00E9\u00A0");
        QTest::newRow("254 caracteres au plus") << QByteArray("[M]\r\nK=" + QByteArray(300, 'x') + "\r\n") << "M"
                                                << "K" << QString(254, QLatin1Char('x'));
        // The length cut happens before trimming. 253 x, two spaces and y are cut to 254
        // characters, which leaves 253 x and one space, and trimming then removes the space.
        QTest::newRow("coupe a 254 puis rogne") << QByteArray("[M]\r\nK=" + QByteArray(253, 'x') + "  y\r\n") << "M"
                                                << "K" << QString(253, QLatin1Char('x'));
    }

    void lireChaine()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, section);
        QFETCH(QString, cle);
        QFETCH(QString, attendu);
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("automat.ini"), contenu));
        // The default here is "defaut", so rows expecting it prove that the key or the section was
        // not found.
        QCOMPARE(LireIniString(station.chemin(QStringLiteral("automat.ini")), section, cle, QStringLiteral("defaut")), attendu);
    }

    void fichierAbsentDonneLesDefauts()
    {
        DossierStation station;
        const QString ini = station.chemin(QStringLiteral("automat.ini"));
        // With no file, the default itself comes back trimmed: "  EPI " gives EPI.
        QCOMPARE(LireIniString(ini, QStringLiteral("Base de donnée"), QStringLiteral("Nom"), QStringLiteral("  EPI ")), QStringLiteral("EPI"));
        QCOMPARE(LireIniInteger(ini, QStringLiteral("Profile"), QStringLiteral("TOUS"), 83), 83);
        // Reading a missing file must not create it.
        QVERIFY(station.fichiers().isEmpty());
    }

    void nomDeFichierEnAutreCasse()
    {
        DossierStation station;
        // The file exists only in uppercase, and the lowercase path below must still resolve to
        // it.
        QVERIFY(station.ecrire(QStringLiteral("AUTOMAT.INI"), "[Machine]\r\nLangue=NL\r\n"));
        const QString ini = station.chemin(QStringLiteral("automat.ini"));
        QCOMPARE(LireIniString(ini, QStringLiteral("Machine"), QStringLiteral("Langue"), {}), QStringLiteral("NL"));
        QVERIFY(EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("STOP"), QStringLiteral("OUI")));
        // Writing goes into the existing AUTOMAT.INI rather than creating a second lowercase file,
        // and the new key is appended after Langue with CRLF.
        QCOMPARE(station.fichiers(), QStringList { QStringLiteral("AUTOMAT.INI") });
        QCOMPARE(station.lire(QStringLiteral("AUTOMAT.INI")), QByteArray("[Machine]\r\nLangue=NL\r\nSTOP=OUI\r\n"));
    }

    void lireEntier_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<int>("attendu");
        QTest::addColumn<bool>("journalise");

        QTest::newRow("simple") << QByteArray("NbMachine=3") << 3 << false;
        QTest::newRow("blancs") << QByteArray("NbMachine=   12   ") << 12 << false;
        // Parsing reads the leading digits and stops at the first other character, so 12abc gives
        // 12 and abc gives 0, and neither is logged.
        QTest::newRow("chiffres puis lettres") << QByteArray("NbMachine=12abc") << 12 << false;
        QTest::newRow("lettres") << QByteArray("NbMachine=abc") << 0 << false;
        // 0x10 reads as 0: the leading zero is taken and the x stops the parse, so hexadecimal is
        // not recognised.
        QTest::newRow("hexadecimal non lu") << QByteArray("NbMachine=0x10") << 0 << false;
        QTest::newRow("negatif") << QByteArray("NbMachine=-5") << -5 << false;
        QTest::newRow("signe plus") << QByteArray("NbMachine=+7") << 7 << false;
        // The accepted range is that of a signed 16-bit value, from -32768 to 32767.
        QTest::newRow("maximum") << QByteArray("NbMachine=32767") << 32767 << false;
        QTest::newRow("minimum") << QByteArray("NbMachine=-32768") << -32768 << false;
        // Empty or missing values fall back to the default without any journal row.
        QTest::newRow("vide") << QByteArray("NbMachine=") << 99 << false;
        QTest::newRow("absente") << QByteArray("Autre=1") << 99 << false;
        // Values outside the 16-bit range fall back to the default and write exactly one journal
        // row, even for a number far beyond 64 bits.
        QTest::newRow("au-dessus") << QByteArray("NbMachine=32768") << 99 << true;
        QTest::newRow("au-dessous") << QByteArray("NbMachine=-32769") << 99 << true;
        QTest::newRow("enorme") << QByteArray("NbMachine=123456789012345678901234567890") << 99 << true;
    }

    void lireEntier()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(int, attendu);
        QFETCH(bool, journalise);
        DossierStation station;
        QVERIFY(station.creerJournal());
        QVERIFY(station.ecrire(QStringLiteral("automat.ini"), "[Machine]\r\n" + ligne + "\r\n"));
        const JournalErreurs journal(station.dossier());

        // The section is requested in lowercase while the file writes [Machine], so every row also
        // checks case-insensitive section matching.
        QCOMPARE(LireIniInteger(station.chemin(QStringLiteral("automat.ini")), QStringLiteral("machine"), QStringLiteral("NbMachine"), 99, &journal), attendu);

        const QList<QStringList> erreurs = station.erreursJournal();
        QCOMPARE(erreurs.size(), journalise ? 1 : 0);
        if (journalise) {
            QCOMPARE(erreurs.at(0).at(1), QStringLiteral("LireIniInteger"));
            // The message must start with "N°: 6 " and name the key, so the row can be traced back
            // to NbMachine.
            QVERIFY(erreurs.at(0).at(2).startsWith(QStringLiteral("N°: 6 ")));
            QVERIFY(erreurs.at(0).at(2).contains(QStringLiteral("NbMachine")));
        }
    }

    void ecrire_data()
    {
        QTest::addColumn<QByteArray>("avant");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QByteArray>("apres");

        QTest::newRow("fichier cree") << QByteArray() << "Machine"
                                      << "STOP"
                                      << "OUI" << QByteArray("[Machine]\r\nSTOP=OUI\r\n");
        // Only the STOP line changes. The comment, the original spacing of Langue, the blank line
        // and [Badge] all stay byte for byte, while section and key are matched
        // case-insensitively.
        QTest::newRow("cle remplacee, le reste intact")
            << QByteArray("; poste 3\r\n[Machine]\r\n  Langue =  FR \r\nSTOP=NON\r\n\r\n[Badge]\r\nInitialisation=NON\r\n")
            << "MACHINE"
            << "stop"
            << "OUI"
            << QByteArray("; poste 3\r\n[Machine]\r\n  Langue =  FR \r\nSTOP=OUI\r\n\r\n[Badge]\r\nInitialisation=NON\r\n");
        // The key keeps the spelling found in the file, nbmachine, not the requested NbMachine.
        QTest::newRow("nom de cle garde tel qu'ecrit")
            << QByteArray("[machine]\r\nnbmachine=1\r\n") << "Machine"
            << "NbMachine"
            << "2" << QByteArray("[machine]\r\nnbmachine=2\r\n");
        // A new key goes after the last non-blank line of its section: here after the comment and
        // before the blank line that precedes [Badge].
        QTest::newRow("cle ajoutee en fin de section")
            << QByteArray("[Machine]\r\nLangue=FR\r\n; fin\r\n\r\n[Badge]\r\nInitialisation=NON\r\n")
            << "Machine"
            << "STOP"
            << "NON"
            << QByteArray("[Machine]\r\nLangue=FR\r\n; fin\r\nSTOP=NON\r\n\r\n[Badge]\r\nInitialisation=NON\r\n");
        // The last line had no line break, so CRLF is added before the new section, whose name
        // keeps its trailing blank.
        QTest::newRow("section ajoutee en fin de fichier")
            << QByteArray("[Machine]\r\nLangue=FR") << "Export "
            << "NomFichierExport"
            << "ExportSAP.CSV"
            << QByteArray("[Machine]\r\nLangue=FR\r\n[Export ]\r\nNomFichierExport=ExportSAP.CSV\r\n");
        // The file's LF endings are reused for the added line.
        QTest::newRow("fins de ligne LF gardees")
            << QByteArray("[Machine]\nLangue=FR\n") << "Machine"
            << "STOP"
            << "NON" << QByteArray("[Machine]\nLangue=FR\nSTOP=NON\n");
        // The value is written in the file's own encoding: É becomes one windows-1252 byte here
        // and two UTF-8 bytes in the next row.
        QTest::newRow("windows-1252 garde")
            << QByteArray("[Base de donn\xE9"
                          "e]\r\nNom=EPI\r\n")
            << QStringLiteral("Base de donnée") << "Nom" << QStringLiteral("Épi")
            << QByteArray("[Base de donn\xE9"
                          "e]\r\nNom=\xC9"
                          "pi\r\n");
        QTest::newRow("utf-8 garde")
            << QByteArray("[Base de donn\xC3\xA9"
                          "e]\nNom=EPI\n")
            << QStringLiteral("Base de donnée") << "Nom" << QStringLiteral("Épi")
            << QByteArray("[Base de donn\xC3\xA9"
                          "e]\nNom=\xC3\x89"
                          "pi\n");
        // In a file mixing encodings, the replaced Pwd line was windows-1252 and stays so, whereas
        // the next row rewrites the ASCII Nom line in UTF-8.
        QTest::newRow("ligne windows-1252 d'un fichier utf-8 gardee")
            << QByteArray("[Base de donn\xC3\xA9"
                          "e]\r\nPwd=CR\xE9\xA0\r\nNom=EPI\r\n")
            << QStringLiteral("Base de donnée") << "Pwd"
            << QStringLiteral("Ré") << QByteArray("[Base de donn\xC3\xA9"
                                                  "e]\r\nPwd=R\xE9\r\nNom=EPI\r\n");
        QTest::newRow("ligne ascii d'un fichier melange ecrite en utf-8")
            << QByteArray("[Base de donn\xC3\xA9"
                          "e]\r\nPwd=CR\xE9\xA0\r\nNom=EPI\r\n")
            << QStringLiteral("Base de donnée") << "Nom"
            << QStringLiteral("Épi") << QByteArray("[Base de donn\xC3\xA9"
                                                   "e]\r\nPwd=CR\xE9\xA0\r\nNom=\xC3\x89"
                                                   "pi\r\n");
        // A new file with an accented section name is written in windows-1252, and an empty value
        // still writes the key.
        QTest::newRow("nouvelle section accentuee en windows-1252")
            << QByteArray() << QStringLiteral("Base de donnée") << "P"
            << "" << QByteArray("[Base de donn\xE9"
                                "e]\r\nP=\r\n");
        // With two [M] sections, only the first one's K is replaced.
        QTest::newRow("seule la premiere section double change")
            << QByteArray("[M]\r\nK=1\r\n[M]\r\nK=2\r\n") << "M"
            << "K"
            << "3" << QByteArray("[M]\r\nK=3\r\n[M]\r\nK=2\r\n");
    }

    void ecrire()
    {
        QFETCH(QByteArray, avant);
        QFETCH(QString, section);
        QFETCH(QString, cle);
        QFETCH(QString, valeur);
        QFETCH(QByteArray, apres);
        DossierStation station;
        // An empty avant means no file exists, so the fichier cree row exercises file creation.
        if (!avant.isEmpty())
            QVERIFY(station.ecrire(QStringLiteral("automat.ini"), avant));
        const QString ini = station.chemin(QStringLiteral("automat.ini"));

        QVERIFY(EcrireIniString(ini, section, cle, valeur));

        QCOMPARE(station.lire(QStringLiteral("automat.ini")), apres);
        // Reading back after the write must return the value trimmed, matching what lireChaine
        // expects.
        QCOMPARE(LireIniString(ini, section, cle, QStringLiteral("?")), valeur.trimmed());
        // Atomic replacement leaves no temporary file behind.
        QCOMPARE(station.fichiers(), QStringList { QStringLiteral("automat.ini") });
    }

    void ecritureImpossibleJournaliseeSansToucherLeFichier()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        const JournalErreurs journal(station.dossier());
        const QString ini = station.chemin(QStringLiteral("absent/automat.ini"));

        // The parent folder absent does not exist. The write returns false, logs one
        // EcrireIniString row and must not create that folder.
        QVERIFY(!EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("STOP"), QStringLiteral("OUI"), &journal));

        const QList<QStringList> erreurs = station.erreursJournal();
        QCOMPARE(erreurs.size(), 1);
        QCOMPARE(erreurs.at(0).at(1), QStringLiteral("EcrireIniString"));
        QVERIFY(!station.existe(QStringLiteral("absent")));
    }

    void fichierIlliblePrendLeDefautEtJournalise()
    {
        DossierStation station;
        QVERIFY(station.creerJournal());
        // A folder created at the INI path makes the file unreadable, so both readers return their
        // defaults and log one row each, in call order.
        QVERIFY(QDir().mkpath(station.chemin(QStringLiteral("automat.ini"))));
        const JournalErreurs journal(station.dossier());
        const QString ini = station.chemin(QStringLiteral("automat.ini"));

        QCOMPARE(LireIniString(ini, QStringLiteral("Machine"), QStringLiteral("Langue"), QStringLiteral("FR"), &journal), QStringLiteral("FR"));
        QCOMPARE(LireIniInteger(ini, QStringLiteral("Machine"), QStringLiteral("NbMachine"), 1, &journal), 1);

        const QList<QStringList> erreurs = station.erreursJournal();
        QCOMPARE(erreurs.size(), 2);
        QCOMPARE(erreurs.at(0).at(1), QStringLiteral("LireIniString"));
        QCOMPARE(erreurs.at(1).at(1), QStringLiteral("LireIniInteger"));
    }

    void fichierExiste_data()
    {
        QTest::addColumn<QString>("dossier"); // relative to the station folder
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("attendu");

        // The rows look for files written by fichierExiste: MAINTEN.MDB at the top and logo.jpg
        // inside sous.
        QTest::newRow("meme nom") << ""
                                  << "MAINTEN.MDB" << true;
        // Name matching ignores case, and the folder may end with or without a separator.
        QTest::newRow("autre casse") << ""
                                     << "mainten.mdb" << true;
        QTest::newRow("dossier sans separateur final") << "sous"
                                                       << "logo.jpg" << true;
        QTest::newRow("dossier avec separateur final") << "sous/"
                                                       << "LOGO.JPG" << true;
        QTest::newRow("fichier absent") << ""
                                        << "panne.mdb" << false;
        // sous exists as a folder, but only regular files count.
        QTest::newRow("un dossier n'est pas un fichier") << ""
                                                         << "sous" << false;
        QTest::newRow("dossier absent") << "nulle-part"
                                        << "logo.jpg" << false;
        // An empty name gives false.
        QTest::newRow("nom vide") << ""
                                  << "" << false;
    }

    void fichierExiste()
    {
        QFETCH(QString, dossier);
        QFETCH(QString, nom);
        QFETCH(bool, attendu);
        DossierStation station;
        QVERIFY(station.ecrire(QStringLiteral("MAINTEN.MDB"), "x"));
        QVERIFY(station.ecrire(QStringLiteral("sous/logo.jpg"), "x"));
        QCOMPARE(FichierExiste(station.dossier() + dossier, nom), attendu);
    }

    void repertoireAccessible()
    {
        DossierStation station;
        QVERIFY(RepertoireAccessible(station.dossier()));
        // A path ending in . must also be accepted.
        QVERIFY(RepertoireAccessible(station.chemin(QStringLiteral("."))));
        QVERIFY(station.fichiers().isEmpty()); // test.tst removed
        // A missing folder and a regular file are both rejected.
        QVERIFY(!RepertoireAccessible(station.chemin(QStringLiteral("absent"))));
        QVERIFY(station.ecrire(QStringLiteral("fichier"), "x"));
        QVERIFY(!RepertoireAccessible(station.chemin(QStringLiteral("fichier"))));
    }

    void cheminAvecBackslash_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("attendu");
        // A '/' is appended only when the path does not already end with one.
        QTest::newRow("sans") << "/opt/epi"
                              << "/opt/epi/";
        QTest::newRow("avec") << "/opt/epi/"
                              << "/opt/epi/";
        // An empty path gets no separator, so it cannot turn into the root folder.
        QTest::newRow("vide reste vide") << ""
                                         << "";
    }

    void cheminAvecBackslash()
    {
        QFETCH(QString, chemin);
        QFETCH(QString, attendu);
        QCOMPARE(CheminAvecBackslash(chemin), attendu);
    }

    void texteErreur()
    {
        // The parts are joined with carriage returns alone, with no line feeds: the label, the
        // number, the message and the continue prompt.
        QCOMPARE(TexteErreur(53, QStringLiteral("Fichier introuvable")),
            QStringLiteral("Erreur N°:\r53\rFichier introuvable\rAppuyez sur (A) pour continuer"));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the slots run without a GUI application.
QTEST_GUILESS_MAIN(TestFnVeradav)
#include "tst_fnveradav.moc"
