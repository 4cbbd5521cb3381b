// The real program killed at random moments. Each station is the
// `vovizude` executable run as a child process on a demo folder: badges
// come in through the pseudo-terminal of its serial reader, keys through
// its window served over VNC, and it drives the simulated cabinet.
// Between kills (SIGKILL or SIGTERM, at any moment of a withdrawal) the
// database may refuse sale writes for a while.
//
// What left the cabinet is judged from the simulators' own event logs
// (evenements.log: hatch opened on a slot, locker unlocked), never from the
// station's journal. Invariant, checked once every station has settled:
// every article that left has exactly one sale line of its article on its
// cabinet, no slot was opened twice, no sale without an article.
//
// Scenarios: a drum cabinet (with the reopen prompt after a failed drive),
// a locker column, a master handing its withdrawals to an extension
// station, on the embedded database and on a PostgreSQL server. ctest runs
// a short pass; VOVIZUDE_COUPURE_TOURS=n runs n rounds per scenario and
// engine (scripts/coupure-programme.sh), VOVIZUDE_COUPURE_GRAINE fixes the
// random seed, and the figures are printed at the end.

#include "support/ClavierVnc.h"
#include "support/ServeurPostgres.h"

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/Station.h"
#include "data/Base.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"
#include "demo/PreparationDemo.h"
#include "demo/PresentateurBadges.h"
#include "simulation/EcranLCDSimule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>

namespace {

const QString SectionBase = QStringLiteral("Base de donn\u00e9e");
const QString Attente = QStringLiteral("PASSEZ VOTRE BADGE");
const QString InviteCode = QStringLiteral("TAPEZ LE CODE");
constexpr int ToursParDefaut = 1;
// The ones the demo gives no size: any employee may take them.
const QString FamillesSansTaille = QStringLiteral("2, 3, 4, 6, 7");

enum class Armoire
{
    Tambour, // cabinet 1, drum; a failed first drive after each start, then the reopen prompt
    Casiers, // cabinet 2 as an 8-locker column
    Extension, // cabinet 2 driven by an extension station for its master
};

QString nomArmoire(Armoire armoire)
{
    switch (armoire) {
    case Armoire::Tambour:
        return QStringLiteral("tambour");
    case Armoire::Casiers:
        return QStringLiteral("casiers");
    case Armoire::Extension:
        return QStringLiteral("extension");
    }
    return {};
}

quint16 portLibre()
{
    QTcpServer serveur;
    serveur.listen(QHostAddress::LocalHost, 0);
    return serveur.serverPort();
}

// One station process on its folder, with its badge reader and keyboard.
class Programme
{
public:
    explicit Programme(const QString& dossier)
        : m_dossier(dossier)
        , m_lecteur(TypeLecteur::Serie)
    {
    }
    ~Programme() { tuer(SIGKILL); }

    const QString& dossier() const { return m_dossier; }
    LecteurDemo& lecteur() { return m_lecteur; }
    QString chemin(const QString& nom) const { return QDir(m_dossier).filePath(nom); }
    bool enMarche() const { return m_processus && m_processus->state() != QProcess::NotRunning; }

    bool demarrer(QString& erreur)
    {
        m_processus = std::make_unique<QProcess>();
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        const quint16 port = portLibre();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=800x600:port=%1").arg(port));
        environnement.remove(QStringLiteral("VOVIZUDE_DOSSIER"));
        m_processus->setProcessEnvironment(environnement);
        m_processus->setProcessChannelMode(QProcess::MergedChannels);
        m_processus->setStandardOutputFile(chemin(QStringLiteral("sortie.txt")), QIODevice::Append);
        // The simulators sit in the station folder, as the demo puts them (a
        // root-owned temporary folder here, as the library check asks).
        m_processus->start(qEnvironmentVariable("VOVIZUDE_BIN") + QStringLiteral("/vovizude"),
            { QStringLiteral("--dossier"), m_dossier, QStringLiteral("--bibliotheques"), m_dossier });
        if (!m_processus->waitForStarted(10000)) {
            erreur = QStringLiteral("vovizude ne démarre pas: ") + m_processus->errorString();
            return false;
        }
        m_clavier = std::make_unique<ClavierVnc>();
        QElapsedTimer ecoule;
        ecoule.start();
        while (!m_clavier->connecter(port, 2000)) {
            if (ecoule.elapsed() > 20000 || !enMarche()) {
                erreur = QStringLiteral("clavier VNC: ") + m_clavier->erreur();
                return false;
            }
            QTest::qWait(100);
            m_clavier = std::make_unique<ClavierVnc>();
        }
        return true;
    }

