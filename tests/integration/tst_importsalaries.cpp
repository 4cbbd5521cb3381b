/*
 * Checks the employee import from two sources: an ERP personnel table reached through the SQL
 * driver named in automat.ini, and a workbook (.xls or .xlsx). A child process reads the workbook
 * and EchangeClasseur carries its answer. StationImport opens a station database seeded with one
 * service, one site, two profiles and two users; utilisateurs() flattens the Utilisateurs table so
 * each test compares the whole table. Workbooks come from PairErp::classeur or, for shapes
 * libraries do not write, from ecrireXlsx assembling the zip parts itself. Tests check the
 * resulting rows, the journal lines naming each skipped row, and that bad, oversized or hostile
 * files, a failing reader or a station stop refuse the import, leaving the table as it was apart
 * from rows saved before a mid-import error.
 */
#include "data/StationDeTest.h"
#include "integration/ClasseurExcel.h"
#include "integration/EchangeClasseur.h"
#include "integration/ImportSalaries.h"
#include "integration/PairsErp.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <quazip.h>
#include <quazipfile.h>

namespace {

// A server station with a few reference rows and two known employees.
struct StationImport : StationDeTest
{
    StationImport()
    {
        ouvrirBase();
        // Set to 83 so the fallback profile shows up in the expected rows: users whose sheet
        // profile is unknown, and every ERP user, come out with Quota 83.
        station.ProfilIllimite = 83;
        for (const char* sql : {
                 "INSERT INTO Services (NoService, NomService) VALUES (1, 'PNC')",
                 "INSERT INTO Sites (NoSite, NomSite) VALUES (1, 'Paris')",
                 "INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (5, 'PNC Chef')",
                 "INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (6, 'PNC')",
                 "INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Prenom, Site, Service, Quota, MachineAutorise) "
                 "VALUES ('1002', '1002', 'Petit', 'Léa', 1, 1, 1, '9')",
                 "INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Prenom, Site, Service, Quota, MachineAutorise) "
                 "VALUES ('12', '12', 'Court', 'Al', 1, 1, 1, '9')",
             }) {
            QSqlQuery q = base->executer(QString::fromUtf8(sql));
            // QVERIFY in a constructor only leaves the constructor, so a failed seed shows up as a
            // failed test and later compares see an incomplete table.
            QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
        }
    }

    // One line per user: badge|staff number|name|first name|language|site|service|profile|sizes|machines.
    QStringList utilisateurs() const
    {
        QStringList lignes;
        // Ordered by NoUtilisateur, so users appear in insertion order and imported users follow
        // the two seeded ones.
        QSqlQuery q = base->executer(QStringLiteral(
            "SELECT NoBadge, MatriculeSalarie, Nom, Prenom, Langue, Site, Service, Quota, TailleChaussure, TailleMain, "
            "MachineAutorise FROM Utilisateurs ORDER BY NoUtilisateur"));
        while (q.next()) {
            QStringList champs;
            // All 11 selected columns joined with |, with NULL shown as - so that it differs from
            // an empty string.
            for (int i = 0; i < 11; ++i)
                champs << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            lignes << champs.join(QLatin1Char('|'));
        }
        return lignes;
    }
};

// The personnel table of the ERP, in an SQLite file the station attaches as `misc`.
struct TableErp
{
    explicit TableErp(StationImport& t)
        : chemin(t.dossier.chemin(QStringLiteral("erp.sqlite")))
    {
        {
            // Inner scope: the QSqlDatabase handle must be destroyed before removeDatabase, or Qt
            // warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("table-erp"));
            db.setDatabaseName(chemin);
            QVERIFY(db.open());
            // NoMatricule has no declared type, so SQLite stores each value as given; this lets a
            // row hold the integer 7 or the text ABC.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral(
                "CREATE TABLE EPI_Salaries (NoMatricule, Nom TEXT, Prenom TEXT, Langue TEXT, CentreCout TEXT, Service TEXT)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("table-erp"));
        // The [Oracle] section names the QSQLITE driver and this file; the station attaches it as
        // misc.
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[Oracle]\nPiloteERP=QSQLITE\nConnexionERP=%1\n").arg(chemin)));
    }

    // Opens and drops its own named connection on each call, binding the values by position in the
    // order given.
    void executer(const QString& sql, const QVariantList& valeurs = {}) const
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("table-erp"));
            db.setDatabaseName(chemin);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.prepare(sql));
            for (const QVariant& v : valeurs)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("table-erp"));
    }

    // Every row gets the same first name, Prénom, which the expected rows repeat.
    void salarie(const QVariant& matricule, const char* nom, const char* langue, const char* centre, const char* service) const
    {
        executer(QStringLiteral("INSERT INTO EPI_Salaries VALUES (?, ?, 'Prénom', ?, ?, ?)"),
            { matricule, QString::fromUtf8(nom), QString::fromUtf8(langue), QString::fromUtf8(centre), QString::fromUtf8(service) });
    }

    QString chemin;
};

