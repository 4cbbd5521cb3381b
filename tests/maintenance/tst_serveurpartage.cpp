// Cabinets of one installation share one PostgreSQL server (a throwaway
// cluster of the test's own): two station processes, each with its own
// folder, automaton simulator and delivery journal, run the station's
// start-up and service loop on virtual time. Their employees badge and type
// article codes, and now and then the station refills the installation's
// cabinets or empties a column, all at once on both sides. Cabinet 2 belongs
// to both stations' groups, so both deliver from the same slots.
//
// The server is away when the stations start, comes up, goes away while
// both stations have a hatch open and comes back: the stations find it again
// by themselves, the sales that could not be written are replayed, and in
// the end every article that left has exactly one sale with its line, no
// slot was delivered twice, and no stock movement was lost. A master station
// and its extension station share the server the same way, through the
// mailbox table.
//
// The test program is also the station process: started with
// VOVIZUDE_STATION_PARTAGEE=<folder>;<seed>;<visitors> it runs that station
// as the program assembles it, without a window. The automaton is the
// simulator library, seen through AutomateEspion; the people in front of the
// cabinet are the badge source.

#include "distribution/BancDistribution.h"
#include "support/DossierStation.h"
#include "support/ServeurPostgres.h"

#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "data/Base.h"
#include "distribution/Distribution.h"
#include "distribution/JournalLivraisons.h"
#include "hardware/AutomateGrafcet.h"
#include "integration/VerificationReseau.h"
#include "maintenance/ModeleMachine.h"
#include "maintenance/Rechargement.h"
#include "maintenance/Vidage.h"
#include "peripherals/PortParalleleInpout.h"
#include "peripherals/SourceTrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const char* const VariableStation = "VOVIZUDE_STATION_PARTAGEE";
// Written by the test into a station folder: no more badges; the station
// ends once its journal owes nothing.
const char* const FichierFin = "fin";
// While the test holds this file in a station folder, an opened hatch stays
// open (the employee takes their time); the station writes the second one
// once it waits so, in the middle of a withdrawal.
const char* const FichierRetenir = "retenir";
const char* const FichierRetenu = "retenu";
constexpr int TypeArmoire = 1;
constexpr int StockInitial = 500;
constexpr int Colonnes = 9;
constexpr int ColonnesDemandees = 4;
constexpr int EmployesParStation = 6;
// Virtual time given per turn of a station's loop, and the real pause after it.
constexpr int PasVirtuelMs = 500;
constexpr int PauseReelleMs = 1;

// Cabinet 1 holds articles of codes 11..19, cabinet 2 of codes 21..29.
qint64 reference(int armoire, int colonne)
{
    return 1000 + armoire * 100 + colonne;
}

int code(int armoire, int colonne)
{
    return armoire * 10 + colonne;
}

// Employees of station s have badges 04000s0001...
QString badge(int station, int employe)
{
    return QStringLiteral("04%1%2").arg(station, 4, 10, QLatin1Char('0')).arg(employe, 4, 10, QLatin1Char('0'));
}

// The badge reader of the station, and the people in front of it: when the
// service loop finds the station idle, the next one comes, an employee who
// badges and types an article code, or the technician who refills or
// empties. Nothing comes once the test wrote the end file.
class Guichet : public SourceTrames
{
public:
    // Who comes: employees ('B'), employees and the technician ('M'), or
    // nobody ('-', an extension station only drives for its master).
    Guichet(Station& station, HorlogeVirtuelle& horloge, Clavier& clavier, quint32 graine, QChar visiteurs)
        : m_station(station)
        , m_horloge(horloge)
        , m_clavier(clavier)
        , m_hasard(graine)
        , m_visiteurs(visiteurs)
    {
    }

