#include "data/StationDeTest.h"
#include "integration/ImportSalaries.h"
#include "integration/PairsErp.h"

#include <QJsonArray>
#include <QTest>

namespace {

// A server station with a few reference rows and two known employees.
struct StationImport : StationDeTest
{
    StationImport()
    {
        ouvrirBase();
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
            QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
        }
    }

    // One line per user: badge|staff number|name|first name|language|site|service|profile|sizes|machines.
    QStringList utilisateurs() const
    {
        QStringList lignes;
        QSqlQuery q = base->executer(QStringLiteral(
            "SELECT NoBadge, MatriculeSalarie, Nom, Prenom, Langue, Site, Service, Quota, TailleChaussure, TailleMain, "
            "MachineAutorise FROM Utilisateurs ORDER BY NoUtilisateur"));
        while (q.next()) {
            QStringList champs;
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
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("table-erp"));
            db.setDatabaseName(chemin);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral(
                "CREATE TABLE EPI_Salaries (NoMatricule, Nom TEXT, Prenom TEXT, Langue TEXT, CentreCout TEXT, Service TEXT)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("table-erp"));
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[Oracle]\nPiloteERP=QSQLITE\nConnexionERP=%1\n").arg(chemin)));
    }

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

    void salarie(const QVariant& matricule, const char* nom, const char* langue, const char* centre, const char* service) const
    {
        executer(QStringLiteral("INSERT INTO EPI_Salaries VALUES (?, ?, 'Prénom', ?, ?, ?)"),
            { matricule, QString::fromUtf8(nom), QString::fromUtf8(langue), QString::fromUtf8(centre), QString::fromUtf8(service) });
    }

    QString chemin;
};

const QStringList AvantImport {
    QStringLiteral("1002|1002|Petit|Léa|-|1|1|1|-|-|9"),
    QStringLiteral("12|12|Court|Al|-|1|1|1|-|-|9"),
};

QJsonArray feuilleType()
{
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

} // namespace

class TestImportSalaries : public QObject
{
    Q_OBJECT

private slots:
    void matricule_data()
    {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<QString>("attendu");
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
        erp.salarie(7, "Martin", "D", " Lyon ", "PNC");
        erp.salarie(QStringLiteral("ABC"), "Ignoré", "F", "Paris", "PNC");
        erp.salarie(QStringLiteral("12345"), "Bernard", "F", "Paris", "Cabine");

        QVERIFY(ImportSalaries(t.station).ImportSalarieSAP());
        const QStringList apres = AvantImport
            + QStringList { QStringLiteral("0007|0007|Martin|Prénom|DE|2|1|83|125|130|1,2,3,4,5,6,7,8,9,10"),
                  QStringLiteral("12345|12345|Bernard|Prénom|FR|1|2|83|125|130|1,2,3,4,5,6,7,8,9,10") };
        QCOMPARE(t.utilisateurs(), apres);
        QCOMPARE(t.noms(QStringLiteral("SELECT NomSite FROM Sites ORDER BY NoSite")), (QStringList { QStringLiteral("Paris"), QStringLiteral("Lyon") }));
        QCOMPARE(t.noms(QStringLiteral("SELECT NomService FROM Services ORDER BY NoService")), (QStringList { QStringLiteral("PNC"), QStringLiteral("Cabine") }));
        QVERIFY(t.lignesJournal().isEmpty());

        // Again, with a new service and a new name for 7: nobody is added,
        // only the service and the machines of the known users are rewritten.
        erp.executer(QStringLiteral("UPDATE EPI_Salaries SET Service = 'Cabine', Nom = 'Autre' WHERE NoMatricule = 7"));
        QVERIFY(t.base->executer(QStringLiteral("UPDATE Utilisateurs SET MachineAutorise = '1' WHERE NoBadge = '12345'")).isActive());
        QVERIFY(ImportSalaries(t.station).ImportSalarieSAP());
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
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"), ini.contains(QLatin1String("%1")) ? ini.arg(t.dossier.chemin(QStringLiteral("vide.sqlite"))) : ini));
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
        QVERIFY(t.dossier.ecrireTexte(QStringLiteral("automat.ini"),
            QStringLiteral("[Import ]\nRepertoire=%1\n").arg(t.dossier.chemin(QStringLiteral("import")))));

        QVERIFY(ImportSalaries(t.station).ImportSalarieMeridiane());
        QCOMPARE(t.utilisateurs(), ApresClasseur);
        QVERIFY(t.lignesJournal().isEmpty());

        QVERIFY(ImportSalaries(t.station).ImportSalarieMeridiane());
        QCOMPARE(t.utilisateurs(), ApresClasseur);
    }

    void classeurRefuse_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("feuille");
        QTest::addColumn<QJsonArray>("lignes");
        QTest::addColumn<bool>("journalise");
        const QJsonArray sansColonne { QJsonArray { "Matricule", "Nom", "Prenom" }, QJsonArray { "1", "A", "B" } };
        QTest::newRow("pas un classeur") << QString() << QString() << QJsonArray() << true;
        QTest::newRow("autre feuille xls") << QStringLiteral("xls") << QStringLiteral("Feuil1") << feuilleType() << true;
        QTest::newRow("autre feuille xlsx") << QStringLiteral("xlsx") << QStringLiteral("Feuil1") << feuilleType() << true;
        QTest::newRow("colonne manquante") << QStringLiteral("xlsx") << QStringLiteral("Rapport 1") << sansColonne << true;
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

        QCOMPARE(ImportSalaries(t.station).importerClasseur(chemin), !journalise);
        QCOMPARE(t.utilisateurs(), AvantImport);
        const QStringList attendu = journalise
            ? QStringList { QStringLiteral("ImportSalarieMeridiane|Le fichier n'est pas au bon format !") }
            : QStringList();
        QCOMPARE(t.lignesJournal(), attendu);
    }

    // An error in the middle ends the import; the rows before it stay saved.
    void erreurAuMilieu_lignesPrecedentesGardees()
    {
        StationImport t;
        QVERIFY(t.base->executer(QStringLiteral(
            "CREATE TRIGGER refus BEFORE INSERT ON Utilisateurs WHEN NEW.NoBadge = '12''%' BEGIN SELECT RAISE(ABORT, 'refusé'); END")).isActive());
        const QString chemin = t.dossier.chemin(QStringLiteral("classeur.xlsx"));
        QVERIFY(PairErp::classeur(QStringLiteral("xlsx"), chemin, QStringLiteral("Rapport 1"), feuilleType()));
        QVERIFY(!ImportSalaries(t.station).importerClasseur(chemin));
        QCOMPARE(t.utilisateurs(), AvantImport + QStringList { ApresClasseur[2] });
        QCOMPARE(t.contextesJournal(), QStringList { QStringLiteral("ImportSalarieMeridiane") });
    }
};

QTEST_GUILESS_MAIN(TestImportSalaries)
#include "tst_importsalaries.moc"
