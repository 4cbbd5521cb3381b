// Bench of a withdrawal's software path: from the badge frame read by the
// service loop to the automaton's first drum movement (the motor
// initialisation of the machine found), through the badge cut, the
// identification, the code entry, the slot search over the cabinet group
// and the quota check. The clock is virtual, so every wait (badge shown
// 1.5 s, keys typed) costs no real time: what is measured is the station's
// own work. Target: median <= 20 ms on the embedded database, <= 5 ms on a
// local PostgreSQL server.
//
//   bench_distribution [--base FILE] [--retraits N] [--postgres [--requetes]]
//
// The database is the data store's bench database (100 000 employees,
// 2 000 slots, 1 000 000 sale lines), made by running bench_data from the
// same folder, or FILE when given. The bench adds what a withdrawal needs
// and that database lacks: the planogram of the loaded articles and a quota
// row for every article of the employees' profile, so that every
// withdrawal runs the quota sum. With --postgres the same database is copied
// into a throwaway PostgreSQL cluster (initdb in a temporary folder, COPY
// through psql) and the station runs on that server, which keeps its
// default durability settings (fsync, synchronous commits) as on a site.
// --requetes logs the server's statements with their plans, counts those
// each withdrawal sends before the automaton moves, and shows the last
// withdrawal's.

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "cycle/BoucleService.h"
#include "cycle/Clavier.h"
#include "cycle/FormatBadge.h"
#include "cycle/Identification.h"
#include "peripherals/SourceTrames.h"
#include "data/Base.h"
#include "distribution/CommandesFormulaire.h"
#include "distribution/Distribution.h"
#include "distribution/ImagesProduit.h"
#include "distribution/NavigateurProduits.h"
#include "hardware/AutomateGrafcet.h"
#include "support/ServeurPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Where the server's log stood when a withdrawal began and when it reached
// the automaton: what the server logged in between is the path's statements.
struct Tranche
{
    qint64 debut = -1;
    qint64 fin = -1;
};

// The frame the reader gives once, when asked to.
class Lecteur : public SourceTrames
{
public:
    QString lireTrame() override
    {
        if (trame.isEmpty())
            return {};
        if (!journal.isEmpty())
            tranche.debut = QFileInfo(journal).size();
        chrono.start();
        return std::exchange(trame, QString());
    }
    QString trame;
    QElapsedTimer chrono;
    QString journal;
    Tranche tranche;
};

// The automaton as the loop and the dispense see it; notes when the drum
// is first asked to move (motor initialisation of the machine found).
class AutomateChronometre : public AutomateGrafcet
{
public:
    using AutomateGrafcet::AutomateGrafcet;
    int InitMoteur() override
    {
        noter();
        return AutomateGrafcet::InitMoteur();
    }
    int InitMoteurSlave(int machine, int type) override
    {
        noter();
        return AutomateGrafcet::InitMoteurSlave(machine, type);
    }
    Lecteur* lecteur = nullptr;
    double mesureMs = -1;

private:
    void noter()
    {
        if (mesureMs >= 0 || !lecteur)
            return;
        mesureMs = lecteur->chrono.nsecsElapsed() / 1e6;
        if (!lecteur->journal.isEmpty())
            lecteur->tranche.fin = QFileInfo(lecteur->journal).size();
    }
};

bool executer(const Base& base, const QString& sql, const QVariantList& valeurs = {})
{
    QSqlQuery q = base.executer(sql, valeurs);
    if (!q.isActive())
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.isActive();
}

// The planogram of what is loaded and a quota on every article for every
// profile in use (generous, so that nobody is refused).
bool completer(const Base& base)
{
    return executer(base, QStringLiteral("INSERT OR IGNORE INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) "
                                         "SELECT DISTINCT e.NoMachine, a.CodeArticle, a.Reference, a.CodeArticle FROM EmplacementsMachine1 e "
                                         "JOIN ArticleEnStock a ON a.Reference = e.Reference"))
        && executer(base, QStringLiteral("INSERT OR IGNORE INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) "
                                         "SELECT p.Quota, a.Reference, 30, 1000000 FROM (SELECT DISTINCT Quota FROM Utilisateurs) p, ArticleEnStock a"));
}

// One SQLite row as a CSV line for COPY: NULL as nothing, text always quoted.
QByteArray ligneCsv(const QSqlQuery& ligne, int colonnes)
{
    QByteArray texte;
    for (int i = 0; i < colonnes; ++i) {
        if (i > 0)
            texte += ',';
        const QVariant v = ligne.value(i);
        if (v.isNull())
            continue;
        texte += '"' + v.toString().toUtf8().replace('"', "\"\"") + '"';
    }
    return texte + '\n';
}