    QString lireTrame() override
    {
        if (QFile::exists(m_station.chemin(QLatin1String(FichierFin)))) {
            m_fini = true;
            return {};
        }
        if (m_visiteurs == QLatin1Char('-'))
            return {};
        Base* base = m_station.base();
        const int numero = m_station.parametres.NumeroMachine;
        const int tirage = m_visiteurs == QLatin1Char('M') ? m_hasard.bounded(20) : 2;
        if (tirage == 0 && base) {
            ++remplissages;
            Rechargement(m_station, *base).RemplirMachine();
            return {};
        }
        if (tirage == 1 && base) {
            ++vidages;
            Vidage(m_station, *base).ViderColonne(m_hasard.bounded(1, Colonnes + 1), numero);
            return {};
        }
        // Codes of the last cabinet of this station's group most of the
        // time (cabinet 2, which both stations serve), in its first columns:
        // the two stations often want the same slot at the same moment.
        const int dernier = numero + m_station.parametres.NbMachine - 1;
        const int armoire = m_hasard.bounded(4) == 0 ? numero : dernier;
        const int colonne = m_hasard.bounded(1, ColonnesDemandees + 1);
        const QString chiffres = QString::number(code(armoire, colonne));
        // After the badge is shown (1.5 s) and looked up, the code prompt waits.
        for (int i = 0; i < chiffres.size(); ++i) {
            const QString touche = chiffres.mid(i, 1);
            m_horloge.programmer(2500 + i * 300, [this, touche] { m_clavier.touchePressee(touche, Qt::Key_0 + touche.toInt()); });
        }
        ++badges;
        m_employe = m_employe % EmployesParStation + 1;
        return badge(numero, m_employe);
    }

    bool fini() const { return m_fini; }

    int badges = 0;
    int remplissages = 0;
    int vidages = 0;

private:
    Station& m_station;
    HorlogeVirtuelle& m_horloge;
    Clavier& m_clavier;
    QRandomGenerator m_hasard;
    QChar m_visiteurs;
    int m_employe = 0;
    bool m_fini = false;
};

// The station process: the program's own assembly of a station (start-up,
// service loop, identification, network check, withdrawal, sale journal,
// extension poll, daily jobs), without a window, on the folder's simulated
// cabinet and LCD. Exit codes: 0 done, 2 the automaton simulator is
// missing, 3 the station never went into service, 4 the station did not
// end in time.
int station(int argc, char* argv[], const QString& consigne)
{
    QCoreApplication application(argc, argv);
    const QStringList parties = consigne.split(QLatin1Char(';'));
    HorlogeVirtuelle horloge(QDateTime(QDate(2025, 3, 12), QTime(8, 0)));
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    afficheur.ajouterSortie(&ecran);
    Station station(parties.value(0), horloge, afficheur);
    if (!QFile::exists(station.chemin(QLatin1String(AutomateGrafcet::NomFichier))))
        return 2;
    station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
    Ecran bureau(station.journal());
    ArretStation arret(station, bureau, [](int) {});
    Clavier clavier(station);
    ActionsStation actions(station, arret);
    clavier.setActions(&actions);
    const QString visiteurs = parties.value(2);
    Guichet guichet(station, horloge, clavier, parties.value(1).toUInt(), visiteurs.isEmpty() ? QLatin1Char('M') : visiteurs.at(0));

    std::unique_ptr<AutomateEspion> automate;
    SubstitutsStation substituts;
    substituts.lecteurBadge = &guichet;
    substituts.automate = [&](Automate& grafcet) {
        automate = std::make_unique<AutomateEspion>(grafcet);
        automate->pendant = [&](const QString& appel) {
            if (!appel.startsWith(QLatin1String("SortieArticle")))
                return;
            while (QFile::exists(station.chemin(QLatin1String(FichierRetenir)))) {
                QFile(station.chemin(QLatin1String(FichierRetenu))).open(QIODevice::WriteOnly);
                QThread::msleep(5);
            }
        };
        return automate.get();
    };
    AssemblageStation assemblage(station, arret, actions, bureau, substituts);
    assemblage.demarrer();
    Distribution& distribution = *assemblage.distribution();

    QElapsedTimer duree;
    duree.start();
    bool enService = false;
    while (!guichet.fini() || distribution.vente().ventesDues() || station.activites.enCours()) {
        horloge.avancer(PasVirtuelMs);
        QThread::msleep(PauseReelleMs);
        enService = enService || !station.MachineEnPanne;
        if (duree.elapsed() > 150000)
            return 4;
    }
    // What the people in front of it saw of the server's absence.
    std::printf("badges=%d remplissages=%d vidages=%d panne=%d reseau=%d\n", guichet.badges, guichet.remplissages,
        guichet.vidages, ecran.aAffiche(QStringLiteral("Problème de base de donnée"), QStringLiteral("EN PANNE !")),
        ecran.aAffiche(QStringLiteral("PROBLEME DE RESEAU"), QString()));
    std::fflush(stdout);
    return enService ? 0 : 3;
}

