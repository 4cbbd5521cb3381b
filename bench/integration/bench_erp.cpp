// Times the nightly ERP jobs on an embedded database: the consumption export
// of 100 000 unexported sale lines (file written, lines marked; the VALDORIAN
// layout, which has no upload) and the import of 10 000 new employees from
// the ERP table, then the same import again (all known). With python3 and
// openpyxl, the import of a 10 000-row .xlsx workbook too.
// Run by hand: bench_erp
#include "core/Afficheur.h"
#include "core/HorlogeSysteme.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/ExportConsommation.h"
#include "integration/ImportSalaries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr int LignesVente = 100000;
constexpr int Employes = 10000;

// Works on a raw QSqlDatabase rather than Base, so that the same helper serves both the station's
// database and the separate ERP connection.
bool executer(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(200)));
        return false;
    }
    return true;
}

// Recursive prefix that yields i = 1..%1, one generated row per i.
const QString Suite = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");

// Sale i is dated 7·i minutes after the start and is charged to badge 'B'||(1+i%1000), which is
// one of the 1 000 users inserted first; sale 1000 goes to B1. Its detail line has reference
// 1+i%500, price 12.5+(i%7) (i = 10 gives 15.5) and cabinet 1 or 2. None of the sales is exported
// yet.
bool remplirVentes(Base& base)
{
    const QSqlDatabase db = base.connexion();
    return base.commencerTransaction()
        && executer(db, Suite.arg(1000) + QStringLiteral("INSERT INTO Utilisateurs (NoBadge, MatriculeSalarie, Nom, Prenom) SELECT 'B' || i, printf('%05d', i), 'Nom' || i, 'Prenom' || i FROM n"))
        && executer(db, Suite.arg(LignesVente) + QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom) "
                                                                "SELECT i, strftime('%Y-%m-%dT%H:%M:%S.000', '2026-01-01', '+' || (i * 7) || ' minutes'), 'B' || (1 + i % 1000), "
                                                                "'Nom', 'Prenom' FROM n"))
        && executer(db, Suite.arg(LignesVente) + QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, PrixAchatUnit, RefFournisseur, Taille, NoMachine) "
                                                                "SELECT i, 1 + i % 500, 'Article ' || (i % 500), 1, 12.5 + (i % 7), 'RF' || (i % 500), '9', 1 + i % 2 FROM n"))
        && base.validerTransaction();
}

// Builds the ERP side as a separate SQLite file under the named connection "erp". It holds 10 000
// employees with matricules 100001..110000, in 40 cost centres and 400 services.
bool remplirErp(const QString& chemin)
{
    bool reussi = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("erp"));
        db.setDatabaseName(chemin);
        reussi = db.open()
            && executer(db, QStringLiteral("CREATE TABLE EPI_Salaries (NoMatricule, Nom, Prenom, Langue, CentreCout, Service)"))
            && executer(db, Suite.arg(Employes) + QStringLiteral("INSERT INTO EPI_Salaries SELECT 100000 + i, 'Nom' || i, 'Prenom' || i, 'F', 'Site ' || (i % 40), "
                                                                 "'Service ' || (i % 400) FROM n"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("erp"));
    return reussi;
}

struct Mesure
{
    double secondes;
    double processeur;
};

// Wall time and this process's CPU time: the machines are shared, the
// second figure is the steadier one.
template<typename F>
Mesure chronometrer(F&& travail, bool& reussi)
{
    // QElapsedTimer gives the wall time, and std::clock gives the processor time used by this
    // process. travail's result is passed back through reussi.
    QElapsedTimer chrono;
    chrono.start();
    const std::clock_t debut = std::clock();
    reussi = travail();
    return { chrono.nsecsElapsed() / 1e9, static_cast<double>(std::clock() - debut) / CLOCKS_PER_SEC };
}

void rapport(const char* quoi, const Mesure& m, bool reussi)
{
    std::printf("%-58s %7.3f s (CPU %.3f s)%s\n", quoi, m.secondes, m.processeur, reussi ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier.path(), horloge, afficheur);
    // The engine must be chosen before Base::ouvrir, which reads the station's parameters. The
    // station receives the opened base afterwards.
    station.parametres.Moteur = QStringLiteral("SQLITE");
    std::unique_ptr<Base> base = Base::ouvrir(station);
    station.setBase(base.get());
    const QString erp = dossier.filePath(QStringLiteral("erp.sqlite"));
    QFile ini(station.cheminIni());
    // All the setup steps are chained, so the bench exits with 1 at the first one that fails,
    // before anything is timed.
    if (!base->estOuverte() || !remplirVentes(*base) || !remplirErp(erp) || !ini.open(QIODevice::WriteOnly))
        return 1;
    // The ini written here names QSQLITE as the ERP driver and the ERP file's path as the
    // connection, with CR LF line ends.
    ini.write(QStringLiteral("[Oracle]\r\nPiloteERP=QSQLITE\r\nConnexionERP=%1\r\n").arg(erp).toUtf8());
    ini.close();

    bool reussi = false;
    // The first run exports every line and marks it. The second finds none left, so it times the
    // empty path. The size printed is that of the export file in the station folder.
    Mesure s = chronometrer([&] { return ExportConsommation(station).TransfertSAPValdorian(); }, reussi);
    rapport("export of 100 000 unexported lines (file + marking)", s, reussi);
    std::printf("%-60s %lld bytes\n", "  export file", static_cast<long long>(QFile(dossier.filePath(QStringLiteral("ExportSAP/ExportSAP.CSV"))).size()));
    s = chronometrer([&] { return ExportConsommation(station).TransfertSAPValdorian(); }, reussi);
    rapport("export again (nothing left to export)", s, reussi);

    // The first import creates the 10 000 employees; the second meets only known matricules.
    s = chronometrer([&] { return ImportSalaries(station).ImportSalarieSAP(); }, reussi);
    rapport("import of 10 000 new employees from the ERP table", s, reussi);
    s = chronometrer([&] { return ImportSalaries(station).ImportSalarieSAP(); }, reussi);
    rapport("import of the same 10 000 employees again (all known)", s, reussi);

    const QString classeur = dossier.filePath(QStringLiteral("effectif.xlsx"));
    // The workbook's matricules run from 200000 to 209999, distinct from those of the ERP table,
    // so every one of its rows is a new employee.
    const QString script = QStringLiteral(
        "import openpyxl,sys\nw=openpyxl.Workbook()\nf=w.active\nf.title='Rapport 1'\nf.append(['Matricule','Nom','Prénom','nom_profil'])\n"
        "for i in range(10000): f.append([str(200000+i),'Nom%d'%i,'Prenom%d'%i,'PNC Chef'])\nw.save(sys.argv[1])\n");
    // QProcess::execute returns the child's exit code, or a negative value when python3 cannot be
    // started. Either way the workbook step is skipped with exit 0, which is not counted as a
    // failure.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, classeur }) != 0) {
        std::printf("(no python3-openpyxl: the workbook import is not timed)\n");
        return 0;
    }
    s = chronometrer([&] { return ImportSalaries(station).importerClasseur(classeur); }, reussi);
    rapport("import of 10 000 new employees from an .xlsx workbook", s, reussi);
    return 0;
}