// Every table of the SQLite bench database into the server's new database
// (whose schema the station made), by COPY through psql; then the identity
// counters past the copied numbers, and fresh statistics.
bool copierVersPostgres(const Base& source, const ServeurPostgres& serveur, const QString& nomBase)
{
    const QString psql = ServeurPostgres::dossierProgrammes() + QStringLiteral("/psql");
    const QStringList connexion { QStringLiteral("-h"), serveur.dossierSocket(), QStringLiteral("-p"),
        QString::number(serveur.port()), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), nomBase,
        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q") };
    QSqlQuery tables = source.executer(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                      "AND name NOT LIKE 'sqlite%' ORDER BY name"));
    QStringList noms;
    while (tables.next())
        noms << tables.value(0).toString();
    for (const QString& table : noms) {
        QSqlQuery lignes = source.executer(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        const int colonnes = lignes.record().count();
        QStringList champs;
        for (int i = 0; i < colonnes; ++i)
            champs << lignes.record().fieldName(i);
        // The new schema holds its reference rows already: the copy replaces them.
        QString erreur;
        if (!serveur.executer(nomBase, QStringLiteral("TRUNCATE ") + table, erreur)) {
            std::fprintf(stderr, "%s\n", qPrintable(erreur));
            return false;
        }
        QProcess copie;
        copie.setProcessChannelMode(QProcess::ForwardedChannels);
        copie.start(psql, connexion + QStringList { QStringLiteral("-c"), QStringLiteral("\\copy %1 (%2) FROM pstdin WITH (FORMAT csv)").arg(table, champs.join(QLatin1Char(','))) });
        if (!copie.waitForStarted())
            return false;
        QByteArray lot;
        while (lignes.next()) {
            lot += ligneCsv(lignes, colonnes);
            if (lot.size() > (1 << 20)) {
                copie.write(lot);
                copie.waitForBytesWritten(-1);
                lot.clear();
            }
        }
        copie.write(lot);
        copie.closeWriteChannel();
        if (!copie.waitForFinished(-1) || copie.exitCode() != 0) {
            std::fprintf(stderr, "COPY %s failed\n", qPrintable(table));
            return false;
        }
    }
    QString erreur;
    for (const char* identite : { "utilisateurs.noutilisateur", "ventes.numvente", "detail.nodetail" }) {
        const QString t = QString::fromLatin1(identite).section(QLatin1Char('.'), 0, 0);
        const QString c = QString::fromLatin1(identite).section(QLatin1Char('.'), 1);
        if (!serveur.executer(nomBase,
                QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                    .arg(t, c),
                erreur)) {
            std::fprintf(stderr, "%s\n", qPrintable(erreur));
            return false;
        }
    }
    return serveur.executer(nomBase, QStringLiteral("ANALYZE"), erreur);
}

// The statements the server logged in one slice, by kind: the first word of
// a simple query (PREPARE, EXECUTE, DEALLOCATE, SELECT, BEGIN...), or the
// message of the extended protocol (parse, bind, execute).
QMap<QString, int> instructions(const QString& journal, const Tranche& tranche)
{
    QMap<QString, int> compte;
    QFile fichier(journal);
    if (tranche.debut < 0 || tranche.fin < tranche.debut || !fichier.open(QIODevice::ReadOnly) || !fichier.seek(tranche.debut))
        return compte;
    const QByteArray marque = "ms  ";
    const QList<QByteArray> lignes = fichier.read(tranche.fin - tranche.debut).split('\n');
    for (const QByteArray& ligne : lignes) {
        const qsizetype duree = ligne.indexOf("duration: ");
        const qsizetype debut = duree < 0 ? -1 : ligne.indexOf(marque, duree);
        if (debut < 0)
            continue;
        QByteArray reste = ligne.mid(debut + marque.size());
        // A statement's plan, logged apart from the statement.
        if (reste.startsWith("plan:"))
            continue;
        if (reste.startsWith("statement: "))
            reste = reste.mid(11).trimmed().toUpper();
        compte[QString::fromLatin1(reste.left(reste.indexOf(' ')))] += 1;
    }
    return compte;
}

