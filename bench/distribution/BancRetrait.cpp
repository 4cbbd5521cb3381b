// Bench of a withdrawal's software path: from the badge frame read by the
// service loop to the automaton's first drum movement (the motor
// initialisation of the machine found), through
// the badge cut, the identification, the code entry, the slot search over
// the cabinet group and the quota check. The clock is virtual, so every wait
// (badge shown 1.5 s, keys typed) costs no real time: what is measured is
// the station's own work. Target: median <= 20 ms.
//
//   bench_distribution [--base FILE] [--retraits N]
//
// FILE is a station database (SQLite) to copy in, for example one made by
// the data store's bench generator; without it a database of the same
// scale is generated: 10 machines of 400 slots, 5 000 employees, 300 000
// sale lines over two years.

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
#include "cycle/SourceTrames.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "distribution/CommandesFormulaire.h"
#include "distribution/Distribution.h"
#include "distribution/ImagesProduit.h"
#include "distribution/NavigateurProduits.h"
#include "hardware/AutomateGrafcet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Machines = 10;
constexpr int EmplacementsParMachine = 400;
constexpr int Articles = 120;
constexpr int Employes = 5000;
constexpr int LignesDeVente = 300000;
constexpr int Profil = 5;

// The frame the reader gives once, when asked to.
class Lecteur : public SourceTrames
{
public:
    QString lireTrame() override
    {
        if (trame.isEmpty())
            return {};
        chrono.start();
        return std::exchange(trame, QString());
    }
    QString trame;
    QElapsedTimer chrono;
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
        if (mesureMs < 0 && lecteur)
            mesureMs = lecteur->chrono.nsecsElapsed() / 1e6;
    }
};

bool executer(const Base& base, const QString& sql, const QVariantList& valeurs = {})
{
    QSqlQuery q = base.executer(sql, valeurs);
    if (!q.isActive())
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.isActive();
}

