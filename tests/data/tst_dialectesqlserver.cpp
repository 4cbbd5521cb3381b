// The SQL Server dialect checked as text: the objects the program creates,
// the procedure calls and the schema operations.
#include "core/HorlogeVirtuelle.h"
#include "data/sqlserver/DialecteSqlServer.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>

namespace {

// Whitespace inside the object texts is free: compare them with runs of
// blanks folded.
QString plie(const QString& texte)
{
    // simplified() trims both ends and folds every run of whitespace, newlines and tabs included,
    // into a single space. Only the generated text goes through it, so each expected fragment must
    // already be written with single spaces, as in "( [Ladate]".
    return texte.simplified();
}

} // namespace

// Checks the SQL Server dialect as text only. No SQL Server is reached: the one connection opened
// is an in-memory SQLite database, used to see a backup refused.
class TestDialecteSqlServer : public QObject
{
    Q_OBJECT

private:
    // One dialect object serves every case. The data functions call it too, so the texts are built
    // before their test functions run.
    DialecteSqlServer dialecte;

private slots:
    // Each procedure call comes back as a RequeteSql: an EXEC text holding only ? placeholders,
    // and the arguments in valeurs in placeholder order. Nothing is spliced into the SQL text.
    void appelsDesProcedures()
    {
        // Both instants end at 23:59:59. The expected values show dates turned into day/month/year
        // text with 24-hour seconds, the form the procedures read back with CONVERT style 103.
        const QDateTime debut(QDate(2026, 3, 5), QTime(23, 59, 59));
        const QDateTime fin(QDate(2026, 3, 12), QTime(23, 59, 59));

        RequeteSql r = dialecte.SelectionProduit(12, 1);
        QCOMPARE(r.sql, QStringLiteral("EXEC SelectionProduit ?, ?"));
        QCOMPARE(r.valeurs, QVariantList({ 12, 1 }));

        // The apostrophe stays inside the bound value, and the text keeps a single placeholder. No
        // quoting or escaping is involved.
        r = dialecte.BadgeIndentifie(QStringLiteral("04A'7"));
        QCOMPARE(r.sql, QStringLiteral("EXEC BadgeIndentifie ?"));
        QCOMPARE(r.valeurs, QVariantList { QStringLiteral("04A'7") });

        // Five placeholders, bound in this order: start, end, name, first name and the integer
        // article reference.
        r = dialecte.SelectionQuotaConso(debut, fin, QStringLiteral("D'Éon"), QStringLiteral("Paul"), 100);
        QCOMPARE(r.sql, QStringLiteral("EXEC SelectionQuotaConso ?, ?, ?, ?, ?"));
        QCOMPARE(r.valeurs,
            QVariantList({ QStringLiteral("05/03/2026 23:59:59"), QStringLiteral("12/03/2026 23:59:59"), QStringLiteral("D'Éon"),
                QStringLiteral("Paul"), 100 }));

        // Only the ends of the list are checked: the start date as text first, and the family
        // number as an int last.
        r = dialecte.SelectionQuotaConsoParFamille(debut, fin, QStringLiteral("Martin"), QStringLiteral("Paul"), 3);
        QCOMPARE(r.sql, QStringLiteral("EXEC SelectionQuotaConsoParFamille ?, ?, ?, ?, ?"));
        QCOMPARE(r.valeurs.first(), QVariant(QStringLiteral("05/03/2026 23:59:59")));
        QCOMPARE(r.valeurs.last(), QVariant(3));

        // The monthly statement is a list, of one EXEC here. The start date is sent at 00:00:00
        // and the end date at 23:59:59 of its day.
        const QList<RequeteSql> ca = dialecte.EtatCA(QDate(2026, 3, 1), QDate(2026, 3, 31));
        QCOMPARE(ca.size(), 1);
        QCOMPARE(ca.first().sql, QStringLiteral("EXEC EtatCA ?, ?"));
        QCOMPARE(ca.first().valeurs,
            QVariantList({ QStringLiteral("01/03/2026 00:00:00"), QStringLiteral("31/03/2026 23:59:59") }));

        r = dialecte.SelectionQuotaArticleStock(83);
        QCOMPARE(r.sql, QStringLiteral("EXEC SelectionQuotaArticleStock ?"));
        QCOMPARE(r.valeurs, QVariantList { 83 });
    }

