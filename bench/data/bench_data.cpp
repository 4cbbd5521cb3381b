// Fills an embedded database with 100 000 employees, 2 000 slots and
// 1 000 000 sale lines, then prints the median time of the queries of one
// vending cycle: badge identification, SelectionProduit and the quota sum
// of one person for one article. Run by hand: bench_data [file.db]
#include "data/Base.h"
#include "data/sqlite/DialecteSqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Sizes of the generated data: 1 000 000 sales over 100 000 employees gives each employee exactly
// ten sales, which the quota check at the end relies on.
constexpr int Employes = 100000;
constexpr int Emplacements = 2000;
constexpr int LignesVente = 1000000;
constexpr int Articles = 500;
constexpr int Mesures = 500;

// Returns whether the statement ran; on failure it prints the driver's error and only the first
// 200 characters of the SQL, since the generated inserts are long.
bool executer(Base& base, const QString& sql)
{
    const QSqlQuery requete = base.executer(sql);
    if (!requete.isActive())
        std::fprintf(stderr, "%s\n%s\n", qPrintable(requete.lastError().text()), qPrintable(sql.left(200)));
    return requete.isActive();
}

bool remplir(Base& base)
{
    // Recursive CTE yielding i = 1..N, so each insert below builds all its rows inside the engine
    // in one statement; suite.arg(500) counts 1 to 500.
    const QString suite = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    // One transaction for the whole fill; the && chain stops at the first failing statement, and
    // the commit is then never reached.
    return base.commencerTransaction()
        && executer(base, QStringLiteral("INSERT INTO Tailles VALUES (8, 'T8', 8), (9, 'T9', 9)"))
        && executer(base, QStringLiteral("INSERT INTO Familles VALUES (1, 'Gants'), (2, 'Masques')"))
        && executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, QteEnStock, StockAlert) ") + suite.arg(Articles) + QStringLiteral("SELECT i, i, 'Article ' || i, 1 + i % 2, 8 + i % 2, 100, 10 FROM n"))
        && executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, TailleMain, Quota, MachineAutorise) ") + suite.arg(Employes) + QStringLiteral("SELECT 'Nom' || i, 'Prenom' || i, printf('%010d', i * 7), printf('%06d', i), 8, 2, '1,2' FROM n"))
        && executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) ") + suite.arg(Emplacements) + QStringLiteral("SELECT 1 + (i - 1) / 1000, 1 + (i - 1) % 1000, 1 + ((i - 1) % 1000) / 36, 1 + (i - 1) % 36, "
                                                                                                                                                                                        "CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + i % 100 END, "
                                                                                                                                                                                        "strftime('%Y-%m-%dT%H:%M:00.000', '2026-01-01', '+' || (i * 97) || ' minutes') FROM n"))
        && executer(base, QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom, TypeMouvement, Total) ") + suite.arg(LignesVente) + QStringLiteral("SELECT i, strftime('%Y-%m-%dT%H:%M:%S.000', '2024-01-01', '+' || (i * 63) || ' seconds'), "
                                                                                                                                                                             "printf('%010d', (i % 100000 + 1) * 7), 'Nom' || (i % 100000 + 1), 'Prenom' || (i % 100000 + 1), 1, 1 FROM n"))
        && executer(base, QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, NoFamille, NoMachine, TransfertOK) ") + suite.arg(LignesVente) + QStringLiteral("SELECT i, 1 + (i * 7) % 100, 'Article', 1, 1, 1, 1 FROM n"))
        && base.validerTransaction();
}

// Takes the vector by value so the caller's order is untouched; for an even size it picks the
// upper middle, e.g. index 250 of 500.
double mediane(std::vector<double> durees)
{
    std::sort(durees.begin(), durees.end());
    return durees.at(durees.size() / 2);
}

// The index is truncated: q = 0.95 over 500 durations gives 0.95 * 499 = 474.05, so index 474.
double quantile(std::vector<double> durees, double q)
{
    std::sort(durees.begin(), durees.end());
    return durees.at(static_cast<size_t>(q * (durees.size() - 1)));
}

// Times `mesure` Mesures times; a run that returns no row is a failure.
bool chronometrer(const char* nom, const std::function<bool(int)>& mesure)
{
    std::vector<double> durees;
    QElapsedTimer chrono;
    for (int i = 0; i < Mesures; ++i) {
        chrono.start();
        if (!mesure(i)) {
            std::fprintf(stderr, "%s: no row on run %d\n", nom, i);
            return false;
        }
        // Nanoseconds divided by 1e6 keep sub-millisecond precision, which the millisecond timer
        // would lose.
        durees.push_back(chrono.nsecsElapsed() / 1e6);
    }
    std::printf("%-34s median %7.3f ms   p95 %7.3f ms\n", nom, mediane(durees), quantile(durees, 0.95));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dossier;
    const QString fichier = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dossier.filePath(QStringLiteral("bench.db"));
    // The file is deleted first so the fill starts from an empty database instead of adding to an
    // earlier run's rows.
    QFile::remove(fichier);

    QElapsedTimer chrono;
    chrono.start();
    QString erreur;
    const std::unique_ptr<Base> base = Base::ouvrirSqlite(fichier, erreur);
    if (!base->estOuverte() || !remplir(*base)) {
        std::fprintf(stderr, "cannot build the bench database: %s\n", qPrintable(erreur));
        return 1;
    }
    std::printf("%d employees, %d slots, %d sale lines filled in %.1f s (%s)\n", Employes, Emplacements, LignesVente,
        chrono.elapsed() / 1000.0, qPrintable(fichier));

    // A fixed seed makes every run ask for the same badges, codes and employees.
    QRandomGenerator hasard(42);
    bool ok = chronometrer("BadgeIndentifie", [&](int) {
        const int employe = 1 + hasard.bounded(Employes);
        // Badges were stored as printf('%010d', i * 7), so employee 3 is "0000000021"; next() is
        // true only when a row matched.
        return base->BadgeIndentifie(QStringLiteral("%1").arg(employe * 7, 10, 10, QLatin1Char('0'))).next();
    });
    ok = ok && chronometrer("SelectionProduit", [&](int) {
        // Codes 1, 6, 11 ... have every slot empty: ask for a loaded article.
        int code = 1 + hasard.bounded(100);
        // Slots whose number is a multiple of 5 are NULL, and those are exactly the slots that
        // would hold reference 1 + i % 100 with i % 100 in {0, 5, 10...}, so codes 1, 6, 11... are
        // bumped to the next code.
        if ((code - 1) % 5 == 0)
            ++code;
        // The fill created machines 1 and 2, with 1000 slots each.
        return base->SelectionProduit(code, 1 + hasard.bounded(2)).next();
    });
    ok = ok && chronometrer("SelectionQuotaConso (sum)", [&](int) {
        const int employe = 1 + hasard.bounded(Employes);
        // Sale dates start at 2024-01-01 and run up to 63 000 000 s later, late December 2025, so
        // this window covers every sale. Employee e's sales are numbers i with i % 100000 = e - 1,
        // and since 100000 is a multiple of 100, (i * 7) % 100 equals ((e - 1) * 7) % 100 for all
        // ten of them.
        QSqlQuery requete = base->SelectionQuotaConso(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
            QStringLiteral("Nom%1").arg(employe), QStringLiteral("Prenom%1").arg(employe), 1 + ((employe - 1) * 7) % 100);
        // Each employee took that article ten times, one at a time.
        int somme = 0;
        while (requete.next())
            somme += requete.value(3).toInt();
        // Any other total, including zero rows, counts as a failed run.
        return somme == 10;
    });
    return ok ? 0 : 1;
}
