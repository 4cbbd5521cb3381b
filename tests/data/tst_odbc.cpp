// The ODBC path of the station (Qt's QODBC driver through unixODBC) run for
// real against the SQLite ODBC driver: connection, schema, bound parameters
// and identity read-back, with the embedded dialect's SQL.
#include "StationDeTest.h"

#include "data/SchemaBase.h"
#include "data/Transaction.h"
#include "data/sqlite/DialecteSqlite.h"

#include <QSqlDriver>
#include <QTemporaryDir>
#include <QTest>

// Drives Base through Qt's QODBC driver over the SQLite ODBC driver. Each test uses its own file
// in m_dossier, so the tests share no data.
class TestOdbc : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dossier;

    QString chaine(const QString& fichier) const
    {
        // DRIVER names the SQLite driver as registered with unixODBC, and Database names the file
        // that driver opens.
        return QStringLiteral("DRIVER=SQLite3;Database=") + fichier;
    }

    std::unique_ptr<Base> baseOdbc(const QString& fichier) const
    {
        // The dialect stays the embedded SQLite one and only the Qt driver becomes QODBC, so the
        // same SQL text goes through ODBC.
        return std::make_unique<Base>(std::make_shared<DialecteSqlite>(), chaine(fichier), QString(), QStringLiteral("QODBC"));
    }

private slots:
    void connexionSchemaParametresEtIdentite()
    {
        const QString fichier = m_dossier.filePath(QStringLiteral("odbc.db"));
        const std::unique_ptr<Base> base = baseOdbc(fichier);
        QVERIFY2(base->ouvrirConnexion(), qPrintable(base->erreurOuverture().text()));
        // Confirms the connection really went through QODBC.
        QCOMPARE(base->connexion().driverName(), QStringLiteral("QODBC"));

        QString erreur;
        QVERIFY2(SchemaBase::creer(*base, erreur), qPrintable(erreur));

        // The apostrophe and accented letter check that bound parameters carry quotes and
        // non-ASCII text intact.
        const QString nom = QStringLiteral("D'Éon");
        const QDateTime quand(QDate(2026, 3, 12), QTime(9, 30, 15));
        // Two inserts into a fresh table must read back identities 1 then 2, so the read-back
        // returns the row just inserted.
        for (int i = 0; i < 2; ++i) {
            QSqlError erreur;
            const QVariant numero = base->insererAvecIdentifiant(QStringLiteral("Ventes"),
                { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
                    QStringLiteral("TypeMouvement") },
                { base->date(quand.addDays(i)), QStringLiteral("B'42"), nom, QStringLiteral("Charlotte"), 1 },
                QStringLiteral("NumVente"), erreur);
            QVERIFY2(numero.isValid(), qPrintable(erreur.text()));
            QCOMPARE(numero.toLongLong(), i + 1);
        }

        // 'LaDate > ?' with quand keeps only the second row, which is quand plus one day. So
        // exactly NumVente 2 comes back, with its date intact to the second.
        QSqlQuery lecture = base->executer(QStringLiteral("SELECT NumVente, LaDate, Nom FROM Ventes WHERE Utilisateur = ? AND LaDate > ?"),
            { QStringLiteral("B'42"), base->date(quand) });
        QVERIFY2(lecture.next(), qPrintable(lecture.lastError().text()));
        QCOMPARE(lecture.value(0).toLongLong(), 2);
        QCOMPARE(lecture.value(1).toDateTime(), quand.addDays(1));
        QCOMPARE(lecture.value(2).toString(), nom);
        QVERIFY(!lecture.next());
    }

    void transactionEtProcedures()
    {
        const QString fichier = m_dossier.filePath(QStringLiteral("procedures.db"));
        const std::unique_ptr<Base> base = baseOdbc(fichier);
        QVERIFY(base->ouvrirConnexion());
        QString erreur;
        QVERIFY2(SchemaBase::creer(*base, erreur), qPrintable(erreur));
        {
            // This transaction ends in scope without valider, so its insert must be rolled back.
            // The count of 1 and the empty lookup of badge 0001 below show it.
            Transaction transaction(*base);
            QVERIFY(transaction.active());
            QVERIFY(base->executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge) VALUES (?, ?, ?)"),
                            { QStringLiteral("Annulé"), QStringLiteral("X"), QStringLiteral("0001") })
                        .isActive());
        }
        {
            Transaction transaction(*base);
            QVERIFY(base->executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge) VALUES (?, ?, ?)"),
                            { QStringLiteral("Martin"), QStringLiteral("Paul"), QStringLiteral("0002") })
                        .isActive());
            QVERIFY(transaction.valider());
        }
        QSqlQuery badge = base->BadgeIndentifie(QStringLiteral("0002"));
        QVERIFY2(badge.next(), qPrintable(badge.lastError().text()));
        QCOMPARE(badge.value(QStringLiteral("Prenom")).toString(), QStringLiteral("Paul"));
        QVERIFY(!base->BadgeIndentifie(QStringLiteral("0001")).next());

        // The same file through the embedded driver sees what ODBC wrote.
        Base directe(std::make_shared<DialecteSqlite>(), fichier);
        QVERIFY(directe.ouvrirConnexion());
        // Read through the embedded driver, only the committed row, Martin, is counted.
        QSqlQuery compte = directe.executer(QStringLiteral("SELECT COUNT(*) FROM Utilisateurs"));
        QVERIFY(compte.next());
        QCOMPARE(compte.value(0).toInt(), 1);
    }

    void baseInaccessible()
    {
        // The folders in this path do not exist, so opening fails, Base reports itself closed and
        // erreurOuverture holds a valid error.
        const std::unique_ptr<Base> base = baseOdbc(m_dossier.filePath(QStringLiteral("absent/dossier/x.db")));
        QVERIFY(!base->ouvrirConnexion());
        QVERIFY(!base->estOuverte());
        QVERIFY(base->erreurOuverture().isValid());
    }
};

QTEST_GUILESS_MAIN(TestOdbc)
#include "tst_odbc.moc"