// The two seeded users, in utilisateurs() format.
const QStringList AvantImport {
    QStringLiteral("1002|1002|Petit|Léa|-|1|1|1|-|-|9"),
    QStringLiteral("12|12|Court|Al|-|1|1|1|-|-|9"),
};

QJsonArray feuilleType()
{
    // Header, then five rows. 1001 is a new user with profile 5. 12'% has profile Inconnu, which
    // is not in ProfileQuota, so it gets the fallback 83. " 1002 " is trimmed, matches a seeded
    // user and takes profile 6. The row with no staff number ends the import, so 1003 is logged as
    // ignored.
    return QJsonArray {
        QJsonArray { "Matricule", "Nom", "Prénom", "nom_profil" },
        QJsonArray { 1001, "Durand", "Éloïse", "PNC Chef" },
        QJsonArray { "12'%", "O'Hara", "Kim", "Inconnu" },
        QJsonArray { " 1002 ", "Petit-Changé", "Léa", "PNC" },
        QJsonArray { QJsonValue(), "Sans", "Matricule", "PNC" },
        QJsonArray { "1003", "Après", "Vide", "PNC" },
    };
}

// What the sheet above gives, whichever file format carries it.
const QStringList ApresClasseur {
    QStringLiteral("1002|1002|Petit|Léa|-|1|1|6|-|-|1,2,3,4,5,6,7,8"),
    QStringLiteral("12|12|Court|Al|-|1|1|1|-|-|9"),
    QStringLiteral("1001|1001|Durand|Éloïse|-|6968|1|5|125|130|1,2,3,4,5,6,7,8"),
    QStringLiteral("12'%|12'%|O'Hara|Kim|-|6968|-|83|125|130|1,2,3,4,5,6,7,8"),
};

// The first journal line of every refused workbook, written as context|message.
const QString MauvaisFormat = QStringLiteral("ImportSalarieMeridiane|Le fichier n'est pas au bon format !");

