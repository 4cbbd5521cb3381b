// Statements kept prepared per connection and connections lent again: the
// same cases on the embedded engine, on a real PostgreSQL server and through
// the ODBC driver the SQL Server path uses.
#include "data/Base.h"
#include "data/Transaction.h"
#include "data/postgresql/DialectePostgres.h"
#include "data/sqlite/DialecteSqlite.h"
#include "support/DossierStation.h"
#include "support/ServeurPostgres.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString Lecture = QStringLiteral("SELECT n, texte FROM t WHERE n >= ? ORDER BY n");
const QString Ajout = QStringLiteral("INSERT INTO t (n, texte) VALUES (?, ?)");

QList<int> nombres(QSqlQuery requete)
{
    QList<int> lus;
    while (requete.next())
        lus << requete.value(0).toInt();
    return lus;
}

} // namespace

class TestCacheRequetes : public QObject
{
    Q_OBJECT

private:
    ServeurPostgres m_serveur;
    bool m_serveurPret = false;
    int m_bases = 0;
    DossierStation m_dossier;

    // A new database holding t (1, 'un'), (2, 'deux'), (3, NULL).
    std::unique_ptr<Base> ouvrir(const QString& moteur)
    {
        std::unique_ptr<Base> base;
        const QString nom = QStringLiteral("cache%1").arg(++m_bases);
        if (moteur == QLatin1String("postgresql")) {
            QString erreur;
            if (!m_serveurPret || !m_serveur.creerBase(nom, erreur))
                return nullptr;
            base = std::make_unique<Base>(std::make_shared<DialectePostgres>(), nom);
            base->setServeur({ QStringLiteral("127.0.0.1"), m_serveur.port(), nom,
                QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) });
        } else if (moteur == QLatin1String("odbc")) {
            // The server's driver, QODBC, through unixODBC to the SQLite ODBC driver.
            base = std::make_unique<Base>(std::make_shared<DialecteSqlite>(),
                QStringLiteral("DRIVER=SQLite3;Database=") + m_dossier.chemin(nom + QStringLiteral(".db")), QString(),
                QStringLiteral("QODBC"));
        } else {
            base = std::make_unique<Base>(std::make_shared<DialecteSqlite>(), m_dossier.chemin(nom + QStringLiteral(".db")));
        }
        if (!base->ouvrirConnexion()
            || !base->executer(QStringLiteral("CREATE TABLE t (n integer PRIMARY KEY, texte varchar(20))")).isActive())
            return nullptr;
        const QList<QVariantList> lignes { { 1, QStringLiteral("un") }, { 2, QStringLiteral("deux") }, { 3, QVariant() } };
        for (const QVariantList& ligne : lignes) {
            if (!base->executer(Ajout, ligne).isActive())
                return nullptr;
        }
        return base;
    }

    static void moteurs()
    {
        QTest::addColumn<QString>("moteur");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
        QTest::newRow("odbc") << "odbc";
    }

    std::unique_ptr<Base> ouvrirPourLeTest()
    {
        QFETCH(QString, moteur);
        if (moteur == QLatin1String("postgresql") && !m_serveurPret)
            return nullptr;
        return ouvrir(moteur);
    }

    // The statements the server keeps prepared for this session whose text holds `extrait`.
    static int prepareesSurLeServeur(const Base& base, const QString& extrait)
    {
        QSqlQuery liste = base.executer(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE ?"),
            { QStringLiteral("%") + extrait + QStringLiteral("%") });
        return liste.next() ? liste.value(0).toInt() : -1;
    }

    static bool estPostgres(const Base& base) { return base.dialecte().nom() == QLatin1String("POSTGRESQL"); }

