// Bench of the refill: four type-6 cabinets (13 floors x 36 columns, 1 872
// slots) loaded from empty on the embedded database, every unit planned,
// through RemplirMachine as the maintenance menu runs it (one transaction
// per unit, guarded slot updates, stock moved by the units loaded). Each
// loading unit is measured apart, then a station mixing them. Between runs
// the slots are emptied again. Target: median <= 0.5 s.
//
//   bench_maintenance [--tours N]

#include "core/Afficheur.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "maintenance/ModeleMachine.h"
#include "maintenance/Rechargement.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Four cabinets of type 6. The slot counts in the labels and the check in mesurer follow from
// ModeleMachine::dimensions(Type).
constexpr int Armoires = 4;
constexpr int Type = 6;

// Runs one bound statement, prints the SQL with the driver's error on failure and returns whether
// the statement ran.
bool executer(const Base& base, const QString& sql, const QVariantList& valeurs = {})
{
    const QSqlQuery q = base.executer(sql, valeurs);
    if (!q.isActive())
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.isActive();
}

// Cabinets 1..4 with their slots, one article per unit of every cabinet.
bool installer(Base& base, const QStringList& chargements)
{
    Transaction transaction(base);
    // Slots are numbered (etage-1)*colonnes+colonne, so with 36 columns, floor 2, column 1 is slot
    // 37.
    const ModeleMachine::Dimensions d = ModeleMachine::dimensions(Type);
    for (int numero = 1; numero <= Armoires; ++numero) {
        const QString chargement = chargements.at(numero - 1);
        if (!executer(base, QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (?, ?, ?)"), { numero, chargement, Type }))
            return false;
        for (int etage = 1; etage <= d.etages; ++etage) {
            for (int colonne = 1; colonne <= d.colonnes; ++colonne) {
                if (!executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne) VALUES (?, ?, ?, ?)"),
                        { numero, (etage - 1) * d.colonnes + colonne, etage, colonne }))
                    return false;
            }
        }
        const ModeleMachine::Unite unite = ModeleMachine::unite(chargement);
        // There is one unit per floor for ETAGE and one per slot for CASIER; any other loading
        // counts one unit per column.
        const int unites = unite == ModeleMachine::Unite::Etage ? d.etages : (unite == ModeleMachine::Unite::Casier ? d.emplacements() : d.colonnes);
        for (int u = 1; u <= unites; ++u) {
            // Cabinet 3, unit 12 gives reference 3012. Each article starts with 100 in stock, and
            // its ConfigMachines row carries the unit number in Etage.
            const int reference = 1000 * numero + u;
            if (!executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, QteEnStock) VALUES (?, ?, ?, 100)"),
                    { reference, reference, QStringLiteral("Article %1").arg(reference) })
                || !executer(base, QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
                    { numero, u, reference, reference }))
                return false;
        }
    }
    return transaction.valider();
}

// Each layout gets its own temporary folder, its own ini declaring four type-6 machines, and a
// fresh database, so that layouts do not affect one another.
bool mesurer(const QString& nom, const QStringList& chargements, int tours, QTextStream& sortie)
{
    QTemporaryDir dossier;
    QFile ini(dossier.filePath(QStringLiteral("automat.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[Base de donn\xe9"
              "e]\r\nNom=EPI\r\nMoteur=SQLITE\r\n[Machine]\r\nNbMachine=4\r\nNumero Machine=1\r\n"
              "[Type]\r\nMachine1=6\r\nMachine2=6\r\nMachine3=6\r\nMachine4=6\r\n");
    ini.close();
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier.path(), horloge, afficheur);
    station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
    QString erreur;
    std::unique_ptr<Base> base = Base::ouvrirSqlite(Base::fichierSqlite(station), erreur);
    if (!base->estOuverte() || !installer(*base, chargements)) {
        // erreur is filled only by the open; when installer fails, executer has already printed
        // the SQL error.
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return false;
    }
    QList<double> mesures;
    for (int tour = 0; tour < tours; ++tour) {
        // Every slot is emptied before each run, so every timed refill starts from empty. The
        // timer covers RemplirMachine alone.
        if (!executer(*base, QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL")))
            return false;
        QElapsedTimer chrono;
        chrono.start();
        const bool rempli = Rechargement(station, *base).RemplirMachine();
        mesures.append(chrono.nsecsElapsed() / 1e6);
        QSqlQuery compte = base->executer(QStringLiteral("SELECT COUNT(Reference) FROM EmplacementsMachine1"));
        // Every slot must hold a reference after the refill, that is 4 × 468 = 1 872 for type 6 as
        // measured; otherwise the layout fails.
        if (!rempli || !compte.next() || compte.value(0).toInt() != Armoires * ModeleMachine::dimensions(Type).emplacements()) {
            std::fprintf(stderr, "refill incomplete\n");
            return false;
        }
    }
    // With the default 11 runs, index 11 / 2 = 5 is the exact middle of the sorted times, and the
    // last element is the slowest run.
    std::sort(mesures.begin(), mesures.end());
    sortie << nom << ": median " << mesures.at(mesures.size() / 2) << " ms, max " << mesures.constLast() << " ms over " << tours
           << " refills of " << Armoires * ModeleMachine::dimensions(Type).emplacements() << " slots\n";
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Refill of four type-6 cabinets from empty"));
    parser.addHelpOption();
    const QCommandLineOption tours(QStringLiteral("tours"), QStringLiteral("Refills measured per layout."), QStringLiteral("N"), QStringLiteral("11"));
    parser.addOption(tours);
    parser.process(application);
    // Any value below 1, including an unreadable one, is raised to one run.
    const int n = std::max(1, parser.value(tours).toInt());

    QTextStream sortie(stdout);
    const QString etage = QStringLiteral("ETAGE");
    const QString colonne = QStringLiteral("COLONNE");
    const QString casier = QStringLiteral("CASIER");
    // The four layouts are measured in this order, and && stops at the first one that fails. The
    // unit counts in the labels are 4 × 13 floors, 4 × 36 columns and 4 × 468 lockers.
    const bool ok = mesurer(QStringLiteral("by floor (52 units)"), { etage, etage, etage, etage }, n, sortie)
        && mesurer(QStringLiteral("by column (144 units)"), { colonne, colonne, colonne, colonne }, n, sortie)
        && mesurer(QStringLiteral("by locker (1 872 units)"), { casier, casier, casier, casier }, n, sortie)
        && mesurer(QStringLiteral("mixed floor, column, locker, floor"), { etage, colonne, casier, etage }, n, sortie);
    return ok ? 0 : 1;
}