    // Old databases: the procedures take the badge in place of the names.
    void consommationParBadge_data()
    {
        // Each row chooses the article or family procedure and gives the exact text expected. The
        // badge form has four placeholders in place of the names' five.
        QTest::addColumn<bool>("parFamille");
        QTest::addColumn<QString>("sql");
        QTest::newRow("article") << false << "EXEC SelectionQuotaConso ?, ?, ?, ?";
        QTest::newRow("famille") << true << "EXEC SelectionQuotaConsoParFamille ?, ?, ?, ?";
    }
    void consommationParBadge()
    {
        QFETCH(bool, parFamille);
        QFETCH(QString, sql);
        // The expected values hold the badge string as given and the quota as qint64. The values
        // list is compared with that type.
        const RequeteSql r = dialecte.SelectionQuotaConsoParBadge(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)),
            QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59)), QStringLiteral("04A'7"), 100, parFamille);
        QCOMPARE(r.sql, sql);
        QCOMPARE(r.valeurs,
            QVariantList({ QStringLiteral("05/03/2026 23:59:59"), QStringLiteral("12/03/2026 23:59:59"),
                QStringLiteral("04A'7"), qint64(100) }));
    }

    // A backup statement the connection refuses to prepare is reported with
    // the refusal's own reason.
    void sauvegardeRefuseeAvecSaCause()
    {
        // The named connection over ":memory:" gives a live driver that cannot parse a BACKUP
        // statement. Preparing it fails, and sauvegarder must return false with the driver's own
        // message.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refus"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QString erreur;
        // A fixed virtual clock is handed to the backup call along with the database name and
        // target path.
        HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 11), QTime(2, 30)));
        QVERIFY(!dialecte.sauvegarder(db, QStringLiteral("EPI"), QStringLiteral("/tmp/SauvegardeEPI.dat"), horloge, erreur));
        // The check is on the error text carrying the driver's "syntax error", not only on the
        // false result.
        QVERIFY2(erreur.contains(QStringLiteral("syntax error")), qPrintable(erreur));
    }

    // The identity is read in the insert's own batch, in its scope: a
    // trigger's insert or another batch never answers for it.
    void identiteDansLeLotDeLInsertion()
    {
        // SET NOCOUNT ON stops row-count messages, so the SELECT is the batch's first result.
        // SCOPE_IDENTITY only sees inserts in the current scope and batch, unlike @@IDENTITY,
        // which a trigger's insert would change.
        const QString sql = DialecteSqlServer::texteInsertionIdentifiant(QStringLiteral("Ventes"),
            { QStringLiteral("LaDate"), QStringLiteral("Nom") });
        QCOMPARE(sql,
            QStringLiteral("SET NOCOUNT ON; INSERT INTO [dbo].[Ventes] ([LaDate], [Nom]) VALUES (?, ?); "
                           "SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
    }

    // Each row gives a generated object text and its expected start and end after folding. The
    // middle of the text is never compared.
    void objetsDuProgramme_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        // The comma just before the closing parenthesis belongs to the expected text, so it must
        // stay in the generated table.
        QTest::newRow("AlarmeTambour") << dialecte.texteTable(QStringLiteral("AlarmeTambour"))
                                       << "CREATE TABLE [dbo].[AlarmeTambour] ( [Ladate] [smalldatetime] NULL , [Utilisateur] [nvarchar] (150) COLLATE French_CI_AS NULL ,"
                                       << "[NoMachine] [int] NULL , ) ON [PRIMARY]";
        QTest::newRow("ImageProduit") << dialecte.texteTable(QStringLiteral("ImageProduit"))
                                      << "CREATE TABLE [dbo].[ImageProduit] ( [Picture] [image] NULL ,"
                                      << "ALTER TABLE [dbo].[ImageProduit] ADD CONSTRAINT [PK_ImageProduit] PRIMARY KEY CLUSTERED ( [RefImage] ) ON [PRIMARY]";
        QTest::newRow("CA") << dialecte.texteTable(QStringLiteral("CA")) << "CREATE TABLE [dbo].[CA] ( [NomMois] [nvarchar] (50) COLLATE French_CI_AS NULL ,"
                            << "[NumVente] [bigint] NULL , [NoMachine] [int] NULL ) ON [PRIMARY]";
        // The view text is built from its name and the body the dialect returns for that name.
        QTest::newRow("StockGlobal") << dialecte.texteCreationVue(QStringLiteral("StockGlobal"), dialecte.corpsVue(QStringLiteral("StockGlobal")))
                                     << "Create View StockGlobal AS SELECT dbo.ArticleEnStock.Reference, COUNT(dbo.EmplacementsMachine1.Reference) AS QteEnMachine,"
                                     << "dbo.Familles.NoFamille, dbo.ArticleEnStock.DelaiLivraison";
        QTest::newRow("GrUtilisateur") << dialecte.texteCreationVue(QStringLiteral("GrUtilisateur"), dialecte.corpsVue(QStringLiteral("GrUtilisateur")))
                                       << "Create View GrUtilisateur AS SELECT dbo.Utilisateurs.Nom, dbo.Utilisateurs.Prenom,"
                                       << "ON Tailles_1.NoTaille = dbo.Utilisateurs.TailleMain";
        QTest::newRow("BadgeIndentifie") << dialecte.texteProcedure(QStringLiteral("BadgeIndentifie"))
                                         << "CREATE PROCEDURE BadgeIndentifie @Badge AS NVARCHAR(250) AS BEGIN SELECT dbo.Utilisateurs.Nom,"
                                         << "WHERE (dbo.Utilisateurs.NoBadge = @Badge) End";
        QTest::newRow("SelectionProduit") << dialecte.texteProcedure(QStringLiteral("SelectionProduit"))
                                          << "CREATE PROCEDURE dbo.SelectionProduit @CodArticle AS INT, @NumMachine AS INT AS BEGIN SELECT TOP 100 PERCENT"
                                          << "ORDER BY dbo.EmplacementsMachine1.DateChargement , dbo.EmplacementsMachine1.Colonne End";
        QTest::newRow("SelectionQuotaConso") << dialecte.texteProcedure(QStringLiteral("SelectionQuotaConso"))
                                             << "CREATE Procedure SelectionQuotaConso @DateDebut AS NVARCHAR(20), @DateFin AS NVARCHAR(20), @Nom AS NVARCHAR(250), @Prenom AS NVARCHAR(250), @RefArticle AS INT AS BEGIN"
                                             << "AND (dbo.Ventes.Nom = @Nom) AND (dbo.Ventes.Prenom = @Prenom) ORDER BY Ventes.LaDate End";
        QTest::newRow("SelectionQuotaConsoParFamille") << dialecte.texteProcedure(QStringLiteral("SelectionQuotaConsoParFamille"))
                                                       << "CREATE Procedure SelectionQuotaConsoParFamille @DateDebut AS NVARCHAR(20),"
                                                       << "ORDER BY dbo.Ventes.LaDate End";
        QTest::newRow("EtatCA") << dialecte.texteProcedure(QStringLiteral("EtatCA"))
                                << "CREATE PROCEDURE EtatCA @DateDebut AS char(20), @DateFin AS char(20) AS BEGIN DELETE FROM CA END BEGIN INSERT INTO CA SELECT DATENAME(month, dbo.Ventes.LaDate) AS NomMois,"
                                << "HAVING ( Ventes.LaDate > CONVERT(DATETIME, @DateDebut, 103)) AND ( Ventes.LaDate < CONVERT(DATETIME, @DateFin, 103)) END";
    }
    // On failure, each message shows the folded text's own start or end, 20 characters longer than
    // the fragment. This helps show where the two part.
    void objetsDuProgramme()
    {
        QFETCH(QString, texte);
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QVERIFY2(plie(texte).startsWith(debut), qPrintable(plie(texte).left(debut.size() + 20)));
        QVERIFY2(plie(texte).endsWith(fin), qPrintable(plie(texte).right(fin.size() + 20)));
    }

    // texteCreationVue puts "Create View " and the name before the body as given. The body carries
    // its own leading " AS", so no space is added. An unknown name gives an empty view body and an
    // empty procedure.
    void vuesSelonLeCorpsDonne()
    {
        QCOMPARE(dialecte.texteCreationVue(QStringLiteral("V"), QStringLiteral(" AS SELECT 1")), QStringLiteral("Create View V AS SELECT 1"));
        // The raw body keeps its runs of spaces. Only the folded comparisons above ignore them.
        QVERIFY(dialecte.corpsVue(QStringLiteral("StockGlobal")).startsWith(QStringLiteral(" AS SELECT     dbo.ArticleEnStock.Reference")));
        QVERIFY(dialecte.corpsVue(QStringLiteral("Inconnue")).isEmpty());
        QVERIFY(dialecte.texteProcedure(QStringLiteral("Inconnue")).isEmpty());
    }

    // These rows are compared exactly, with no folding, so every space and bracket counts.
    void operationsDeSchema_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        // An nvarchar column gets its length and the French_CI_AS collation. The int and
        // smalldatetime rows pass a length of 4, which does not appear in their text.
        QTest::newRow("colonne texte") << dialecte.texteAjoutColonne(QStringLiteral("DetailVente"), QStringLiteral("RefFournisseur"), QStringLiteral("nvarchar"), 100)
                                       << "ALTER TABLE [dbo].[DetailVente] ADD [RefFournisseur] [nvarchar] (100) COLLATE French_CI_AS NULL";
        QTest::newRow("colonne entiere") << dialecte.texteAjoutColonne(QStringLiteral("DetailVente"), QStringLiteral("TransfertOK"), QStringLiteral("int"), 4)
                                         << "ALTER TABLE [dbo].[DetailVente] ADD [TransfertOK] [int] NULL";
        QTest::newRow("colonne date") << dialecte.texteAjoutColonne(QStringLiteral("EmplacementsMachine1"), QStringLiteral("DateChargement"), QStringLiteral("smalldatetime"), 4)
                                      << "ALTER TABLE [dbo].[EmplacementsMachine1] ADD [DateChargement] [smalldatetime] NULL";
        QTest::newRow("table") << dialecte.texteSuppression(TypeObjet::Table, QStringLiteral("CA")) << "DROP TABLE [dbo].[CA]";
        QTest::newRow("vue") << dialecte.texteSuppression(TypeObjet::Vue, QStringLiteral("StockGlobal")) << "DROP VIEW [dbo].[StockGlobal]";
        QTest::newRow("procedure") << dialecte.texteSuppression(TypeObjet::Procedure, QStringLiteral("EtatCA")) << "DROP PROCEDURE [dbo].[EtatCA]";
        // A closing bracket inside a name is doubled, "a]b" becoming [a]]b], so it cannot end the
        // bracketed identifier.
        QTest::newRow("nom a crochet") << dialecte.texteSuppression(TypeObjet::Table, QStringLiteral("a]b")) << "DROP TABLE [dbo].[a]]b]";
        // The database name sits in brackets in the text, while the disk path and the backup name
        // are left as placeholders to bind.
        QTest::newRow("sauvegarde") << DialecteSqlServer::texteSauvegarde(QStringLiteral("EPI"))
                                    << "BACKUP DATABASE [EPI] TO DISK = ? WITH INIT, NAME = ?";
        // Procedures are listed from sys.objects with type 'P', sorted by name.
        QTest::newRow("liste des procedures") << dialecte.listeObjets(TypeObjet::Procedure).sql
                                              << "SELECT name FROM sys.objects WHERE type = 'P' ORDER BY name";
    }
    void operationsDeSchema()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        QCOMPARE(texte, attendu);
    }

    // The table name is qualified with dbo and bound as a value to OBJECT_ID(?), never written
    // into the text.
    void colonnesDUneTableDuSchemaDbo()
    {
        const RequeteSql r = dialecte.listeColonnes(QStringLiteral("DetailVente"));
        QCOMPARE(r.valeurs, QVariantList { QStringLiteral("dbo.DetailVente") });
        QVERIFY(r.sql.contains(QStringLiteral("OBJECT_ID(?)")));
    }

    // schemaBase is a list of batches. Joining them lets the fragments be searched across the
    // whole schema, while the checks after the loop need exact list elements.
    void schemaNeufComplet()
    {
        const QStringList schema = dialecte.schemaBase();
        const QString tout = schema.join(QLatin1Char('\n'));
        for (const char* objet : { "CREATE TABLE [dbo].[InfoSociete]", "CREATE TABLE [dbo].[Quota]", "[Periodicite] [int]",
                 "[QtePermise] [int]", "CREATE TABLE [dbo].[BadgeMaintenance]", "CREATE TABLE [dbo].[ModuleExtention]",
                 "VALUES (1, 'AUTOMATE')", "VALUES ('011'", "Create View AlertStock", "CREATE PROCEDURE dbo.SelectionQuotaArticleStock",
                 "[IX_Utilisateurs_Badge]", "[IX_Utilisateurs_Matricule]", "[IX_Ventes_Nom_Date]", "[IX_DetailVente_Vente]",
                 "[IX_DetailVente_Reference]", "[IX_DetailVente_Transfert]", "[IX_Emplacements_Reference_Machine]" })
            QVERIFY2(tout.contains(QLatin1String(objet)), objet);
        // The program's objects are sent as they are, each in a batch of its own.
        for (const char* procedure : { "BadgeIndentifie", "SelectionProduit", "SelectionQuotaConso", "SelectionQuotaConsoParFamille", "EtatCA" })
            QVERIFY(schema.contains(dialecte.texteProcedure(QLatin1String(procedure))));
        QVERIFY(schema.contains(dialecte.texteTable(QStringLiteral("CA"))));
        // The view element is "Create View GrUtilisateur" directly followed by its body, with no
        // space added, the body's leading " AS" supplying it.
        QVERIFY(schema.contains(QStringLiteral("Create View GrUtilisateur") + dialecte.corpsVue(QStringLiteral("GrUtilisateur"))));
    }
};

QTEST_GUILESS_MAIN(TestDialecteSqlServer)
#include "tst_dialectesqlserver.moc"