bool generer(Base& base, const QDateTime& maintenant)
{
    QRandomGenerator hasard(4761);
    Transaction t(base);
    bool ok = executer(base, QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (1, 'Gants'), (2, 'Lunettes'), (3, 'Masques')"))
        && executer(base, QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (?, 'Atelier')"), { Profil });
    for (int a = 1; ok && a <= Articles; ++a) {
        ok = executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, RefFournisseur, PrixAchatUnit) "
                                           "VALUES (?, ?, ?, ?, ?, 1.5)"),
                 { a, a, QStringLiteral("Article %1").arg(a), 1 + a % 3, QStringLiteral("RF%1").arg(a) })
            && executer(base, QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (?, ?, 30, 1000000)"),
                { Profil, a });
    }
    for (int m = 1; ok && m <= Machines; ++m) {
        for (int c = 1; ok && c <= Articles / Machines * 3; ++c)
            ok = executer(base, QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
                { m, c, 1 + (m * 7 + c) % Articles, 1 + (m * 7 + c) % Articles });
        for (int e = 1; ok && e <= EmplacementsParMachine; ++e) {
            const int article = 1 + (m * 7 + 1 + (e - 1) % 36) % Articles;
            ok = executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) "
                                               "VALUES (?, ?, ?, ?, ?, ?)"),
                { m, e, 1 + (e - 1) / 36, 1 + (e - 1) % 36, article, base.date(maintenant.addDays(-int(hasard.bounded(60)))) });
        }
    }
    for (int u = 1; ok && u <= Employes; ++u)
        ok = executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, Quota, MachineAutorise) "
                                           "VALUES (?, ?, ?, ?, ?, '1,2,3,4,5,6,7,8,9,10')"),
            { QStringLiteral("NOM%1").arg(u), QStringLiteral("Prenom%1").arg(u), QString::number(100000 + u), QString::number(u), Profil });
    for (int v = 1; ok && v <= LignesDeVente; ++v) {
        const int u = 1 + int(hasard.bounded(Employes));
        ok = executer(base, QStringLiteral("INSERT INTO Ventes (LaDate, Utilisateur, Nom, Prenom, TypeMouvement, Total) VALUES (?, ?, ?, ?, 1, 1.5)"),
                 { base.date(maintenant.addSecs(-qint64(hasard.bounded(730 * 86400)))), QString::number(100000 + u),
                     QStringLiteral("NOM%1").arg(u), QStringLiteral("Prenom%1").arg(u) })
            && executer(base, QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Quantite, NoFamille) VALUES (?, ?, 1, ?)"),
                { base.dernierIdentifiant(), 1 + int(hasard.bounded(Articles)), 1 + int(hasard.bounded(3)) });
    }
    return ok && t.valider();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({ QStringLiteral("base"), QStringLiteral("Station database (SQLite) to use."), QStringLiteral("fichier") });
    options.addOption({ QStringLiteral("retraits"), QStringLiteral("Number of withdrawals measured."), QStringLiteral("n"), QStringLiteral("300") });
    options.process(application);
    QTextStream sortie(stdout);

    QTemporaryDir dossier;
    const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (!dossier.isValid() || !QFile::copy(bin + QLatin1String(AutomateGrafcet::NomFichier), dossier.filePath(QLatin1String(AutomateGrafcet::NomFichier)))) {
        std::fputs("libgrafcet.so (simulator) not found next to the bench\n", stderr);
        return 1;
    }
    FnVeradav::EcrireIniString(dossier.filePath(QStringLiteral("automat.ini")), QStringLiteral("Base de donnée"), QStringLiteral("Moteur"), QStringLiteral("SQLITE"));
    const QString ini = dossier.filePath(QStringLiteral("automat.ini"));
    FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("NbMachine"), QString::number(Machines));
    FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("Numero Machine"), QStringLiteral("1"));
    FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("FormatBadge"), QStringLiteral("HE-XXXXXXXX"));
    for (int m = 1; m <= 10; ++m)
        FnVeradav::EcrireIniString(ini, QStringLiteral("Type"), QStringLiteral("Machine%1").arg(m), QStringLiteral("3"));
    if (options.isSet(QStringLiteral("base")) && !QFile::copy(options.value(QStringLiteral("base")), dossier.filePath(QStringLiteral("EPI.db")))) {
        std::fputs("cannot copy the database\n", stderr);
        return 1;
    }

    HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 11), QTime(10, 0)));
    Afficheur afficheur;
    Station station(dossier.path(), horloge, afficheur);
    station.parametres = LecteurParametres::lire(station.cheminIni());
    station.catalogue.ChargerMessages(QStringLiteral("FR"));
    station.MachineEnPanne = false;
    station.ProfilIllimite = station.parametres.TOUS;
    const bool nouvelle = !QFile::exists(dossier.filePath(QStringLiteral("EPI.db")));
    auto base = Base::ouvrir(station);
    if (!base->estOuverte())
        return 1;
    station.setBase(base.get());
    if (nouvelle) {
        sortie << "Generating the bench database..." << Qt::endl;
        if (!generer(*base, horloge.maintenant()))
            return 1;
    }

    FormatBadge format;
    format.InitFormatBadge(station);
    Identification identification(station, format);
    Lecteur lecteur;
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

    // Employees and the codes offered on the first machines.
    QList<QPair<QString, int>> retraits;
    {
        QSqlQuery u = base->executer(QStringLiteral("SELECT NoBadge FROM Utilisateurs WHERE MachineAutorise LIKE '%1%' LIMIT 400"));
        QSqlQuery c = base->executer(QStringLiteral("SELECT DISTINCT CodeArticle FROM ConfigMachines c WHERE EXISTS (SELECT 1 FROM EmplacementsMachine1 e "
                                                    "JOIN ArticleEnStock a ON a.Reference = e.Reference WHERE a.CodeArticle = c.CodeArticle) LIMIT 40"));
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
        const int n = options.value(QStringLiteral("retraits")).toInt();
        for (int i = 0; i < n; ++i)
            retraits.append({ badges.at(i % badges.size()), codes.at(i % codes.size()) });
    }

    QList<double> mesures;
    for (const auto& [badge, code] : retraits) {
        station.cycle.DernierBadge.clear();
        automate.mesureMs = -1;
        lecteur.trame = QStringLiteral("%1").arg(badge.toLongLong(), 8, 16, QLatin1Char('0')).toUpper();
        const QString touches = QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
        horloge.programmer(2500, [&clavier, touches] {
            for (const QChar t : touches)
                clavier.boutonClique(QString(t));
        });
        horloge.avancer(20000);
        if (automate.mesureMs >= 0)
            mesures.append(automate.mesureMs);

        base->executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = (SELECT Reference FROM ArticleEnStock WHERE CodeArticle = ?) "
                                      "WHERE Reference IS NULL"),
            { code });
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
    return rang(0.5) <= 20.0 ? 0 : 2;
}