private slots:
    void initTestCase()
    {
        QString erreur;
        m_serveurPret = !ServeurPostgres::dossierProgrammes().isEmpty() && m_serveur.demarrer(erreur);
        if (!m_serveurPret)
            qWarning().noquote() << "no PostgreSQL server, its cases are skipped:" << erreur;
    }

    void init()
    {
        if (QByteArray(QTest::currentDataTag()) == "postgresql" && !m_serveurPret)
            QSKIP("PostgreSQL server programs not installed (package postgresql)");
    }

    // A statement run again while a caller still reads its previous result
    // gets a statement of its own: the first reader's rows are untouched.
    // Once both are done the text is prepared once, and reused.
    void lectureImbriqueeDuMemeTexte_data() { moteurs(); }
    void lectureImbriqueeDuMemeTexte()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        QSqlQuery exterieure = base->executer(Lecture, { 1 });
        QVERIFY(exterieure.next());
        QCOMPARE(exterieure.value(1).toString(), QStringLiteral("un"));
        {
            QSqlQuery interieure = base->executer(Lecture, { 2 });
            QVERIFY2(interieure.isActive(), qPrintable(interieure.lastError().text()));
            QCOMPARE(nombres(std::move(interieure)), (QList<int> { 2, 3 }));
        }
        QCOMPARE(exterieure.value(QStringLiteral("texte")).toString(), QStringLiteral("un"));
        QVERIFY(exterieure.next());
        QCOMPARE(exterieure.value(0).toInt(), 2);
        QVERIFY(exterieure.next());
        QVERIFY(exterieure.isNull(1));
        QVERIFY(!exterieure.next());
        exterieure = QSqlQuery();

        QCOMPARE(nombres(base->executer(Lecture, { 3 })), QList<int> { 3 });
        QCOMPARE(nombres(base->executer(Lecture, { 2 })), (QList<int> { 2, 3 }));
        if (estPostgres(*base))
            QCOMPARE(prepareesSurLeServeur(*base, QStringLiteral("texte FROM t WHERE")), 1);
    }

    // What a caller reads from a cached statement: columns by name, the
    // size, a scroll back, rows changed by an update, a re-run.
    void resultatCommeUneRequete_data() { moteurs(); }
    void resultatCommeUneRequete()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        for (int fois = 0; fois < 2; ++fois) {
            QSqlQuery lecture = base->executer(Lecture, { 2 });
            QVERIFY(lecture.isSelect());
            QCOMPARE(lecture.record().fieldName(1).toLower(), QStringLiteral("texte"));
            if (base->connexion().driver()->hasFeature(QSqlDriver::QuerySize))
                QCOMPARE(lecture.size(), 2);
            QVERIFY(lecture.last());
            QCOMPARE(lecture.value(0).toInt(), 3);
            QVERIFY(lecture.first());
            QCOMPARE(lecture.value(QStringLiteral("texte")).toString(), QStringLiteral("deux"));
            QVERIFY(lecture.exec());
            QCOMPARE(nombres(std::move(lecture)), (QList<int> { 2, 3 }));
        }
        // Reused by its caller for another statement: the cached one is given
        // back and serves the next call while the caller reads its own.
        QSqlQuery reutilisee = base->executer(Lecture, { 1 });
        QVERIFY(reutilisee.next());
        QVERIFY(reutilisee.prepare(QStringLiteral("SELECT COUNT(*) FROM t WHERE n > ?")));
        reutilisee.addBindValue(1);
        QVERIFY(reutilisee.exec());
        QCOMPARE(nombres(base->executer(Lecture, { 3 })), QList<int> { 3 });
        QVERIFY(reutilisee.next());
        QCOMPARE(reutilisee.value(0).toInt(), 2);
        reutilisee = QSqlQuery();

        const QString miseAJour = QStringLiteral("UPDATE t SET texte = ? WHERE n >= ?");
        QCOMPARE(base->executer(miseAJour, { QStringLiteral("x"), 2 }).numRowsAffected(), 2);
        QCOMPARE(base->executer(miseAJour, { QStringLiteral("y"), 3 }).numRowsAffected(), 1);
        QSqlQuery verification = base->executer(Lecture, { 1 });
        QStringList textes;
        while (verification.next())
            textes << verification.value(1).toString();
        QCOMPARE(textes, (QStringList { "un", "x", "y" }));
    }

    // A failing execution does not spoil the statement: the same text runs
    // again, inside a transaction rolled back after the error too.
    void erreurPuisNouvelEssai_data() { moteurs(); }
    void erreurPuisNouvelEssai()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        const QSqlQuery doublon = base->executer(Ajout, { 1, QStringLiteral("encore") });
        QVERIFY(!doublon.isActive());
        QVERIFY(doublon.lastError().isValid());
        QVERIFY(base->executer(Ajout, { 4, QStringLiteral("quatre") }).isActive());

        QVERIFY(base->commencerTransaction());
        QVERIFY(base->executer(Ajout, { 5, QStringLiteral("cinq") }).isActive());
        QVERIFY(!base->executer(Ajout, { 5, QStringLiteral("cinq") }).isActive());
        QVERIFY(base->annulerTransaction());
        QVERIFY2(base->executer(Ajout, { 6, QStringLiteral("six") }).isActive(), qPrintable(base->connexion().lastError().text()));
        QCOMPARE(nombres(base->executer(Lecture, { 4 })), (QList<int> { 4, 6 }));
    }

    // A rolled-back transaction leaves nothing, and the statements it ran
    // serve the next one, which commits.
    void transactionAnnulee_data() { moteurs(); }
    void transactionAnnulee()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        {
            Transaction transaction(*base);
            QVERIFY(transaction.active());
            QVERIFY(base->executer(Ajout, { 7, QStringLiteral("sept") }).isActive());
            QCOMPARE(nombres(base->executer(Lecture, { 7 })), QList<int> { 7 });
        }
        QCOMPARE(nombres(base->executer(Lecture, { 7 })), QList<int> {});
        {
            Transaction transaction(*base);
            QVERIFY(base->executer(Ajout, { 7, QStringLiteral("sept") }).isActive());
            QVERIFY(transaction.valider());
        }
        const std::unique_ptr<Base> autre = base->nouvelleConnexion();
        QCOMPARE(nombres(autre->executer(Lecture, { 7 })), QList<int> { 7 });
    }

    // After a reconnection, or a connection closed behind the Base's back
    // and reopened, the statements are prepared again on the new session.
    void reconnexion_data() { moteurs(); }
    void reconnexion()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        QCOMPARE(nombres(base->executer(Lecture, { 2 })), (QList<int> { 2, 3 }));
        QVERIFY(base->reconnecter());
        QCOMPARE(nombres(base->executer(Lecture, { 2 })), (QList<int> { 2, 3 }));

        base->connexion().close();
        QVERIFY(base->reconnecter());
        QCOMPARE(nombres(base->executer(Lecture, { 3 })), QList<int> { 3 });
        QVERIFY(base->executer(Ajout, { 8, QStringLiteral("huit") }).isActive());
        if (estPostgres(*base))
            QCOMPARE(prepareesSurLeServeur(*base, QStringLiteral("texte FROM t WHERE")), 1);
    }

    // Another connection, once given back, serves the next caller as it
    // was; one left in a transaction is rolled back first, one left in a
    // state the Base cannot know (a BEGIN typed as text) is closed.
    void connexionsRendues_data() { moteurs(); }
    void connexionsRendues()
    {
        const std::unique_ptr<Base> base = ouvrirPourLeTest();
        QVERIFY(base);
        QString premiere;
        {
            const std::unique_ptr<Base> autre = base->nouvelleConnexion();
            QVERIFY(autre->estOuverte());
            premiere = autre->nomConnexion();
            QCOMPARE(nombres(autre->executer(Lecture, { 3 })), QList<int> { 3 });
            QVERIFY(autre->commencerTransaction());
            QVERIFY(autre->executer(Ajout, { 9, QStringLiteral("neuf") }).isActive());
        }
        {
            const std::unique_ptr<Base> autre = base->nouvelleConnexion();
            QCOMPARE(autre->nomConnexion(), premiere);
            QCOMPARE(nombres(autre->executer(Lecture, { 3 })), QList<int> { 3 });
            QVERIFY(autre->executer(QStringLiteral("BEGIN")).isActive());
            QVERIFY(autre->executer(Ajout, { 10, QStringLiteral("dix") }).isActive());
        }
        QCOMPARE(nombres(base->executer(Lecture, { 3 })), QList<int> { 3 });
        const std::unique_ptr<Base> suivante = base->nouvelleConnexion();
        QVERIFY(suivante->estOuverte());
        QVERIFY(suivante->nomConnexion() != premiere);
        QVERIFY(suivante->executer(Ajout, { 10, QStringLiteral("dix") }).isActive());
    }

    // A waiting connection the server dropped is not lent: the caller gets a
    // working one.
    void connexionCoupeePendantLAttente()
    {
        if (!m_serveurPret)
            QSKIP("PostgreSQL server programs not installed (package postgresql)");
        const std::unique_ptr<Base> base = ouvrir(QStringLiteral("postgresql"));
        QVERIFY(base);
        QVariant pid;
        {
            const std::unique_ptr<Base> autre = base->nouvelleConnexion();
            QSqlQuery session = autre->executer(QStringLiteral("SELECT pg_backend_pid()"));
            QVERIFY(session.next());
            pid = session.value(0);
            QCOMPARE(nombres(autre->executer(Lecture, { 3 })), QList<int> { 3 });
        }
        QSqlQuery coupure = base->executer(QStringLiteral("SELECT pg_terminate_backend(?)"), { pid });
        QVERIFY(coupure.next() && coupure.value(0).toBool());
        QTRY_COMPARE(nombres(base->executer(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ?"), { pid })).size(), 0);

        const std::unique_ptr<Base> autre = base->nouvelleConnexion();
        QVERIFY(autre->estOuverte());
        QCOMPARE(nombres(autre->executer(Lecture, { 2 })), (QList<int> { 2, 3 }));
    }
};

QTEST_GUILESS_MAIN(TestCacheRequetes)
#include "tst_cacherequetes.moc"