// An .xlsx made part by part, for the shapes the usual libraries never
// write: sheet "Rapport 1" holding `lignes` (the <row> elements) and, when
// given, the shared strings `chaines` (the <si> elements).
bool ecrireXlsx(const QString& chemin, const QByteArray& lignes, const QByteArray& chaines = {})
{
    QuaZip zip(chemin);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // Writes one zip entry deflated at level 1. The entry counts as written only if every byte was
    // written and the zip shows no error after close.
    const auto partie = [&zip](const char* nom, const QByteArray& contenu) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(nom)), nullptr, 0, Z_DEFLATED, 1))
            return false;
        const bool ecrit = f.write(contenu) == contenu.size();
        f.close();
        return ecrit && f.getZipError() == ZIP_OK;
    };
    // Only the workbook, its relationships and one sheet: the links from the sheet name to the
    // sheet part, with no content types or styles.
    bool ecrit = partie("xl/workbook.xml",
                     "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                     "<sheet name=\"Rapport 1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        && partie("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>")
        && partie("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + lignes + "</sheetData></worksheet>");
    // The shared strings part is added only when strings are given.
    if (!chaines.isEmpty())
        ecrit = ecrit && partie("xl/sharedStrings.xml", "<sst>" + chaines + "</sst>");
    // The zip is closed before its error is checked, so problems that appear on close are counted
    // too.
    zip.close();
    return ecrit && zip.getZipError() == ZIP_OK;
}

// The heading and one employee, in inline strings.
const QByteArray DebutFeuille = QByteArrayLiteral(
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Matricule</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Nom</t></is></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t>Prénom</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>nom_profil</t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2001</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Neuf</t></is></c></row>");

// Joins fois copies of modele, with %1 replaced by depuis, depuis+1 and so on. For example, fois
// 300 from depuis 3 gives rows 3 to 302.
QByteArray repeter(const char* modele, int fois, int depuis = 3)
{
    QByteArray texte;
    for (int i = depuis; i < depuis + fois; ++i)
        texte += QByteArray(modele).replace("%1", QByteArray::number(i));
    return texte;
}

} // namespace

class TestImportSalaries : public QObject
{
    Q_OBJECT

private slots:
    void matricule_data()
    {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<QString>("attendu");
        // Staff numbers are padded to at least four digits (7 gives 0007) after trimming. 12345.0
        // loses its fraction and keeps all five digits. Text that is not a number, or an empty
        // value, gives an empty string.
        QTest::newRow("7") << QVariant(7) << QStringLiteral("0007");
        QTest::newRow("texte 12") << QVariant(QStringLiteral(" 12 ")) << QStringLiteral("0012");
        QTest::newRow("nombre décimal") << QVariant(12345.0) << QStringLiteral("12345");
        QTest::newRow("ABC") << QVariant(QStringLiteral("ABC")) << QString();
        QTest::newRow("vide") << QVariant(QString()) << QString();
    }

    void matricule()
    {
        QFETCH(QVariant, source);
        QFETCH(QString, attendu);
        QCOMPARE(ImportSalaries::matricule(source), attendu);
    }

    void depuisErp()
    {
        StationImport t;
        TableErp erp(t);
        // Integer staff number, a cost centre with spaces around it, and language D. The expected
        // row below has 0007, DE, the new site Lyon (trimmed) as 2, and service PNC as 1.
        erp.salarie(7, "Martin", "D", " Lyon ", "PNC");
        erp.salarie(QStringLiteral("ABC"), "Ignoré", "F", "Paris", "PNC");
        // A new service, Cabine, is created as number 2; Paris reuses site 1.
        erp.salarie(QStringLiteral("12345"), "Bernard", "F", "Paris", "Cabine");

        QVERIFY(ImportSalaries(t.station).ImportSalarieSAP());
        const QStringList apres = AvantImport
            + QStringList { QStringLiteral("0007|0007|Martin|Prénom|DE|2|1|83|125|130|1,2,3,4,5,6,7,8,9,10"),
                  QStringLiteral("12345|12345|Bernard|Prénom|FR|1|2|83|125|130|1,2,3,4,5,6,7,8,9,10") };
        QCOMPARE(t.utilisateurs(), apres);
        // Lyon is added after the seeded Paris; the spaces around it are gone.
        QCOMPARE(t.noms(QStringLiteral("SELECT NomSite FROM Sites ORDER BY NoSite")), (QStringList { QStringLiteral("Paris"), QStringLiteral("Lyon") }));
        QCOMPARE(t.noms(QStringLiteral("SELECT NomService FROM Services ORDER BY NoService")), (QStringList { QStringLiteral("PNC"), QStringLiteral("Cabine") }));
        QCOMPARE(t.lignesJournal(),
            (QStringList { QStringLiteral("ImportSalarieSAP|misc.EPI_Salaries, ligne 2 ignorée : NoMatricule « ABC » n'est pas un nombre"),
                QStringLiteral("ImportSalarieSAP|misc.EPI_Salaries : 1 ligne(s) ignorée(s) sur 3") }));

        // Again, with a new service and a new name for 7: nobody is added,
        // only the service and the machines of the known users are rewritten.
        erp.executer(QStringLiteral("UPDATE EPI_Salaries SET Service = 'Cabine', Nom = 'Autre' WHERE NoMatricule = 7"));
        // Gives 12345 a single machine so the second run must rewrite the machine list.
        QVERIFY(t.base->executer(QStringLiteral("UPDATE Utilisateurs SET MachineAutorise = '1' WHERE NoBadge = '12345'")).isActive());
        QVERIFY(ImportSalaries(t.station).ImportSalarieSAP());
        // 0007 moves to service 2 (Cabine) but keeps the name Martin, and 12345 gets back machines
        // 1 to 10.
        const QStringList ensuite = AvantImport
            + QStringList { QStringLiteral("0007|0007|Martin|Prénom|DE|2|2|83|125|130|1,2,3,4,5,6,7,8,9,10"),
                  QStringLiteral("12345|12345|Bernard|Prénom|FR|1|2|83|125|130|1,2,3,4,5,6,7,8,9,10") };
        QCOMPARE(t.utilisateurs(), ensuite);
    }

    void erpInjoignable_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::newRow("non configuré") << QStringLiteral("[Oracle]\n");
        QTest::newRow("table absente") << QStringLiteral("[Oracle]\nPiloteERP=QSQLITE\nConnexionERP=%1\n");
        QTest::newRow("pilote absent") << QStringLiteral("[Oracle]\nPiloteERP=QOCI_ABSENT\nConnexionERP=%1\n");
    }

    void erpInjoignable()
    {
        QFETCH(QString, ini);
        StationImport t;
        // Fills %1 with a path to a file that does not exist. QSQLITE creates an empty database
        // there, so EPI_Salaries is missing; for the absent driver the path does not matter.
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"), ini.contains(QLatin1String("%1")) ? ini.arg(t.dossier.chemin(QStringLiteral("vide.sqlite"))) : ini));
        // Each setup makes ImportSalarieSAP fail, write one journal context and leave the users
        // unchanged.
        QVERIFY(!ImportSalaries(t.station).ImportSalarieSAP());
        QCOMPARE(t.utilisateurs(), AvantImport);
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ImportSalarieSAP") });
    }

    void depuisClasseur_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }

    // The workbook named by the settings, told apart by its content: an
    // .xlsx under the default .xls name reads as well.
    void depuisClasseur()
    {
        QFETCH(QString, format);
        StationImport t;
        const QString chemin = t.dossier.chemin(QStringLiteral("import/Effectif PNC Distributeur.xls"));
        QVERIFY(QDir().mkpath(t.dossier.chemin(QStringLiteral("import"))));
        QVERIFY(PairErp::classeur(format, chemin, QStringLiteral("Rapport 1"), feuilleType()));
        // The section name really ends with a space; Repertoire names the folder holding the
        // default file name used above.
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[Import ]\nRepertoire=%1\n").arg(t.dossier.chemin(QStringLiteral("import")))));

        QVERIFY(ImportSalaries(t.station).ImportSalarieMeridiane());
        QCOMPARE(t.utilisateurs(), ApresClasseur);
        const QStringList ignorees {
            QStringLiteral("ImportSalarieMeridiane|feuille Rapport 1, ligne 6 ignorée : après la ligne 5 sans matricule, qui termine l'import"),
            QStringLiteral("ImportSalarieMeridiane|feuille Rapport 1 : 1 ligne(s) ignorée(s) sur 5"),
        };
        QCOMPARE(t.lignesJournal(), ignorees);

        // A second run must leave the table identical: known staff numbers are updated, never
        // added twice.
        QVERIFY(ImportSalaries(t.station).ImportSalarieMeridiane());
        QCOMPARE(t.utilisateurs(), ApresClasseur);
    }

    void classeurRefuse_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("feuille");
        QTest::addColumn<QJsonArray>("lignes");
        QTest::addColumn<bool>("journalise");
        // The header spells Prenom without the accent and lacks nom_profil.
        const QJsonArray sansColonne { QJsonArray { "Matricule", "Nom", "Prenom" }, QJsonArray { "1", "A", "B" } };
        // CSV text saved under an .xls name, which must not be read as a workbook.
        QTest::newRow("pas un classeur") << QString() << QString() << QJsonArray() << true;
        QTest::newRow("autre feuille xls") << QStringLiteral("xls") << QStringLiteral("Feuil1") << feuilleType() << true;
        QTest::newRow("autre feuille xlsx") << QStringLiteral("xlsx") << QStringLiteral("Feuil1") << feuilleType() << true;
        QTest::newRow("colonne manquante") << QStringLiteral("xlsx") << QStringLiteral("Rapport 1") << sansColonne << true;
        // An empty sheet or a header alone is no error: importerClasseur returns true and writes
        // no journal line.
        QTest::newRow("feuille vide") << QStringLiteral("xls") << QStringLiteral("Rapport 1") << QJsonArray() << false;
        QTest::newRow("entête seule") << QStringLiteral("xlsx") << QStringLiteral("Rapport 1")
                                      << QJsonArray { feuilleType().first() } << false;
    }

    void classeurRefuse()
    {
        QFETCH(QString, format);
        QFETCH(QString, feuille);
        QFETCH(QJsonArray, lignes);
        QFETCH(bool, journalise);
        StationImport t;
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xls"));
        if (format.isEmpty())
            QVERIFY(t.dossier.ecrire(QStringLiteral("classeur.xls"), "Matricule;Nom\r\n1;A\r\n"));
        else
            QVERIFY(PairErp::classeur(format, chemin, feuille, lignes));

        // The return value is the opposite of journalise: true for the quiet cases, false for the
        // refused ones.
        QCOMPARE(ImportSalaries(t.station).importerClasseur(chemin), !journalise);
        QCOMPARE(t.utilisateurs(), AvantImport);
        const QStringList journal = t.lignesJournal();
        QCOMPARE(journal.size(), journalise ? 2 : 0);
        if (journalise) {
            QCOMPARE(journal[0], MauvaisFormat);
            QVERIFY(journal[1].startsWith(QLatin1String("ImportSalarieMeridiane|")));
        }
    }

    // A workbook past a bound is refused whole, before anything is written;
    // the process goes on.
    void classeurHorsLimites_data()
    {
        QTest::addColumn<QByteArray>("lignes");
        QTest::addColumn<QByteArray>("chaines");
        // A row number far past the last allowed row.
        QTest::newRow("cellule A2000000000") << QByteArray("<row r=\"2000000000\"><c r=\"A2000000000\"><v>5</v></c></row>") << QByteArray();
        QTest::newRow("colonne ZZZZZZ") << QByteArray("<row r=\"3\"><c r=\"ZZZZZZ3\"><v>5</v></c></row>") << QByteArray();
        QTest::newRow("colonne de 8 lettres") << QByteArray("<row r=\"3\"><c r=\"ZZZZZZZZ3\"><v>5</v></c></row>") << QByteArray();
        // XFD works out to column 16384 (24×676 + 6×26 + 4); XFE is one past it.
        QTest::newRow("colonne XFE") << QByteArray("<row r=\"3\"><c r=\"XFE3\"><v>5</v></c></row>") << QByteArray();
        // One row past 1048576, the last row the bound case accepts.
        QTest::newRow("ligne 1048577") << QByteArray("<row r=\"1048577\"><c r=\"A1048577\"><v>5</v></c></row>") << QByteArray();
        QTest::newRow("ligne 1,5 milliard sans référence de cellule") << QByteArray("<row r=\"1500000000\"><c><v>5</v></c></row>") << QByteArray();
        // A row without r takes the number after the previous row, here 1048577.
        QTest::newRow("ligne sans numéro après la dernière") << QByteArray("<row r=\"1048576\"><c><v>5</v></c></row><row><c><v>6</v></c></row>") << QByteArray();
        QTest::newRow("cellule accentuée") << QByteArray("<row r=\"3\"><c r=\"É3\"><v>5</v></c></row>") << QByteArray();
        // Each row ends in column XFD, so if every row were padded to full width, 300 rows would
        // hold 300 × 16384 = 4915200 cells.
        QTest::newRow("trop de cellules") << repeter("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>", 300) << QByteArray();
        // One more shared string than ChainesPartageesMax.
        QTest::newRow("trop de chaînes partagées") << QByteArray("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>")
                                                   << QByteArray("<si/>").repeated(ClasseurExcel::ChainesPartageesMax + 1);
        // 70 MiB of spaces compress to under 1 MiB, so the size check must look at the expanded
        // part and not the file.
        QTest::newRow("feuille de 70 Mio") << QByteArray(70 * 1024 * 1024, ' ') << QByteArray();
    }

    void classeurHorsLimites()
    {
        QFETCH(QByteArray, lignes);
        QFETCH(QByteArray, chaines);
        StationImport t;
        const QString chemin = t.dossier.chemin(QStringLiteral("hostile.xlsx"));
        // DebutFeuille comes first, so the workbook has a valid header and one usable employee.
        // The refusal must still be whole, with no user written.
        QVERIFY(ecrireXlsx(chemin, DebutFeuille + lignes, chaines));
        // The file on disk stays small; every bound must be reached only by expanding its content.
        QVERIFY(QFileInfo(chemin).size() < 1024 * 1024);

        QVERIFY(!ImportSalaries(t.station).importerClasseur(chemin));
        QCOMPARE(t.utilisateurs(), AvantImport);
        const QStringList journal = t.lignesJournal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0], MauvaisFormat);
        QVERIFY(journal[1].startsWith(QLatin1String("ImportSalarieMeridiane|")));

        // The reader itself refuses it too, in this process.
        QList<QStringList> lues;
        QString erreur;
        // lireFeuille, called directly in this process, must refuse the workbook as well and
        // explain why.
        QVERIFY(!ClasseurExcel::lireFeuille(chemin, QStringLiteral("Rapport 1"), lues, erreur));
        QVERIFY(!erreur.isEmpty());
    }

    // The bounds themselves are cells a workbook may use.
    void classeurAuxLimites()
    {
        DossierStation dossier;
        const QString chemin = dossier.chemin(QStringLiteral("limites.xlsx"));
        // One cell at the last row and the last column; no header is needed because lireFeuille is
        // called directly.
        QVERIFY(ecrireXlsx(chemin, "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>fin</t></is></c></row>"));
        QList<QStringList> lignes;
        QString erreur;
        QVERIFY2(ClasseurExcel::lireFeuille(chemin, QStringLiteral("Rapport 1"), lignes, erreur), qPrintable(erreur));
        // Rows before the cell are filled in: the result has LignesMax rows, and the last has
        // ColonnesMax cells with the text in the last one.
        QCOMPARE(lignes.size(), ClasseurExcel::LignesMax);
        QCOMPARE(lignes.last().size(), ClasseurExcel::ColonnesMax);
        QCOMPARE(lignes.last().last(), QStringLiteral("fin"));
    }

    // The child's answer carries every cell as the reader gave it.
    void echangeFidele_data()
    {
        QTest::addColumn<QString>("cellule");
        QTest::newRow("marque d'ordre en tête") << QStringLiteral("\uFEFF1");
        // Real tab, LF and CR, next to a backslash followed by t that must come back as two
        // characters.
        QTest::newRow("séparateurs et échappements") << QStringLiteral("a\tb\\t\nc\r");
        // A character outside the basic plane, held in a QString as a surrogate pair.
        QTest::newRow("hors du plan de base") << QStringLiteral("gant \U0001F9E4 T9");
        // A cell reading FIN 3 must come back as data.
        QTest::newRow("ligne FIN") << QStringLiteral("FIN 3");
    }

    void echangeFidele()
    {
        QFETCH(QString, cellule);
        // The same cell in a two-cell row and alone in a one-cell row.
        const QList<QStringList> lignes { { QStringLiteral("Matricule"), cellule }, { cellule } };
        QByteArray reponse;
        QString erreur;
        QVERIFY2(EchangeClasseur::encoder(lignes, reponse, erreur), qPrintable(erreur));
        QList<QStringList> relues;
        QVERIFY2(EchangeClasseur::decoder(reponse, relues, erreur), qPrintable(erreur));
        QCOMPARE(relues, lignes);
    }

    // The child that reads the workbook crashes, goes past a limit or
    // answers garbage: the import fails with the usual message and a line
    // saying why, and this process goes on.
    void lecteurEnEchec_data()
    {
        // The program and its script, the memory limit in bytes, the processor limit, the
        // wall-time limit in ms, and the text the second journal line must contain.
        QTest::addColumn<QString>("programme");
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("memoire");
        QTest::addColumn<int>("processeur");
        QTest::addColumn<qint64>("dureeMs");
        QTest::addColumn<QString>("raison");
        const QString sh = QStringLiteral("/bin/sh");
        const QString python = PairErp::python();
        // The shell sends SIGSEGV to itself; the reason reports signal 11.
        QTest::newRow("plantage") << sh << QStringLiteral("kill -SEGV $$") << 0LL << 0 << 30000LL << QStringLiteral("signal 11");
        // Out of memory it aborts, as the reader does on std::bad_alloc;
        // without the limit it would stop by itself at 2 GiB and answer nothing.
        QTest::newRow("mémoire") << python
                                 << QStringLiteral("import os\ntry:\n a = []\n while len(a) < 128: a.append(bytearray(1 << 24))\n"
                                                   "except MemoryError:\n os.abort()")
                                 << 256LL * 1024 * 1024 << 0 << 30000LL << QStringLiteral("signal 6");
        // A 1 s processor limit stops the busy loop with signal 24 (SIGXCPU on Linux) long before
        // the 30 s wall limit.
        QTest::newRow("temps processeur") << python << QStringLiteral("while True: pass") << 0LL << 1 << 30000LL << QStringLiteral("signal 24");
        // A 500 ms wall limit; the reason gives whole seconds, so 500 ms reads as 0 s.
        QTest::newRow("durée") << sh << QStringLiteral("exec sleep 30") << 0LL << 0 << 500LL << QStringLiteral("pas fini en 0 s");
        // yes writes without end; the answer is cut at 67108864 bytes, which is 64 MiB.
        QTest::newRow("réponse sans fin") << sh << QStringLiteral("exec yes") << 0LL << 0 << 30000LL << QStringLiteral("de plus de 67108864 octets");
        // A single bare line lacks the expected answer form.
        QTest::newRow("réponse mal formée") << sh << QStringLiteral("echo Matricule") << 0LL << 0 << 30000LL << QStringLiteral("mal formée");
        // The answer's opening line and a header row, then nothing: the answer is incomplete
        // rather than malformed.
        QTest::newRow("réponse coupée") << sh << QStringLiteral("printf 'VOVIZUDE-CLASSEUR 1\\nMatricule\\tNom\\n'") << 0LL << 0 << 30000LL
                                        << QStringLiteral("incomplète");
        QTest::newRow("programme absent") << QStringLiteral("/nulle-part/vovizude-classeur") << QString() << 0LL << 0 << 30000LL
                                          << QStringLiteral("lecteur de classeurs absent");
    }

    void lecteurEnEchec()
    {
        QFETCH(QString, programme);
        QFETCH(QString, script);
        QFETCH(qint64, memoire);
        QFETCH(int, processeur);
        QFETCH(qint64, dureeMs);
        QFETCH(QString, raison);
        StationImport t;
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        QVERIFY(ecrireXlsx(chemin, DebutFeuille));
        // setLecteurClasseur replaces the reader program and its limits; under /bin/sh, -c runs
        // the script and enfant fills $0.
        ImportSalaries import(t.station);
        import.setLecteurClasseur({ programme, { QStringLiteral("-c"), script, QStringLiteral("enfant") }, memoire, processeur, dureeMs });

        QVERIFY(!import.importerClasseur(chemin));
        QCOMPARE(t.utilisateurs(), AvantImport);
        const QStringList journal = t.lignesJournal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0], MauvaisFormat);
        // The second line must give the cause, while the first stays the usual format message.
        QVERIFY2(journal[1].contains(raison), qPrintable(journal[1]));
    }

    // A damaged .xls (made by fuzzing) on which FreeXL 1.0.6 reads out of
    // bounds: the sanitizer build stops the child there, the plain build's
    // FreeXL refuses it; either way the import is refused and this process
    // goes on.
    void lecteurFreexlEnFaute()
    {
        StationImport t;
        // A damaged .xls kept in the source tree; its path is built from a macro defined for the
        // build.
        QVERIFY(!ImportSalaries(t.station).importerClasseur(QStringLiteral(VOVIZUDE_SOURCES "/tests/integration/classeurs/freexl-iconv.xls")));
        QCOMPARE(t.utilisateurs(), AvantImport);
        const QStringList journal = t.lignesJournal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0], MauvaisFormat);
    }

    // While the child reads, the station's events are served; a stop ends
    // the child at once.
    void lecteurPendantLeService()
    {
        StationImport t;
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        QVERIFY(ecrireXlsx(chemin, DebutFeuille));
        ImportSalaries import(t.station);
        import.setLecteurClasseur({ QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exec sleep 60"), QStringLiteral("enfant") },
            0, 0, 60000 });
        int tics = 0;
        QTimer minuterie;
        // A 20 ms timer that asks the station to stop on its tenth tick; it can tick only if the
        // event loop runs while the child reads.
        QObject::connect(&minuterie, &QTimer::timeout, [&] {
            if (++tics == 10)
                t.horloge.demanderArret();
        });
        minuterie.start(20);
        QElapsedTimer ecoule;
        ecoule.start();

        QVERIFY(!import.importerClasseur(chemin));
        // Exactly 10 ticks: the loop ran during the read, and the import returned before an 11th
        // tick fired, 20 ms later.
        QCOMPARE(tics, 10);
        QVERIFY2(ecoule.elapsed() < 30000, qPrintable(QString::number(ecoule.elapsed())));
        // The second journal line must say the station was stopped, rather than give a reader
        // failure.
        QVERIFY2(t.lignesJournal().value(1).contains(QStringLiteral("arrêt de la station")), qPrintable(t.lignesJournal().join('\n')));
    }

    // An employee who enrolled a badge is found by his staff number: HR's
    // profile goes to the badge he uses and nobody is added.
    void salarieEnrole()
    {
        StationImport t;
        // The user's badge now differs from the staff number, so only MatriculeSalarie can match
        // the row.
        QVERIFY(t.base->executer(QStringLiteral("UPDATE Utilisateurs SET NoBadge = 'C0FFEE' WHERE MatriculeSalarie = '1002'")).isActive());
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), chemin, QStringLiteral("Rapport 1"),
            QJsonArray { feuilleType()[0], feuilleType()[3] }));

        QVERIFY(ImportSalaries(t.station).importerClasseur(chemin));
        // The badge stays C0FFEE, the profile becomes 6, machines 1 to 8 are set, and user 12 is
        // untouched.
        QCOMPARE(t.utilisateurs(), (QStringList { QStringLiteral("C0FFEE|1002|Petit|Léa|-|1|1|6|-|-|1,2,3,4,5,6,7,8"), AvantImport[1] }));
        QVERIFY(t.lignesJournal().isEmpty());
    }

    // Rows the import cannot use are left out, each named with its row
    // number and why, and counted; the others are imported.
    void lignesInutilisables()
    {
        StationImport t;
        // Someone else's badge is 1001, and a user recorded by hand has 3003
        // as badge and no staff number.
        for (const char* sql : { "INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Quota) VALUES ('1001', '7777', 'Autre', 1)",
                 "INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Quota) VALUES ('3003', NULL, 'Manuel', 1)" })
            QVERIFY(t.base->executer(QString::fromLatin1(sql)).isActive());
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        // Sheet rows 2 to 10. Row 2 clashes with 7777's badge and row 3 has a 51-character staff
        // number, so both are ignored. Row 4 updates the hand-made 3003 and row 5 adds 3004. Row 6
        // has no staff number and ends the import, so rows 7 and 9 are logged; the all-empty row 8
        // is neither logged nor counted.
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), chemin, QStringLiteral("Rapport 1"),
            QJsonArray {
                feuilleType()[0],
                QJsonArray { 1001, "Durand", "Éloïse", "PNC Chef" },
                QJsonArray { QString(51, QLatin1Char('9')), "Long", "Matricule", "PNC" },
                QJsonArray { 3003, "Manuel", "Mis à jour", "PNC Chef" },
                QJsonArray { 3004, "Nouveau", "Salarié", "PNC" },
                QJsonArray { QJsonValue(), "Sans", "Matricule", "PNC" },
                QJsonArray { "3005", "Après", "Vide", "PNC" },
                QJsonArray { QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue() },
                QJsonArray { QJsonValue(), "Encore", QJsonValue(), QJsonValue() },
            }));

        QVERIFY(ImportSalaries(t.station).importerClasseur(chemin));
        // 1001 keeps the other user's profile 1, 3003 gets 5 (PNC Chef) and 3004 is added with 6
        // (PNC).
        QCOMPARE(t.noms(QStringLiteral("SELECT NoBadge || ':' || Quota FROM Utilisateurs ORDER BY NoUtilisateur")),
            (QStringList { QStringLiteral("1002:1"), QStringLiteral("12:1"), QStringLiteral("1001:1"), QStringLiteral("3003:5"),
                QStringLiteral("3004:6") }));
        const QString p = QStringLiteral("ImportSalarieMeridiane|feuille Rapport 1, ligne ");
        // 9 data rows minus the all-empty row 8 gives 8; rows 2, 3, 7 and 9 make 4 ignored.
        QCOMPARE(t.lignesJournal(),
            (QStringList {
                p + QStringLiteral("2 ignorée : le badge 1001 est celui du matricule 7777"),
                p + QStringLiteral("3 ignorée : matricule de plus de 50 caractères"),
                p + QStringLiteral("7 ignorée : après la ligne 6 sans matricule, qui termine l'import"),
                p + QStringLiteral("9 ignorée : après la ligne 6 sans matricule, qui termine l'import"),
                QStringLiteral("ImportSalarieMeridiane|feuille Rapport 1 : 4 ligne(s) ignorée(s) sur 8"),
            }));
    }

    // An error in the middle ends the import; the rows before it stay saved.
    void erreurAuMilieu_lignesPrecedentesGardees()
    {
        StationImport t;
        // The doubled quote in the SQL is a single ' inside the text, so the trigger aborts only
        // the insert of badge 12'%, sheet row 3.
        QVERIFY(t.base->executer(QStringLiteral(
                                     "CREATE TRIGGER refus BEFORE INSERT ON Utilisateurs WHEN NEW.NoBadge = '12''%' BEGIN SELECT RAISE(ABORT, 'refusé'); END"))
                    .isActive());
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), chemin, QStringLiteral("Rapport 1"), feuilleType()));
        QVERIFY(!ImportSalaries(t.station).importerClasseur(chemin));
        // Row 2 (1001) was saved before the error; row 4 (" 1002 ") never ran, so 1002 keeps its
        // seeded values.
        QCOMPARE(t.utilisateurs(), AvantImport + QStringList { ApresClasseur[2] });
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ImportSalarieMeridiane") });
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestImportSalaries)
#include "tst_importsalaries.moc"