// The test's own view of the shared database.
class Vue
{
public:
    explicit Vue(Base& base)
        : m_base(base)
    {
    }
    int entier(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery q = m_base.executer(sql, valeurs);
        if (!q.isActive())
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q.next() ? q.value(0).toInt() : -1;
    }
    bool sql(const QString& texte, const QVariantList& valeurs = {}) const
    {
        const QSqlQuery q = m_base.executer(texte, valeurs);
        if (!q.isActive())
            qWarning("%s: %s", qPrintable(texte), qPrintable(q.lastError().text()));
        return q.isActive();
    }

private:
    Base& m_base;
};

int sortiesSimulateur(const DossierStation& dossier)
{
    static const QRegularExpression sortie(QStringLiteral(R"(SortieArticle\(\d+, \d+, \d+\) = 0)"));
    const QString log = QString::fromLatin1(dossier.lire(QStringLiteral("simulateur.log")));
    int n = 0;
    auto it = sortie.globalMatch(log);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

int lignesJournal(const DossierStation& dossier, const QString& contexte, const QString& morceau = {})
{
    int n = 0;
    for (const QStringList& ligne : dossier.erreursJournal())
        n += ligne.value(1) == contexte && ligne.value(2).contains(morceau) ? 1 : 0;
    return n;
}

// The last lines of a station's error log and whether its process still
// runs: what a failed wait on that station prints.
QString etatStation(const DossierStation& dossier, const QProcess& processus)
{
    QStringList lignes;
    for (const QStringList& ligne : dossier.erreursJournal())
        lignes << ligne.join(QLatin1Char('|'));
    return QStringLiteral("[%1, exit %2] ").arg(processus.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended")).arg(processus.exitCode())
        + lignes.mid(std::max<qsizetype>(0, lignes.size() - 6)).join(QStringLiteral(" / "));
}

// Deliveries a station's journal holds: owed sales (Etat 1), or all.
int livraisonsJournal(const DossierStation& dossier, bool dues)
{
    int n = -1;
    {
        QSqlDatabase journal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal-livraisons"));
        journal.setDatabaseName(dossier.chemin(QLatin1String(JournalLivraisons::NomFichier)));
        journal.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (journal.open()) {
            QSqlQuery q(journal);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM Livraison") + (dues ? QStringLiteral(" WHERE Etat = 1") : QString())) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-livraisons"));
    return n;
}

} // namespace

class TestServeurPartage : public QObject
{
    Q_OBJECT

private:
    ServeurPostgres m_serveur;
    int m_bases = 0;

    QString nouvelleBase()
    {
        const QString nom = QStringLiteral("partage%1").arg(++m_bases);
        QString erreur;
        if (!m_serveur.creerBase(nom, erreur))
            qWarning() << erreur;
        return nom;
    }

    std::unique_ptr<Base> ouvrir(const QString& nom)
    {
        QString erreur;
        auto base = Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_serveur.port(), nom,
                                             QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
            erreur);
        if (!erreur.isEmpty())
            qWarning() << erreur;
        return base;
    }

    QString automatIni(const QString& base, int numero, int nbMachine, int extension = 0) const
    {
        QString types;
        for (int i = 1; i <= 10; ++i)
            types += QStringLiteral("Machine%1=%2\r\n").arg(i).arg(TypeArmoire);
        return QStringLiteral("[Base de donnée]\r\nMoteur=POSTGRESQL\r\nServeur=127.0.0.1\r\nPort=%1\r\nNom=%2\r\n"
                              "Utilisateur=%3\r\nP=%4\r\n[Machine]\r\nNumero Machine=%5\r\nNbMachine=%6\r\n"
                              "ModuleExtentionMaitre=%8\r\n[Type]\r\n%7[Badge]\r\nTypeLecteurBadge=1\r\nFormatBadge=PO XXXXXXXXXX\r\n")
            .arg(m_serveur.port())
            .arg(base, QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse))
            .arg(numero)
            .arg(nbMachine)
            .arg(types)
            .arg(extension);
    }

    // A station folder with its automaton and LCD simulators and an empty
    // error log.
    static bool preparer(const DossierStation& dossier)
    {
        const QString bin = qEnvironmentVariable("VOVIZUDE_BIN") + QLatin1Char('/');
        return dossier.creerJournal()
            && QFile::copy(bin + QLatin1String(AutomateGrafcet::NomFichier), dossier.chemin(QLatin1String(AutomateGrafcet::NomFichier)))
            && QFile::copy(bin + QLatin1String(PortParalleleInpout::NomFichier), dossier.chemin(QLatin1String(PortParalleleInpout::NomFichier)));
    }

    QProcess* lancer(const DossierStation& dossier, int graine, QChar visiteurs)
    {
        auto* processus = new QProcess(this);
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QLatin1String(VariableStation), QStringLiteral("%1;%2;%3").arg(dossier.dossier()).arg(graine).arg(visiteurs));
        processus->setProcessEnvironment(environnement);
        processus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processus->start(QCoreApplication::applicationFilePath(), {});
        return processus;
    }

    // Ends a station: no more visitors, and it stops once it owes nothing.
    static QString terminer(const DossierStation& dossier, QProcess& processus)
    {
        if (!dossier.ecrire(QLatin1String(FichierFin), {}) || !processus.waitForFinished(60000))
            return QStringLiteral("ne se termine pas");
        if (processus.exitStatus() != QProcess::NormalExit || processus.exitCode() != 0)
            return QStringLiteral("fin en erreur %1").arg(processus.exitCode());
        return QString::fromLatin1(processus.readAllStandardOutput()).trimmed();
    }

    // Two cabinets loaded by column, nine articles each, every slot loaded;
    // each station's employees may use both cabinets. Every change of a
    // slot's content is noted in Mouvements.
    static bool peupler(const Vue& vue)
    {
        bool ok = vue.sql(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) VALUES (1, 'Protection')"))
            && vue.sql(QStringLiteral("INSERT INTO Tailles (NoTaille, Taille, Ordre) VALUES (1, 'U', 1)"))
            && vue.sql(QStringLiteral("INSERT INTO Fournisseur (No, CodeFournisseur, Societe) VALUES (1, 'F01', 'Protec SA')"))
            && vue.sql(QStringLiteral("INSERT INTO ProfileQuota (NoQuota, Profile) VALUES (83, 'ILLIMITE')"));
        const ModeleMachine::Dimensions d = ModeleMachine::dimensions(TypeArmoire);
        for (int armoire = 1; ok && armoire <= 2; ++armoire) {
            ok = vue.sql(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (?, 'COLONNE', ?)"), { armoire, TypeArmoire });
            for (int colonne = 1; ok && colonne <= d.colonnes; ++colonne) {
                ok = vue.sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, "
                                            "NoFournisseur, RefFournisseur, QteEnStock, QteParPaket, PrixAchatUnit) "
                                            "VALUES (?, ?, ?, 1, 1, 1, ?, ?, 1, 2.5)"),
                         { reference(armoire, colonne), code(armoire, colonne), QStringLiteral("Article %1").arg(code(armoire, colonne)),
                             QStringLiteral("RF-%1").arg(reference(armoire, colonne)), StockInitial })
                    && vue.sql(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
                        { armoire, colonne, reference(armoire, colonne), code(armoire, colonne) });
                for (int etage = 1; ok && etage <= d.etages; ++etage)
                    ok = vue.sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) "
                                                "VALUES (?, ?, ?, ?, ?, '2025-03-01 08:00:00')"),
                        { armoire, (etage - 1) * d.colonnes + colonne, etage, colonne, reference(armoire, colonne) });
            }
        }
        for (int station = 1; ok && station <= 2; ++station) {
            for (int e = 1; ok && e <= EmployesParStation; ++e)
                ok = vue.sql(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, Quota, MachineAutorise) "
                                            "VALUES (?, ?, ?, ?, 83, '1;2')"),
                    { QStringLiteral("Employe%1").arg(e), QStringLiteral("Station%1").arg(station), badge(station, e),
                        QStringLiteral("%1%2").arg(station).arg(e, 3, 10, QLatin1Char('0')) });
        }
        return ok && vue.sql(QStringLiteral("CREATE TABLE Mouvements (NoMachine integer, NoEmpl integer, Avant integer, Apres integer)"))
            && vue.sql(QStringLiteral("CREATE FUNCTION noter_mouvement() RETURNS trigger AS $$ BEGIN "
                                      "INSERT INTO Mouvements VALUES (NEW.NoMachine, NEW.NoEmpl, OLD.Reference, NEW.Reference); "
                                      "RETURN NEW; END $$ LANGUAGE plpgsql"))
            && vue.sql(QStringLiteral("CREATE TRIGGER mouvement AFTER UPDATE OF Reference ON EmplacementsMachine1 FOR EACH ROW "
                                      "WHEN (OLD.Reference IS DISTINCT FROM NEW.Reference) EXECUTE FUNCTION noter_mouvement()"));
    }

    static bool attendre(const std::function<bool()>& condition, int delaiMs)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > delaiMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        DEMARRER_SERVEUR_POSTGRES(m_serveur);
    }

    // A connection whose server went away: the engine's rule knows it for a
    // lost link, as does the station's check, on the statement that failed
    // and on the reconnection refused meanwhile; a statement error is not.
    void connexionPerdueReconnue_data()
    {
        QTest::addColumn<bool>("arretServeur"); // else the server ends the session
        QTest::newRow("session terminée par le serveur") << false;
        QTest::newRow("serveur arrêté") << true;
    }
    void connexionPerdueReconnue()
    {
        QFETCH(bool, arretServeur);
        const std::unique_ptr<Base> base = ouvrir(nouvelleBase());
        QVERIFY(base->estOuverte());
        const QSqlQuery absente = base->executer(QStringLiteral("SELECT * FROM TableAbsente"));
        QVERIFY(!absente.isActive());
        QVERIFY(!VerificationReseau::estErreurReseau(base.get(), absente.lastError()));

        QString erreur;
        if (arretServeur)
            QVERIFY(m_serveur.arreter());
        else
            QVERIFY2(m_serveur.executer(QStringLiteral("postgres"),
                         QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'")
                             .arg(QLatin1String(ServeurPostgres::Utilisateur)),
                         erreur),
                qPrintable(erreur));
        const QSqlQuery perdue = base->executer(QStringLiteral("SELECT * FROM InfoSociete"));
        QVERIFY(!perdue.isActive());
        QVERIFY2(base->dialecte().estErreurReseau(perdue.lastError()),
            qPrintable(perdue.lastError().nativeErrorCode() + QLatin1Char(' ') + perdue.lastError().text()));
        // The driver has closed the connection: the next statement fails
        // without a word, and still counts as a lost link.
        const QSqlQuery apres = base->executer(QStringLiteral("SELECT * FROM InfoSociete"));
        QVERIFY(!apres.isActive());
        QVERIFY(VerificationReseau::estErreurReseau(base.get(), apres.lastError()));
        if (arretServeur) {
            QVERIFY(!base->reconnecter());
            QVERIFY(VerificationReseau::estErreurReseau(base.get(), base->erreurOuverture()));
            QVERIFY(m_serveur.relancer());
        }
        QVERIFY(base->reconnecter());
        QVERIFY(base->executer(QStringLiteral("SELECT * FROM InfoSociete")).isActive());
    }

    // A station idle while the server ended its session and came back: the
    // next badge lookup that gets through reopens the shared connection
    // before the withdrawal needs it.
    void connexionTermineePendantLeRepos()
    {
        const std::unique_ptr<Base> base = ouvrir(nouvelleBase());
        QVERIFY(base->estOuverte());
        DossierStation dossier;
        HorlogeVirtuelle horloge(QDateTime(QDate(2025, 3, 12), QTime(8, 0)));
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        station.setBase(base.get());
        VerificationReseau reseau(station);
        QString erreur;
        QVERIFY2(m_serveur.executer(QStringLiteral("postgres"),
                     QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'")
                         .arg(QLatin1String(ServeurPostgres::Utilisateur)),
                     erreur),
            qPrintable(erreur));
        QVERIFY(base->estOuverte());
        QVERIFY(reseau.rouvrirConnexion());
        QVERIFY(base->executer(QStringLiteral("SELECT * FROM InfoSociete")).isActive());
    }

    void deuxStationsSurUnServeur()
    {
        const QString nom = nouvelleBase();
        std::unique_ptr<Base> base = ouvrir(nom);
        QVERIFY(base->estOuverte());
        const Vue vue(*base);
        QVERIFY(peupler(vue));

        // Cabinets 1 and 2 on station 1, cabinet 2 on station 2.
        DossierStation dossiers[2] = { DossierStation(automatIni(nom, 1, 2)), DossierStation(automatIni(nom, 2, 1)) };
        for (const DossierStation& dossier : dossiers)
            QVERIFY(preparer(dossier));

        // The server is away when the stations start.
        base->connexion().close();
        QVERIFY(m_serveur.arreter());
        QProcess* stations[2] = { lancer(dossiers[0], 17, QLatin1Char('M')), lancer(dossiers[1], 18, QLatin1Char('M')) };
        for (QProcess* processus : stations)
            QVERIFY(processus->waitForStarted());
        QTest::qWait(1500);
        for (const DossierStation& dossier : dossiers)
            QVERIFY2(lignesJournal(dossier, QStringLiteral("Main"), QStringLiteral("Problème de base de donnée")) == 1,
                qPrintable(dossier.dossier()));
        QVERIFY(m_serveur.relancer());
        QVERIFY(base->reconnecter());

        const auto ventes = [&] { return vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes")); };
        QVERIFY2(attendre([&] { return ventes() >= 60; }, 60000), qPrintable(QString::number(ventes())));

        // Away while both stations have a hatch open, back a moment later;
        // the sales of those articles wait in the journals meanwhile.
        for (const DossierStation& dossier : dossiers)
            QVERIFY(dossier.ecrire(QLatin1String(FichierRetenir), {}));
        QVERIFY(attendre([&] { return dossiers[0].existe(QLatin1String(FichierRetenu)) && dossiers[1].existe(QLatin1String(FichierRetenu)); }, 30000));
        base->connexion().close();
        QVERIFY(m_serveur.arreter());
        for (const DossierStation& dossier : dossiers)
            QVERIFY(QFile::remove(dossier.chemin(QLatin1String(FichierRetenir))));
        for (const DossierStation& dossier : dossiers)
            QVERIFY(attendre([&] { return livraisonsJournal(dossier, true) >= 1; }, 30000));
        QTest::qWait(500);
        QVERIFY(m_serveur.relancer());
        QVERIFY(base->reconnecter());
        const int derniereAvant = vue.entier(QStringLiteral("SELECT COALESCE(MAX(NumVente), 0) FROM Ventes"));
        const auto ventesApres = [&](int station) {
            return vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes WHERE NumVente > ? AND Prenom = ?"),
                { derniereAvant, QStringLiteral("Station%1").arg(station) });
        };
        QVERIFY2(attendre([&] { return ventesApres(1) >= 20 && ventesApres(2) >= 20; }, 60000),
            qPrintable(QStringLiteral("%1 / %2\nstation 1 %3\nstation 2 %4")
                           .arg(ventesApres(1))
                           .arg(ventesApres(2))
                           .arg(etatStation(dossiers[0], *stations[0]), etatStation(dossiers[1], *stations[1]))));

        QStringList bilans;
        for (int i = 0; i < 2; ++i) {
            bilans.append(terminer(dossiers[i], *stations[i]));
            QVERIFY2(bilans.last().startsWith(QLatin1String("badges=")), qPrintable(bilans.last()));
            // Out of order for want of its database at start, then the network warning.
            QVERIFY2(bilans.last().endsWith(QLatin1String("panne=1 reseau=1")), qPrintable(bilans.last()));
        }

        // Every sale has its one line; every article that left has its sale,
        // and every sale its article.
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes v WHERE (SELECT COUNT(*) FROM DetailVente d "
                                           "WHERE d.NumVente = v.NumVente) <> 1")),
            0);
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM DetailVente d WHERE NOT EXISTS "
                                           "(SELECT 1 FROM Ventes v WHERE v.NumVente = d.NumVente)")),
            0);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(sortiesSimulateur(dossiers[i]),
                vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes WHERE Prenom = ?"), { QStringLiteral("Station%1").arg(i + 1) }));
        }
        // Each sale is one delivery, written once; no slot is still held.
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM LivraisonVente WHERE NumVente IS NOT NULL")), ventes());
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM LivraisonVente WHERE NumVente IS NULL")), 0);
        // No slot delivered twice, no stock movement lost: a slot is emptied
        // once per load, by one sale or by an emptying credited to the stock.
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant IS NOT NULL AND Apres IS NOT NULL")), 0);
        int charges = 0;
        int vides = 0;
        for (int armoire = 1; armoire <= 2; ++armoire) {
            for (int colonne = 1; colonne <= Colonnes; ++colonne) {
                const qint64 ref = reference(armoire, colonne);
                const int chargesRef = vue.entier(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant IS NULL AND Apres = ?"), { ref });
                const int sortis = vue.entier(QStringLiteral("SELECT COUNT(*) FROM Mouvements WHERE Avant = ? AND Apres IS NULL"), { ref });
                const int vendus = vue.entier(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE Reference = ?"), { ref });
                const QByteArray quoi = QStringLiteral("article %1: %2 loaded, %3 emptied, %4 sold").arg(ref).arg(chargesRef).arg(sortis).arg(vendus).toLatin1();
                QVERIFY2(vendus <= sortis, quoi.constData());
                QCOMPARE(vue.entier(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { ref }),
                    StockInitial - chargesRef + (sortis - vendus));
                charges += chargesRef;
                vides += sortis - vendus;
            }
        }
        // Both stations lost the server and came back, and owe nothing.
        int prises = 0;
        for (const DossierStation& dossier : dossiers) {
            QVERIFY(lignesJournal(dossier, QStringLiteral("Main"), QStringLiteral("Base de donnée de nouveau accessible")) == 1);
            QVERIFY(lignesJournal(dossier, QStringLiteral("VerifierConnexionReseau"), QStringLiteral("Coupure reseau Ethernet")) >= 1);
            prises += lignesJournal(dossier, QStringLiteral("EnregistrerVente"), QStringLiteral("déjà pris"));
            QCOMPARE(livraisonsJournal(dossier, false), 0);
            // The program's assembly drove the folder's LCD too.
            QVERIFY(!dossier.lire(QStringLiteral("lcd.bin")).isEmpty());
        }
        QVERIFY(charges > 0);
        qInfo("%d sales (%d after the server came back), %d slots loaded, %d emptied, %d slots found taken; %s",
            ventes(), ventesApres(1) + ventesApres(2), charges, vides, prises, qPrintable(bilans.join(QStringLiteral(" | "))));
    }

    // The master station serves cabinet 2, whose drum the extension station
    // (machine index 1) drives: each withdrawal of the master goes through
    // the mailbox table and is driven once by the other process, slot for
    // slot; the master drives nothing itself.
    void maitreEtExtension()
    {
        const QString nom = nouvelleBase();
        std::unique_ptr<Base> base = ouvrir(nom);
        QVERIFY(base->estOuverte());
        const Vue vue(*base);
        QVERIFY(peupler(vue));
        const DossierStation maitre(automatIni(nom, 2, 1, 1));
        const DossierStation extension(automatIni(nom, 1, 1, 2));
        QVERIFY(preparer(maitre) && preparer(extension));
        QProcess* processusExtension = lancer(extension, 5, QLatin1Char('-'));
        QProcess* processusMaitre = lancer(maitre, 6, QLatin1Char('B'));
        QVERIFY(processusExtension->waitForStarted() && processusMaitre->waitForStarted());

        const auto ventes = [&] { return vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes")); };
        QVERIFY2(attendre([&] { return ventes() >= 10; }, 60000), qPrintable(QString::number(ventes())));
        const QString bilanMaitre = terminer(maitre, *processusMaitre);
        QVERIFY2(bilanMaitre.startsWith(QLatin1String("badges=")), qPrintable(bilanMaitre));
        // The extension takes the last request before it ends.
        QVERIFY(attendre([&] { return vue.entier(QStringLiteral("SELECT COUNT(*) FROM ModuleExtention WHERE Machine IS NOT NULL")) == 0; },
            30000));
        const QString bilanExtension = terminer(extension, *processusExtension);
        QVERIFY2(bilanExtension.startsWith(QLatin1String("badges=0")), qPrintable(bilanExtension));

        QStringList vides;
        QSqlQuery q = base->executer(QStringLiteral("SELECT NoEmpl FROM EmplacementsMachine1 WHERE NoMachine = 2 AND Reference IS NULL"));
        while (q.next())
            vides.append(q.value(0).toString());
        QStringList conduits;
        static const QRegularExpression sortie(QStringLiteral(R"(SortieArticle\(1, (\d+), 1\) = 0)"));
        auto it = sortie.globalMatch(QString::fromLatin1(extension.lire(QStringLiteral("simulateur.log"))));
        while (it.hasNext())
            conduits.append(it.next().captured(1));
        vides.sort();
        conduits.sort();
        QCOMPARE(conduits, vides);
        QCOMPARE(int(vides.size()), ventes());
        QCOMPARE(sortiesSimulateur(maitre), 0);
        QCOMPARE(vue.entier(QStringLiteral("SELECT COUNT(*) FROM Ventes v WHERE (SELECT COUNT(*) FROM DetailVente d "
                                           "WHERE d.NumVente = v.NumVente) <> 1")),
            0);
        qInfo("%d withdrawals driven by the extension station", ventes());
    }
};

int main(int argc, char* argv[])
{
    const QString consigne = qEnvironmentVariable(VariableStation);
    if (!consigne.isEmpty())
        return station(argc, argv, consigne);
    QCoreApplication application(argc, argv);
    TestServeurPartage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serveurpartage.moc"