    // The two rows of the simulated LCD, as the station last wrote them.
    QString lcd() const
    {
        EcranLCDSimule ecran;
        ecran.lireFichier(chemin(QStringLiteral("lcd.bin")));
        return ecran.ligne(0) + QLatin1Char('|') + ecran.ligne(1);
    }
    bool affiche(const QString& texte) const { return lcd().contains(texte, Qt::CaseInsensitive); }
    bool attendreAffichage(const QString& texte, int delaiMs)
    {
        return QTest::qWaitFor([&] { return affiche(texte) || !enMarche(); }, delaiMs) && enMarche();
    }

    bool presenter(const QString& badge) { return m_lecteur.presentateur()->presenter(badge); }
    bool toucher(const QString& touche) { return m_clavier && m_clavier->toucher(touche); }

    void tuer(int signal)
    {
        if (!enMarche())
            return;
        ::kill(static_cast<pid_t>(m_processus->processId()), signal);
        if (signal == SIGKILL)
            m_processus->waitForFinished(10000);
    }
    // Waits for the end of a stop asked for; false when it did not come.
    bool attendreFin(int delaiMs)
    {
        if (!m_processus)
            return true;
        const bool fini = QTest::qWaitFor([&] { return !enMarche(); }, delaiMs);
        m_processus->waitForFinished(1000);
        return fini;
    }
    bool finNormale() const { return m_processus && m_processus->exitStatus() == QProcess::NormalExit && m_processus->exitCode() == 0; }

private:
    QString m_dossier;
    LecteurDemo m_lecteur;
    std::unique_ptr<QProcess> m_processus;
    std::unique_ptr<ClavierVnc> m_clavier;
};

// A connection of the test's own on the installation's database.
struct BaseTest
{
    std::unique_ptr<Base> base;

    QVariant valeur(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery q = base->executer(sql, valeurs);
        return q.next() ? q.value(0) : QVariant();
    }
    bool sql(const QString& texte, const QVariantList& valeurs = {}) const
    {
        const QSqlQuery q = base->executer(texte, valeurs);
        if (!q.isActive())
            qWarning("%s: %s", qPrintable(texte), qPrintable(q.lastError().text()));
        return q.isActive();
    }
};

const char* const Evenements = "evenements.log";
// Appended by the test itself when it refills the cabinet, the station stopped.
const char* const Recharge = "RECHARGE";

// What happened physically in a folder's cabinet: the slots opened, in
// order, one list per loading of the cabinet (split at the test's refills).
QList<QList<int>> ouvertures(const QString& dossier)
{
    QList<QList<int>> epoques { {} };
    QFile fichier(QDir(dossier).filePath(QLatin1String(Evenements)));
    if (!fichier.open(QIODevice::ReadOnly))
        return epoques;
    static const QRegularExpression sortie(QStringLiteral("SORTIE machine=\\d+ emplacement=(\\d+)"));
    static const QRegularExpression casier(QStringLiteral("CASIER (\\d+) OUVERT"));
    for (const QByteArray& ligne : fichier.readAll().split('\n')) {
        const QString texte = QString::fromLatin1(ligne);
        if (texte.contains(QLatin1String(Recharge)))
            epoques.append(QList<int>());
        else if (const auto m = sortie.match(texte); m.hasMatch())
            epoques.last().append(m.captured(1).toInt());
        else if (const auto c = casier.match(texte); c.hasMatch())
            epoques.last().append(c.captured(1).toInt());
    }
    return epoques;
}

// The lines of a folder's cabinet record that hold `texte`.
QStringList evenements(const QString& dossier, const QString& texte)
{
    QFile fichier(QDir(dossier).filePath(QLatin1String(Evenements)));
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(fichier.readAll()).split(QStringLiteral("\r\n")).filter(texte);
}

int nombreOuvertures(const QString& dossier)
{
    int n = 0;
    for (const QList<int>& epoque : ouvertures(dossier))
        n += epoque.size();
    return n;
}

struct Chiffres
{
    int tours = 0;
    int kill9 = 0;
    int sigterm = 0;
    int refus = 0;
    int reouvertures = 0;
    int articles = 0;
    int ventes = 0;
};

} // namespace

class TestCoupureProgramme : public QObject
{
    Q_OBJECT

private:
    QRandomGenerator m_hasard;
    int m_tours = ToursParDefaut;
    QMap<QString, Chiffres> m_chiffres;
    std::unique_ptr<ServeurPostgres> m_serveur;
    int m_bases = 0;

    static QString bin() { return qEnvironmentVariable("VOVIZUDE_BIN"); }