bool genererBaseDeBench(const QString& fichier)
{
    QProcess generateur;
    generateur.setProcessChannelMode(QProcess::ForwardedChannels);
    generateur.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_data"), { fichier });
    return generateur.waitForFinished(-1) && generateur.exitStatus() == QProcess::NormalExit && generateur.exitCode() == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({ QStringLiteral("base"), QStringLiteral("Station database (SQLite) to use."), QStringLiteral("fichier") });
    options.addOption({ QStringLiteral("postgres"), QStringLiteral("Run on a throwaway PostgreSQL server holding a copy of the database.") });
    options.addOption({ QStringLiteral("requetes"),
        QStringLiteral("With --postgres: log the server's statements and count those of each withdrawal "
                       "(the times then include the logging).") });
    options.addOption({ QStringLiteral("retraits"), QStringLiteral("Number of withdrawals measured."), QStringLiteral("n"), QStringLiteral("300") });
    options.process(application);
    QTextStream sortie(stdout);

    QTemporaryDir dossier;
    const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (!dossier.isValid() || !QFile::copy(bin + QLatin1String(AutomateGrafcet::NomFichier), dossier.filePath(QLatin1String(AutomateGrafcet::NomFichier)))) {
        std::fputs("libgrafcet.so (simulator) not found next to the bench\n", stderr);
        return 1;
    }
    const QString fichierBase = dossier.filePath(QStringLiteral("EPI.db"));
    if (options.isSet(QStringLiteral("base")) ? !QFile::copy(options.value(QStringLiteral("base")), fichierBase)
                                              : !genererBaseDeBench(fichierBase)) {
        std::fputs("no bench database\n", stderr);
        return 1;
    }
    const QString ini = dossier.filePath(QStringLiteral("automat.ini"));
    FnVeradav::EcrireIniString(ini, QStringLiteral("Base de donnée"), QStringLiteral("Moteur"), QStringLiteral("SQLITE"));
    FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("Numero Machine"), QStringLiteral("1"));
    for (int m = 1; m <= 10; ++m)
        FnVeradav::EcrireIniString(ini, QStringLiteral("Type"), QStringLiteral("Machine%1").arg(m), QStringLiteral("3"));

    HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 11), QTime(10, 0)));
    Afficheur afficheur;
    Station station(dossier.path(), horloge, afficheur);
    station.parametres = LecteurParametres::lire(station.cheminIni());
    // Made first, so that it stops after the station's connections closed.
    ServeurPostgres serveur(ServeurPostgres::Durabilite::Site);
    auto base = Base::ouvrir(station);
    if (!base->estOuverte() || !completer(*base))
        return 1;
    if (options.isSet(QStringLiteral("postgres"))) {
        QString erreur;
        const QString nomBase = QStringLiteral("bench");
        if (!serveur.demarrer(erreur) || !serveur.creerBase(nomBase, erreur)) {
            std::fprintf(stderr, "%s\n", qPrintable(erreur));
            return 1;
        }
        // Every session of the station logs the plans of its statements.
        if (options.isSet(QStringLiteral("requetes"))
            && (!serveur.executer(nomBase, QStringLiteral("ALTER DATABASE bench SET session_preload_libraries = 'auto_explain'"), erreur)
                || !serveur.executer(nomBase, QStringLiteral("ALTER DATABASE bench SET auto_explain.log_min_duration = 0"), erreur))) {
            std::fprintf(stderr, "%s\n", qPrintable(erreur));
            return 1;
        }
        auto serveurBase = Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), serveur.port(), nomBase,
                                                    QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
            erreur);
        if (!serveurBase->estOuverte() || !copierVersPostgres(*base, serveur, nomBase)) {
            std::fprintf(stderr, "PostgreSQL copy failed %s\n", qPrintable(erreur));
            return 1;
        }
        base = std::move(serveurBase);
        sortie << "engine: PostgreSQL (copy of the bench database, the server's default durability settings)" << Qt::endl;
        if (options.isSet(QStringLiteral("requetes"))
            && (!serveur.executer(nomBase, QStringLiteral("ALTER SYSTEM SET log_min_duration_statement = 0"), erreur)
                || !serveur.executer(nomBase, QStringLiteral("SELECT pg_reload_conf()"), erreur))) {
            std::fprintf(stderr, "%s\n", qPrintable(erreur));
            return 1;
        }
    }
    station.setBase(base.get());

    // The cabinet group covers every machine of the database; badges are
    // read as they are stored (format PO, their length).
    QSqlQuery maximum = base->executer(QStringLiteral("SELECT MAX(NoMachine) FROM EmplacementsMachine1"));
    const int machines = maximum.next() ? maximum.value(0).toInt() : 1;
    FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("NbMachine"), QString::number(std::max(1, machines)));
    QList<QPair<QString, int>> retraits;
    {
        QSqlQuery u = base->executer(QStringLiteral("SELECT NoBadge FROM Utilisateurs WHERE NoUtilisateur % 97 = 0 LIMIT 400"));
        QSqlQuery c = base->executer(QStringLiteral("SELECT DISTINCT CodeArticle FROM ConfigMachines WHERE CodeArticle BETWEEN 1 AND 99"));
        QStringList badges;
        QList<int> codes;
        while (u.next())
            badges << u.value(0).toString();
        while (c.next())
            codes << c.value(0).toInt();
        if (badges.isEmpty() || codes.isEmpty()) {
            std::fputs("the database holds no employee or no loaded article\n", stderr);
            return 1;
        }
        FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("FormatBadge"),
            QStringLiteral("PO-") + QString(badges.constFirst().size(), QLatin1Char('X')));
        const int n = options.value(QStringLiteral("retraits")).toInt();
        for (int i = 0; i < n; ++i)
            retraits.append({ badges.at(i % badges.size()), codes.at((i * 7) % codes.size()) });
    }
    station.parametres = LecteurParametres::lire(station.cheminIni());
    station.catalogue.ChargerMessages(QStringLiteral("FR"));
    station.MachineEnPanne = false;
    station.ProfilIllimite = station.parametres.TOUS;

    FormatBadge format;
    format.InitFormatBadge(station);
    Identification identification(station, format);
    Lecteur lecteur;
    if (options.isSet(QStringLiteral("postgres")) && options.isSet(QStringLiteral("requetes")))
        lecteur.journal = serveur.fichierJournal();
    QMap<QString, int> instructionsTotales;
    Tranche derniereTranche;
    AutomateChronometre automate(station);
    automate.lecteur = &lecteur;
    automate.init_grafcet(0);
    CommandesFormulaire formulaire;
    SansNavigateur navigateur;
    SansImage images;
    Distribution distribution(station, &automate, nullptr, formulaire, navigateur, images);
    Clavier clavier(station);
    BoucleService::Services services;
    services.format = &format;
    services.identification = &identification;
    services.automate = &automate;
    services.source = &lecteur;
    services.cycleVente = &distribution;
    BoucleService boucle(station, services);
    boucle.TimerLectureCarte()->start();

    const double cible = options.isSet(QStringLiteral("postgres")) ? 5.0 : 20.0;
    QList<double> mesures;
    for (const auto& [badge, code] : retraits) {
        station.cycle.DernierBadge.clear();
        automate.mesureMs = -1;
        lecteur.trame = badge;
        const QString touches = QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
        horloge.programmer(2500, [&clavier, touches] {
            for (const QChar t : touches)
                clavier.boutonClique(QString(t));
        });
        horloge.avancer(20000);
        if (automate.mesureMs < 0)
            continue;
        mesures.append(automate.mesureMs);
        if (!lecteur.journal.isEmpty())
            derniereTranche = lecteur.tranche;
        const QMap<QString, int> tranche = instructions(lecteur.journal, std::exchange(lecteur.tranche, {}));
        for (auto it = tranche.cbegin(); it != tranche.cend(); ++it)
            instructionsTotales[it.key()] += it.value();
        // The slot goes back into the cabinet, so that the database stays as generated.
        base->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = (SELECT Reference FROM ArticleEnStock WHERE CodeArticle = ?) "
                                      "WHERE NoMachine = ? AND NoEmpl = ?"),
            { code, station.cycle.MachineCourante, station.cycle.DernierEmplacement });
    }
    if (mesures.isEmpty()) {
        std::fputs("no withdrawal reached the automaton\n", stderr);
        return 1;
    }
    std::sort(mesures.begin(), mesures.end());
    const auto rang = [&](double q) { return mesures.at(std::min<qsizetype>(mesures.size() - 1, qsizetype(q * mesures.size()))); };
    sortie << "withdrawals measured: " << mesures.size() << " of " << retraits.size() << Qt::endl
           << "badge frame -> motor initialisation (ms): median " << rang(0.5) << ", p90 " << rang(0.9) << ", max " << mesures.constLast()
           << Qt::endl;
    if (!lecteur.journal.isEmpty()) {
        int total = 0;
        QStringList detail;
        for (auto it = instructionsTotales.cbegin(); it != instructionsTotales.cend(); ++it) {
            total += it.value();
            detail << QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / mesures.size());
        }
        QFile journal(lecteur.journal);
        if (journal.open(QIODevice::ReadOnly) && journal.seek(derniereTranche.debut))
            sortie << "the last withdrawal's statements:\n"
                   << QString::fromUtf8(journal.read(derniereTranche.fin - derniereTranche.debut));
        sortie << "server statements per withdrawal on the path: " << double(total) / mesures.size() << " ("
               << detail.join(QStringLiteral(", ")) << ")" << Qt::endl;
    }
    return rang(0.5) <= cible ? 0 : 2;
}