    // A demo folder run by the real program on `moteur`, with the settings
    // of `armoire`; `extension`: the extension station of that master.
    bool preparer(Programme& programme, const QString& moteur, const QString& nomBase, Armoire armoire, bool extension,
        QString& erreur)
    {
        if (!DonneesDemo::creerDossier(programme.dossier(), &erreur)
            || !PreparationDemo::preparer(programme.dossier(), bin(), programme.lecteur(), erreur))
            return false;
        const QString ini = QDir(programme.dossier()).filePath(QStringLiteral("automat.ini"));
        const auto ecrire = [&](const QString& section, const QString& cle, const QString& valeur) {
            return FnVeradav::EcrireIniString(ini, section, cle, valeur);
        };
        bool ok = ecrire(QStringLiteral("Badge"), QStringLiteral("Initialisation"), QStringLiteral("NON"))
            && ecrire(QStringLiteral("Base de donn\u00e9e"), QStringLiteral("SauvegardeAutomatique"), QStringLiteral("NON"));
        if (ok && moteur == QLatin1String("POSTGRESQL")) {
            ok = ecrire(SectionBase, QStringLiteral("Moteur"), moteur) && ecrire(SectionBase, QStringLiteral("Serveur"), QStringLiteral("127.0.0.1"))
                && ecrire(SectionBase, QStringLiteral("Port"), QString::number(m_serveur->port()))
                && ecrire(SectionBase, QStringLiteral("Nom"), nomBase)
                && ecrire(SectionBase, QStringLiteral("Utilisateur"), QLatin1String(ServeurPostgres::Utilisateur))
                && ecrire(SectionBase, QStringLiteral("P"), QLatin1String(ServeurPostgres::MotDePasse));
        }
        switch (armoire) {
        case Armoire::Tambour:
            ok = ok && ecrire(QStringLiteral("Machine"), QStringLiteral("NbMachine"), QStringLiteral("1"));
            break;
        case Armoire::Casiers:
            // Cabinet 2 alone, as a locker column.
            ok = ok && ecrire(QStringLiteral("Machine"), QStringLiteral("NbMachine"), QStringLiteral("1"))
                && ecrire(QStringLiteral("Machine"), QStringLiteral("Numero Machine"), QStringLiteral("2"))
                && ecrire(QStringLiteral("Type"), QStringLiteral("Machine1"), QStringLiteral("9"))
                && ecrire(QStringLiteral("Machine"), QStringLiteral("ColonneExtention8casiers "), QStringLiteral("OUI"));
            break;
        case Armoire::Extension:
            ok = ok && ecrire(QStringLiteral("Machine"), QStringLiteral("NbMachine"), QStringLiteral("1"))
                && ecrire(QStringLiteral("Machine"), QStringLiteral("Numero Machine"), extension ? QStringLiteral("1") : QStringLiteral("2"))
                && ecrire(QStringLiteral("Machine"), QStringLiteral("ModuleExtentionMaitre"), extension ? QStringLiteral("2") : QStringLiteral("1"))
                && ecrire(QStringLiteral("Type"), QStringLiteral("Machine1"), QStringLiteral("1"));
            break;
        }
        if (!ok)
            erreur = QStringLiteral("automat.ini non écrit");
        return ok;
    }

    std::unique_ptr<Base> ouvrirBase(const QString& moteur, const QString& dossier, const QString& nomBase) const
    {
        QString erreur;
        if (moteur == QLatin1String("POSTGRESQL"))
            return Base::ouvrirPostgres({ QStringLiteral("127.0.0.1"), m_serveur->port(), nomBase,
                                            QLatin1String(ServeurPostgres::Utilisateur), QLatin1String(ServeurPostgres::MotDePasse) },
                erreur);
        HorlogeSysteme horloge;
        Afficheur afficheur;
        Station station(dossier, horloge, afficheur);
        station.parametres.Moteur = moteur;
        station.parametres.Nom = QStringLiteral("EPI");
        return Base::ouvrir(station, QStringLiteral("test"));
    }

    // The installation's data for the scenario: the two employees used (of
    // the demo's unlimited profile) may use both cabinets, a locker column
    // holds lockers 1 to 8 only, and the sale
    // writes can be refused at will (RefusEcriture.Actif).
    static bool amenager(const BaseTest& b, Armoire armoire, bool postgres)
    {
        bool ok = b.sql(QStringLiteral("UPDATE Utilisateurs SET MachineAutorise = '1,2' WHERE NoBadge IN (?, ?)"),
                      { DonneesDemo::badge(1), DonneesDemo::badge(2) })
            && b.sql(QStringLiteral("CREATE TABLE RefusEcriture (Actif INTEGER NOT NULL)"))
            && b.sql(QStringLiteral("INSERT INTO RefusEcriture (Actif) VALUES (0)"));
        if (ok && armoire == Armoire::Casiers)
            ok = b.sql(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = 2 AND NoEmpl > 8"));
        if (!ok)
            return false;
        if (!postgres)
            return b.sql(QStringLiteral("CREATE TRIGGER RefusVente BEFORE INSERT ON Ventes WHEN (SELECT Actif FROM RefusEcriture) = 1 "
                                        "BEGIN SELECT RAISE(ABORT, 'écriture refusée par le test'); END"));
        return b.sql(QStringLiteral("CREATE FUNCTION refus_vente() RETURNS trigger AS $$ BEGIN "
                                    "IF (SELECT Actif FROM RefusEcriture) = 1 THEN RAISE EXCEPTION 'écriture refusée par le test'; END IF; "
                                    "RETURN NEW; END $$ LANGUAGE plpgsql"))
            && b.sql(QStringLiteral("CREATE TRIGGER RefusVente BEFORE INSERT ON Ventes FOR EACH ROW EXECUTE FUNCTION refus_vente()"));
    }

    // The codes a withdrawal may ask for on the cabinet: loaded, no size.
    static QStringList codes(const BaseTest& b, int machine)
    {
        QStringList liste;
        QSqlQuery q = b.base->executer(QStringLiteral("SELECT DISTINCT a.CodeArticle FROM EmplacementsMachine1 e "
                                                      "JOIN ArticleEnStock a ON a.Reference = e.Reference "
                                                      "WHERE e.NoMachine = ? AND a.Famille IN (%1)")
                                           .arg(FamillesSansTaille),
            { machine });
        while (q.next())
            liste.append(QStringLiteral("%1").arg(q.value(0).toInt(), 2, 10, QLatin1Char('0')));
        return liste;
    }

    static QMap<int, qint64> contenu(const BaseTest& b, int machine)
    {
        QMap<int, qint64> pleins;
        QSqlQuery q = b.base->executer(
            QStringLiteral("SELECT NoEmpl, Reference FROM EmplacementsMachine1 WHERE NoMachine = ? AND Reference IS NOT NULL"), { machine });
        while (q.next())
            pleins.insert(q.value(0).toInt(), q.value(1).toLongLong());
        return pleins;
    }

    // One withdrawal by a person at the cabinet, or the reopen of the last
    // one that failed, cut by a signal at a random moment unless `signal`
    // is 0. True when a code was typed.
    bool tour(Programme& station, Armoire armoire, const QString& badge, bool reouvrir, const QStringList& offerts, int signal,
        Chiffres& chiffres)
    {
        const qint64 coupure = m_hasard.bounded(armoire == Armoire::Extension ? 10000 : 8000);
        QElapsedTimer ecoule;
        ecoule.start();
        const auto jusqua = [&](qint64 limite) {
            const qint64 fin = signal ? qMin(limite, coupure) : limite;
            static_cast<void>(QTest::qWaitFor([&] { return ecoule.elapsed() >= fin || !station.enMarche(); }, static_cast<int>(fin + 1000)));
            return !signal || ecoule.elapsed() < coupure;
        };
        bool tape = false;
        station.presenter(badge);
        if (reouvrir) {
            if (station.attendreAffichage(QStringLiteral("Reouvrir trappe"), 4000) && jusqua(0)) {
                ++chiffres.reouvertures;
                station.toucher(QStringLiteral("OK"));
            }
        } else if (station.attendreAffichage(InviteCode, 4000) && jusqua(0)) {
            const QString code = offerts.at(m_hasard.bounded(offerts.size()));
            station.toucher(code.left(1));
            station.toucher(code.mid(1));
            tape = true;
            if (armoire == Armoire::Casiers && jusqua(6500 + m_hasard.bounded(3000)))
                station.toucher(QStringLiteral("OK"));
        }
        if (signal) {
            jusqua(coupure);
            station.tuer(signal);
            signal == SIGKILL ? ++chiffres.kill9 : ++chiffres.sigterm;
            // A locker open at the stop: the employee takes the article, then OK.
            if (signal == SIGTERM && armoire == Armoire::Casiers
                && station.attendreAffichage(QStringLiteral("Appuyez sur OK"), 7000)) {
                QTest::qWait(m_hasard.bounded(3000));
                station.toucher(QStringLiteral("OK"));
            }
            if (!station.attendreFin(120000))
                qWarning("la station ne s'arrête pas");
            return tape;
        }
        if (!QTest::qWaitFor([&] { return station.affiche(Attente) && ecoule.elapsed() > 6000; }, 90000))
            qWarning("la station ne revient pas à l'attente: %s", qPrintable(station.lcd()));
        return tape;
    }

    // Every station of the scenario running and in service.
    bool enService(const QList<Programme*>& stations)
    {
        for (Programme* station : stations) {
            QString erreur;
            const bool demarree = !station->enMarche();
            if (demarree && !station->demarrer(erreur)) {
                qWarning("%s", qPrintable(erreur));
                return false;
            }
            // A badge presented just before a kill may still wait in the
            // reader: the restarted station answers it with the code
            // prompt, which is serving too.
            const bool sert = QTest::qWaitFor(
                [&] { return station->affiche(Attente) || station->affiche(InviteCode) || !station->enMarche(); }, 60000);
            if (!sert || !station->enMarche()) {
                QFile sortie(station->chemin(QStringLiteral("sortie.txt")));
                sortie.open(QIODevice::ReadOnly);
                qWarning("pas en service: %s; %s", qPrintable(station->lcd()), sortie.readAll().right(2000).constData());
                return false;
            }
            // The reader's port opens at the first tick and drops what waited.
            if (demarree)
                QTest::qWait(1500);
        }
        return true;
    }

    // The stations stopped and owing nothing: the cabinet is loaded again
    // as at the start, and the refill noted in its record.
    bool recharger(const QString& dossierArmoire, const BaseTest& b, int machine, const QMap<int, qint64>& charge)
    {
        for (auto it = charge.cbegin(); it != charge.cend(); ++it) {
            if (!b.sql(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ? WHERE NoMachine = ? AND NoEmpl = ?"),
                    { it.value(), machine, it.key() }))
                return false;
        }
        QFile fichier(QDir(dossierArmoire).filePath(QLatin1String(Evenements)));
        return fichier.open(QIODevice::Append) && fichier.write(QByteArray(Recharge) + "\r\n") > 0;
    }

    // The stations of a scenario on a fresh database, not started.
    struct Installation
    {
        QTemporaryDir racine;
        std::unique_ptr<Programme> principale;
        std::unique_ptr<Programme> extension;
        BaseTest b;
        int machine = 0;
        QMap<int, qint64> charge;
        qint64 derniereVente = 0;
        QStringList offerts;

        // The cabinet's record: the extension's for the cabinet it drives.
        QString dossierArmoire() const { return extension ? extension->dossier() : principale->dossier(); }
        QList<Programme*> stations() const
        {
            QList<Programme*> liste;
            if (extension)
                liste.append(extension.get());
            liste.append(principale.get());
            return liste;
        }
    };

    void installer(Installation& i, const QString& moteur, Armoire armoire)
    {
        QString nomBase;
        QString erreur;
        if (moteur == QLatin1String("POSTGRESQL")) {
            if (!m_serveur) {
                m_serveur = std::make_unique<ServeurPostgres>();
                QVERIFY2(m_serveur->demarrer(erreur), qPrintable(erreur));
            }
            nomBase = QStringLiteral("coupure%1").arg(++m_bases);
            QVERIFY2(m_serveur->creerBase(nomBase, erreur), qPrintable(erreur));
        }
        i.principale = std::make_unique<Programme>(i.racine.filePath(QStringLiteral("principale")));
        QVERIFY2(preparer(*i.principale, moteur, nomBase, armoire, false, erreur), qPrintable(erreur));
        if (armoire == Armoire::Extension) {
            i.extension = std::make_unique<Programme>(i.racine.filePath(QStringLiteral("extension")));
            QVERIFY2(preparer(*i.extension, moteur, nomBase, armoire, true, erreur), qPrintable(erreur));
            // One embedded database for both stations, as a server is shared.
            if (moteur != QLatin1String("POSTGRESQL")) {
                QVERIFY(QFile::remove(i.extension->chemin(QStringLiteral("EPI.db"))));
                QVERIFY(QFile::link(i.principale->chemin(QStringLiteral("EPI.db")), i.extension->chemin(QStringLiteral("EPI.db"))));
            }
        }
        i.b.base = ouvrirBase(moteur, i.principale->dossier(), nomBase);
        QVERIFY(i.b.base && i.b.base->estOuverte());
        if (moteur == QLatin1String("POSTGRESQL")) {
            QVERIFY2(DonneesDemo::remplir(*i.b.base, QDateTime::currentDateTime(), erreur), qPrintable(erreur));
        }
        QVERIFY(amenager(i.b, armoire, moteur == QLatin1String("POSTGRESQL")));
        i.machine = armoire == Armoire::Tambour ? 1 : 2;
        i.charge = contenu(i.b, i.machine);
        i.derniereVente = i.b.valeur(QStringLiteral("SELECT COALESCE(MAX(NumVente), 0) FROM Ventes")).toLongLong();
        i.offerts = codes(i.b, i.machine);
        QVERIFY(!i.offerts.isEmpty());
    }

    // Settling: writes allowed again, each station runs until it owes
    // nothing (the extension has taken every request), then stops; the
    // cabinet's record is judged against the sales.
    void solderEtJuger(Installation& i, Chiffres& chiffres)
    {
        QVERIFY(i.b.sql(QStringLiteral("UPDATE RefusEcriture SET Actif = 0")));
        QVERIFY(enService(i.stations()));
        QVERIFY2(QTest::qWaitFor([&] { return attenteSoldee(*i.principale, i.b); }, 90000), "des ventes restent dues");
        for (Programme* station : i.stations()) {
            station->tuer(SIGTERM);
            QVERIFY(station->attendreFin(120000));
            QVERIFY(station->finNormale());
        }
        juger(i.dossierArmoire(), i.b, i.machine, i.charge, i.derniereVente, chiffres);
    }

    void scenario(const QString& moteur, Armoire armoire)
    {
        Chiffres& chiffres = m_chiffres[moteur + QLatin1Char('/') + nomArmoire(armoire)];
        Installation i;
        installer(i, moteur, armoire);
        if (QTest::currentTestFailed())
            return;
        Programme& principale = *i.principale;
        QString badge = DonneesDemo::badge(1);
        bool echouee = false;
        for (int t = 0; t < m_tours; ++t) {
            // Nothing left to ask for: the stations stop, settle, and the
            // cabinet is refilled.
            QStringList offerts = codes(i.b, i.machine);
            if (offerts.isEmpty()) {
                QVERIFY(enService(i.stations()));
                QVERIFY(i.b.sql(QStringLiteral("UPDATE RefusEcriture SET Actif = 0")));
                QVERIFY2(QTest::qWaitFor([&] { return attenteSoldee(principale, i.b); }, 90000), "des ventes restent dues");
                for (Programme* station : i.stations()) {
                    station->tuer(SIGTERM);
                    QVERIFY(station->attendreFin(120000));
                }
                QVERIFY(recharger(i.dossierArmoire(), i.b, i.machine, i.charge));
                offerts = codes(i.b, i.machine);
            }
            // The reopen prompt: the first drive after a start may fail.
            if (armoire == Armoire::Tambour && !principale.enMarche()) {
                QFile reglages(principale.chemin(QStringLiteral("simulateur.ini")));
                QVERIFY(reglages.open(QIODevice::WriteOnly));
                reglages.write(m_hasard.bounded(2) ? "[EchecsUneFois]\r\nSortieArticle=9\r\n" : "");
            }
            QVERIFY(enService(i.stations()));
            // A locker a kill left unlocked is locked again before service.
            if (armoire == Armoire::Casiers)
                QCOMPARE(sortiesCasiers(principale), QByteArray("00000000"));
            const bool refus = m_hasard.bounded(4) == 0;
            QVERIFY(i.b.sql(QStringLiteral("UPDATE RefusEcriture SET Actif = ?"), { refus ? 1 : 0 }));
            chiffres.refus += refus ? 1 : 0;
            const int tirage = m_hasard.bounded(10);
            const int signal = tirage < 6 ? SIGKILL : tirage < 8 ? SIGTERM
                                                                 : 0;
            const bool reouvrir = echouee;
            if (!reouvrir)
                badge = DonneesDemo::badge(1 + m_hasard.bounded(2));
            const int avantTour = nombreOuvertures(i.dossierArmoire());
            const bool tape = tour(principale, armoire, badge, reouvrir, offerts, signal, chiffres);
            echouee = !signal && tape && nombreOuvertures(i.dossierArmoire()) == avantTour;
            ++chiffres.tours;
        }
        solderEtJuger(i, chiffres);
        qInfo("%s %s: %d tours, %d kill -9, %d SIGTERM, %d avec ventes refusées, %d réouvertures, %d articles sortis, %d ventes",
            qPrintable(moteur), qPrintable(nomArmoire(armoire)), chiffres.tours, chiffres.kill9, chiffres.sigterm, chiffres.refus,
            chiffres.reouvertures, chiffres.articles, chiffres.ventes);
    }

    static bool attenteSoldee(const Programme& station, const BaseTest& b)
    {
        const QVariant boite = b.valeur(QStringLiteral("SELECT COUNT(*) FROM ModuleExtention WHERE Machine IS NOT NULL"));
        if (boite.toInt() > 0)
            return false;
        bool vide = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal-coupure"));
            db.setDatabaseName(station.chemin(QStringLiteral("livraisons.db")));
            if (db.open()) {
                QSqlQuery q(db);
                vide = !q.exec(QStringLiteral("SELECT COUNT(*) FROM Livraison")) || (q.next() && q.value(0).toInt() == 0);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal-coupure"));
        return vide;
    }

    // The cabinet's record against the database's sales.
    void juger(const QString& dossierArmoire, const BaseTest& b, int machine, const QMap<int, qint64>& charge, qint64 derniereVente,
        Chiffres& chiffres)
    {
        QMap<qint64, int> sorties;
        QStringList fautes;
        for (const QList<int>& epoque : ouvertures(dossierArmoire)) {
            QSet<int> ouverts;
            for (const int emplacement : epoque) {
                if (ouverts.contains(emplacement))
                    fautes << QStringLiteral("emplacement %1 ouvert deux fois").arg(emplacement);
                else if (!charge.contains(emplacement))
                    fautes << QStringLiteral("emplacement %1 ouvert alors qu'il était vide").arg(emplacement);
                else
                    ++sorties[charge.value(emplacement)];
                ouverts.insert(emplacement);
            }
        }
        QMap<qint64, int> ventes;
        QSqlQuery q = b.base->executer(QStringLiteral("SELECT Reference, SUM(Quantite) FROM DetailVente "
                                                      "WHERE NumVente > ? AND NoMachine = ? GROUP BY Reference"),
            { derniereVente, machine });
        while (q.next())
            ventes.insert(q.value(0).toLongLong(), q.value(1).toInt());
        const int orphelines = b.valeur(QStringLiteral("SELECT COUNT(*) FROM Ventes v WHERE v.NumVente > ? AND NOT EXISTS "
                                                       "(SELECT 1 FROM DetailVente d WHERE d.NumVente = v.NumVente)"),
                                    { derniereVente })
                                   .toInt();
        if (orphelines > 0)
            fautes << QStringLiteral("%1 vente(s) sans ligne").arg(orphelines);
        QSet<qint64> references(sorties.keyBegin(), sorties.keyEnd());
        references.unite(QSet<qint64>(ventes.keyBegin(), ventes.keyEnd()));
        for (const qint64 reference : references) {
            if (sorties.value(reference) != ventes.value(reference))
                fautes << QStringLiteral("article %1: %2 sorti(s), %3 vente(s)").arg(reference).arg(sorties.value(reference)).arg(ventes.value(reference));
        }
        for (const int n : std::as_const(sorties))
            chiffres.articles += n;
        for (const int n : std::as_const(ventes))
            chiffres.ventes += n;
        QVERIFY2(fautes.isEmpty(), qPrintable(fautes.join(QStringLiteral("; "))));
    }

    static QByteArray sortiesCasiers(const Programme& station)
    {
        QFile fichier(station.chemin(QStringLiteral("casiers.txt")));
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll().trimmed() : QByteArray("00000000");
    }

    bool taperCode(Programme& station, const QString& badge, const QString& code)
    {
        station.presenter(badge);
        if (!station.attendreAffichage(InviteCode, 5000))
            return false;
        return station.toucher(code.left(1)) && station.toucher(code.mid(1));
    }

private slots:
    void initTestCase()
    {
        const quint32 graine = qEnvironmentVariableIsSet("VOVIZUDE_COUPURE_GRAINE")
            ? qEnvironmentVariableIntValue("VOVIZUDE_COUPURE_GRAINE")
            : QRandomGenerator::global()->generate();
        qInfo("graine %u", graine);
        m_hasard.seed(graine);
        if (qEnvironmentVariableIsSet("VOVIZUDE_COUPURE_TOURS"))
            m_tours = qEnvironmentVariableIntValue("VOVIZUDE_COUPURE_TOURS");
        QVERIFY(QFile::exists(bin() + QStringLiteral("/vovizude")));
    }

    void coupures_data()
    {
        QTest::addColumn<QString>("moteur");
        QTest::addColumn<int>("armoire");
        for (const char* moteur : { "SQLITE", "POSTGRESQL" }) {
            for (const Armoire armoire : { Armoire::Tambour, Armoire::Casiers, Armoire::Extension })
                QTest::addRow("%s %s", moteur, qPrintable(nomArmoire(armoire))) << QString::fromLatin1(moteur) << static_cast<int>(armoire);
        }
    }

    void coupures()
    {
        QFETCH(QString, moteur);
        QFETCH(int, armoire);
        if (moteur == QLatin1String("POSTGRESQL") && ServeurPostgres::dossierProgrammes().isEmpty())
            QSKIP("PostgreSQL n'est pas installé");
        scenario(moteur, static_cast<Armoire>(armoire));
    }

    // SIGTERM one second after a locker opened: it stays unlocked for the
    // employee, who presses OK once the article is out; then the locker is
    // locked, the sale recorded and the station ends.
    void arretPendantUnCasier()
    {
        Installation i;
        installer(i, QStringLiteral("SQLITE"), Armoire::Casiers);
        if (QTest::currentTestFailed())
            return;
        Programme& station = *i.principale;
        QVERIFY(enService(i.stations()));
        QVERIFY(taperCode(station, DonneesDemo::badge(1), i.offerts.constFirst()));
        QVERIFY(QTest::qWaitFor([&] { return !evenements(i.dossierArmoire(), QStringLiteral("OUVERT")).isEmpty(); }, 10000));
        QTest::qWait(1000);
        station.tuer(SIGTERM);
        QTest::qWait(3000);
        QVERIFY2(evenements(i.dossierArmoire(), QStringLiteral("FERME")).isEmpty(), "casier reverrouillé dès l'arrêt");
        QVERIFY(station.enMarche());
        QVERIFY(station.attendreAffichage(QStringLiteral("Appuyez sur OK"), 5000));
        QVERIFY(station.toucher(QStringLiteral("OK")));
        QVERIFY(station.attendreFin(20000));
        QVERIFY(station.finNormale());
        QCOMPARE(evenements(i.dossierArmoire(), QStringLiteral("FERME")).size(), 1);
        QCOMPARE(i.b.valeur(QStringLiteral("SELECT COUNT(*) FROM DetailVente WHERE NumVente > ?"), { i.derniereVente }).toInt(), 1);
        Chiffres chiffres;
        solderEtJuger(i, chiffres);
        QCOMPARE(chiffres.articles, 1);
    }

    // The master killed while it leaves the extension its time, the request
    // taken already or still in the mailbox: after the restart the sale is
    // owed, and the next employee asking for the same article gets the next
    // slot, not the one that left.
    void maitreTueApresLaRemise_data()
    {
        QTest::addColumn<bool>("extensionEnMarche");
        QTest::newRow("demande prise par l'extension") << true;
        QTest::newRow("demande encore dans la boite") << false;
    }

    void maitreTueApresLaRemise()
    {
        QFETCH(bool, extensionEnMarche);
        Installation i;
        installer(i, QStringLiteral("SQLITE"), Armoire::Extension);
        if (QTest::currentTestFailed())
            return;
        Programme& maitre = *i.principale;
        QVERIFY(enService(i.stations()));
        if (!extensionEnMarche) {
            i.extension->tuer(SIGTERM);
            QVERIFY(i.extension->attendreFin(30000));
        }
        const QString code = i.offerts.constFirst();
        QVERIFY(taperCode(maitre, DonneesDemo::badge(1), code));
        QVERIFY(QTest::qWaitFor([&] {
            return i.b.valeur(QStringLiteral("SELECT COUNT(*) FROM ModuleExtention WHERE Machine IS NOT NULL")).toInt() > 0
                || nombreOuvertures(i.dossierArmoire()) > 0;
        },
            10000));
        QTest::qWait(1500);
        maitre.tuer(SIGKILL);

        QVERIFY(enService(i.stations()));
        QVERIFY(QTest::qWaitFor([&] { return attenteSoldee(maitre, i.b); }, 30000));
        QVERIFY(taperCode(maitre, DonneesDemo::badge(1), code));
        QVERIFY(QTest::qWaitFor([&] { return nombreOuvertures(i.dossierArmoire()) == 2; }, 20000));
        Chiffres chiffres;
        solderEtJuger(i, chiffres);
        QCOMPARE(chiffres.articles, 2);
    }

    // An unreadable delivery journal: the station says it is out of order
    // and why, and serves nobody (its going back into service once the file
    // opens is played by the start-up's tests).
    void journalIllisible()
    {
        Installation i;
        installer(i, QStringLiteral("SQLITE"), Armoire::Tambour);
        if (QTest::currentTestFailed())
            return;
        Programme& station = *i.principale;
        QFile journal(station.chemin(QStringLiteral("livraisons.db")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray("pas une base SQLite ").repeated(500));
        journal.close();
        QString erreur;
        QVERIFY2(station.demarrer(erreur), qPrintable(erreur));
        QVERIFY2(station.attendreAffichage(QStringLiteral("Journal livraisons"), 30000), qPrintable(station.lcd()));
        QVERIFY2(station.attendreAffichage(QStringLiteral("PANNE"), 2000), qPrintable(station.lcd()));
        // Nobody is served meanwhile.
        station.presenter(DonneesDemo::badge(1));
        QTest::qWait(3000);
        QVERIFY(!station.affiche(InviteCode));
        station.tuer(SIGTERM);
        QVERIFY(station.attendreFin(30000));
    }

    void cleanupTestCase()
    {
        Chiffres total;
        for (auto it = m_chiffres.cbegin(); it != m_chiffres.cend(); ++it) {
            const Chiffres& c = it.value();
            qInfo("%s: %d tours, %d kill -9, %d SIGTERM, %d avec ventes refusées, %d réouvertures, %d articles sortis, %d ventes",
                qPrintable(it.key()), c.tours, c.kill9, c.sigterm, c.refus, c.reouvertures, c.articles, c.ventes);
            total.tours += c.tours;
            total.kill9 += c.kill9;
            total.sigterm += c.sigterm;
            total.refus += c.refus;
            total.reouvertures += c.reouvertures;
            total.articles += c.articles;
            total.ventes += c.ventes;
        }
        qInfo("total: %d tours, %d kill -9, %d SIGTERM, %d avec ventes refusées, %d réouvertures, %d articles sortis, %d ventes",
            total.tours, total.kill9, total.sigterm, total.refus, total.reouvertures, total.articles, total.ventes);
    }
};

QTEST_MAIN(TestCoupureProgramme)
#include "tst_coupureprogramme.moc"
