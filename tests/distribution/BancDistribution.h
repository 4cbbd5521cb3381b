/*
 * Builds, for the withdrawal scenarios, a complete cabinet station with spies on its edges.
 * AutomateEspion forwards each automaton call to the real simulated automaton and records most of
 * them, FormulaireEspion records what the distribution asks of the main form, and FichierFige sets
 * the immutable attribute on a file for its lifetime. BancDistribution wires these around a
 * Station, a database and a Distribution in its constructor. It then offers helpers that insert
 * catalogue, planogram, slot, quota and sale rows, schedule keypad presses on the virtual clock
 * and write the simulator's state files.
 */
#pragma once

// A cabinet station for the withdrawal scenarios: a temporary station
// folder with its automat.ini, a fresh database of the full schema on the
// test program's engine (MoteurEssai: SQLite in the folder by default),
// the simulator libraries loaded through the real loader, virtual time,
// the keypad and a recorder of what the user saw.

#include "support/DossierStation.h"
#include "support/MoteurEssai.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "cycle/Clavier.h"
#include "data/Base.h"
#include "distribution/CommandesFormulaire.h"
#include "distribution/Distribution.h"
#include "distribution/ImagesProduit.h"
#include "distribution/NavigateurProduits.h"
#include "hardware/AutomateGrafcet.h"
#include "hardware/CarteUSB4761Adsapi.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The automaton as the station sees it, with every call noted; an action
// may be hooked on an entry point to play what happens meanwhile (a key
// pressed while the drum turns).
class AutomateEspion : public Automate
{
public:
    explicit AutomateEspion(Automate& reel)
        : m_reel(reel)
    {
    }

    QStringList appels;
    std::function<void(const QString&)> pendant;

    // Each override calls the real automaton first, as the argument of note, and only then records
    // the call. So pendant runs after the real call has returned.
    int init_grafcet(int p) override { return note(QStringLiteral("init_grafcet(%1)").arg(p), m_reel.init_grafcet(p)); }
    int close_grafcet() override { return note(QStringLiteral("close_grafcet"), m_reel.close_grafcet()); }
    int InitMoteur() override { return note(QStringLiteral("InitMoteur"), m_reel.InitMoteur()); }
    int InitMoteurSlave(int m, int t) override
    {
        return note(QStringLiteral("InitMoteurSlave(%1,%2)").arg(m).arg(t), m_reel.InitMoteurSlave(m, t));
    }
    int MiseEnPlaceTambour(int m, int s, int t) override
    {
        return note(trois("MiseEnPlaceTambour", m, s, t), m_reel.MiseEnPlaceTambour(m, s, t));
    }
    int SortieArticle(int m, int s, int t) override { return note(trois("SortieArticle", m, s, t), m_reel.SortieArticle(m, s, t)); }
    // The door checks are forwarded without being recorded, so polling them leaves appels
    // unchanged.
    int VerifPorteFerme() override { return m_reel.VerifPorteFerme(); }
    int lecPosColonneDEBES() override { return note(QStringLiteral("lecPosColonneDEBES"), m_reel.lecPosColonneDEBES()); }
    int InitMotor() override { return note(QStringLiteral("InitMotor"), m_reel.InitMotor()); }
    int DrumPosition(int m, int s, int t) override { return note(trois("DrumPosition", m, s, t), m_reel.DrumPosition(m, s, t)); }
    int OpenDoor(int m, int s, int t) override { return note(trois("OpenDoor", m, s, t), m_reel.OpenDoor(m, s, t)); }
    int CloseDoor(int m, int s, int t) override { return note(trois("CloseDoor", m, s, t), m_reel.CloseDoor(m, s, t)); }
    int CheckDoor() override { return m_reel.CheckDoor(); }
    int raz_tpv(int v) override { return note(QStringLiteral("raz_tpv(%1)").arg(v), m_reel.raz_tpv(v)); }

    // The calls that move something, without position reads.
    QStringList mouvements() const
    {
        QStringList m;
        for (const QString& a : appels) {
            // Only lecPosColonneDEBES is dropped; InitMotor, raz_tpv and every other recorded call
            // stay.
            if (a != QLatin1String("lecPosColonneDEBES"))
                m.append(a);
        }
        return m;
    }

private:
    // Formats a three-argument call; trois("SortieArticle", 1, 5, 1) gives SortieArticle(1,5,1),
    // the form that appears in appels.
    static QString trois(const char* nom, int m, int s, int t)
    {
        return QStringLiteral("%1(%2,%3,%4)").arg(QLatin1String(nom)).arg(m).arg(s).arg(t);
    }
    // Appends before calling pendant, so pendant sees appels already holding the current call.
    // Returns the real result unchanged.
    int note(const QString& appel, int resultat)
    {
        appels.append(appel);
        if (pendant)
            pendant(appel);
        return resultat;
    }

    Automate& m_reel;
};

// The main form's side: what was asked of its timers and panels.
class FormulaireEspion : public CommandesFormulaire
{
public:
    QStringList ordres;
    QString statut;
    // Starts true: badge reading counts as running until arreterLectureBadge is called.
    bool lectureBadge = true;

    void arreterLectureBadge() override
    {
        lectureBadge = false;
        ordres.append(QStringLiteral("arreterLectureBadge"));
    }
    void demarrerLectureBadge() override
    {
        lectureBadge = true;
        ordres.append(QStringLiteral("demarrerLectureBadge"));
    }
    void armerExtinctionAfficheur() override { ordres.append(QStringLiteral("armerExtinctionAfficheur")); }
    void activerPanneauClavier(bool actif) override { ordres.append(QStringLiteral("panneau(%1)").arg(actif)); }
    void afficherBoutonsEcran(bool visibles) override { ordres.append(QStringLiteral("boutons(%1)").arg(visibles)); }
    // Only the last status text is kept.
    void afficherStatut(const QString& texte) override { statut = texte; }
    // Keeps the last count given; 0 until called.
    void afficherVentesEcartees(int nombre) override { ventesEcartees = nombre; }
    int ventesEcartees = 0;
};

// A file that nobody, root included, may change or remove while this
// lives (the immutable attribute); inactive where the file system or the
// process's capabilities do not allow it.
class FichierFige
{
public:
    explicit FichierFige(const QString& chemin)
        : m_chemin(chemin)
    {
        // Active only when the attribute could be set, so the destructor never clears a flag this
        // object did not set.
        m_actif = changer(true);
    }
    ~FichierFige()
    {
        if (m_actif)
            changer(false);
    }
    // No copies: a copy's destructor would clear the attribute while the original still holds the
    // file.
    FichierFige(const FichierFige&) = delete;
    FichierFige& operator=(const FichierFige&) = delete;

    bool actif() const { return m_actif; }

private:
    // Reads the flags, sets or clears FS_IMMUTABLE_FL, and writes them back with the other flags
    // kept. Returns false when the file cannot be opened or either ioctl fails, for example on a
    // file system without the flag or without the capability to change it.
    bool changer(bool fige) const
    {
        const int fd = ::open(m_chemin.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int attributs = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &attributs) == 0;
        if (ok) {
            attributs = fige ? (attributs | FS_IMMUTABLE_FL) : (attributs & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &attributs) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_chemin;
    bool m_actif = false;
};

class BancDistribution
{
public:
    // Wednesday 12 March 2025, 10:00.
    static QDateTime depart() { return QDateTime(QDate(2025, 3, 12), QTime(10, 0, 0)); }

    // Members are built in declaration order. The folder, clock and afficheur exist before the
    // Station that takes them, and the Clavier is built after it.
    explicit BancDistribution(const QString& automatIni = QStringLiteral("[Machine]\r\nNumero Machine=1\r\n"),
        const QDateTime& debut = depart())
        : dossier(automatIni)
        , horloge(debut)
        , station(dossier.dossier(), horloge, afficheur)
        , clavier(station)
    {
        // The recorder is added as an output, so what the station displays is captured in ecran.
        afficheur.ajouterSortie(&ecran);
        dossier.creerJournal();
        station.catalogue.ChargerMessages(QStringLiteral("FR"));
        station.catalogue.setMessageAttente(QStringLiteral("PASSEZ VOTRE BADGE !"));
        Parametres& p = station.parametres;
        p.Moteur = QStringLiteral("SQLITE");
        p.Nom = QStringLiteral("EPI");
        p.NbMachine = 1;
        // Every entry of TypeMachine is set to 1, whatever its size.
        p.TypeMachine.fill(1);
        // ProfilIllimite and the user's Quota further down get the same number, 83.
        station.ProfilIllimite = 83;
        station.MachineEnPanne = false;
        // The database comes from MoteurEssai on the engine chosen for the test program. The
        // station uses it through the raw pointer, and base keeps ownership.
        base = MoteurEssai::basePourStation(station, QStringLiteral("test"));
        station.setBase(base.get());

        // The simulator libraries are copied from the VOVIZUDE_BIN folder into the station folder
        // before AutomateGrafcet is built. With the variable unset, each source path becomes /name
        // at the root. QFile::copy does not overwrite an existing file, and copy failures are not
        // checked here; pret() reports an automaton that is not complete.
        const QString bin = qEnvironmentVariable("VOVIZUDE_BIN");
        for (const char* nom : { AutomateGrafcet::NomFichier, CarteUSB4761Adsapi::NomFichier })
            QFile::copy(bin + QLatin1Char('/') + QLatin1String(nom), dossier.chemin(QLatin1String(nom)));
        automateReel = std::make_unique<AutomateGrafcet>(station);
        // init_grafcet(0) goes to the real automaton before the spy wraps it, so it never appears
        // in appels.
        automateReel->init_grafcet(0);
        // The spy holds a reference to automateReel, which is declared earlier, so the spy is
        // destroyed first.
        automate = std::make_unique<AutomateEspion>(*automateReel);
        carte = std::make_unique<CarteUSB4761Adsapi>(station);
        // Distribution gets the spy rather than the real automaton, plus the card and the
        // formulaire, navigateur and images members, all declared before distribution so they
        // outlive it.
        distribution = std::make_unique<Distribution>(station, automate.get(), carte.get(), formulaire, navigateur, images);

        // The current user is a fixed identity: badge B100, site 4, service 6.
        Utilisateur& u = station.UtilisateurCourant;
        u.Nom = QStringLiteral("Martin");
        u.Prenom = QStringLiteral("Claire");
        u.NoBadge = QStringLiteral("B100");
        u.MatriculeSalarie = QStringLiteral("1234");
        u.NomSite = QStringLiteral("Usine Nord");
        u.NoSite = 4;
        u.NomService = QStringLiteral("Atelier");
        u.NoService = 6;
        u.Quota = 83;
        u.OrdreM = 0;
    }

    // Runs the station on another database (a server's) from now on.
    void utiliserBase(std::unique_ptr<Base> autre)
    {
        // Assigning destroys the previous database before the station is pointed at the new one;
        // nothing runs between these two lines.
        base = std::move(autre);
        station.setBase(base.get());
        // InitTypeMouvement runs again so the sale recording works against the new database.
        distribution->vente().InitTypeMouvement();
    }

    // Ready, on the engine the test program was asked to run on.
    bool pret() const
    {
        // All three must hold: a valid folder, a database on the requested engine, and an
        // automaton that reports itself complete.
        return dossier.estValide() && MoteurEssai::surMoteurDemande(base.get()) && automateReel->estComplet();
    }

    // Runs a statement and fails the test when it does not run.
    QSqlQuery sql(const QString& texte, const QVariantList& valeurs = {}) const
    {
        // A query that did not run is only logged with the driver's error text and is still
        // returned. Callers see the failure through isActive or through empty results.
        QSqlQuery q = base->executer(texte, valeurs);
        if (!q.isActive())
            qWarning("%s: %s", qPrintable(texte), qPrintable(q.lastError().text()));
        return q;
    }
    QVariant valeur(const QString& texte, const QVariantList& valeurs = {}) const
    {
        QSqlQuery q = sql(texte, valeurs);
        // First column of the first row; a null QVariant when there is no row or the statement did
        // not run.
        return q.next() ? q.value(0) : QVariant();
    }
    // The argument is pasted after FROM unchanged, so it may carry an alias and a WHERE clause, as
    // in compter("Ventes v WHERE ..."). A failed count reads as 0.
    int compter(const QString& table) const { return valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    // An article with its family, size and supplier rows.
    void article(qint64 reference, int code, const QString& designation, const QString& famille = QStringLiteral("Protection"),
        int ordreTaille = 5, int qteParPaket = 1) const
    {
        // Portable SQL: the scenarios also run on a PostgreSQL server.
        sql(QStringLiteral("INSERT INTO Familles (NoFamille, NomFamille) SELECT CAST(? AS INTEGER), CAST(? AS TEXT) "
                           "WHERE NOT EXISTS (SELECT 1 FROM Familles WHERE NoFamille = ?)"),
            { reference, famille, reference });
        // Family and size both take the reference as their number, and the NOT EXISTS guards make
        // repeated calls leave them in place. The size is named T followed by its order, for
        // example T5. The CASTs give the parameters of a table-less SELECT a type.
        sql(QStringLiteral("INSERT INTO Tailles (NoTaille, Taille, Ordre) SELECT CAST(? AS INTEGER), CAST(? AS TEXT), "
                           "CAST(? AS INTEGER) WHERE NOT EXISTS (SELECT 1 FROM Tailles WHERE NoTaille = ?)"),
            { reference, QStringLiteral("T%1").arg(ordreTaille), ordreTaille, reference });
        // A single supplier, number 1, is created once and shared by every article.
        sql(QStringLiteral("INSERT INTO Fournisseur (No, CodeFournisseur, Societe) SELECT 1, 'F01', 'Protec SA' "
                           "WHERE NOT EXISTS (SELECT 1 FROM Fournisseur WHERE No = 1)"));
        // The article row itself has no NOT EXISTS guard. Stock 10, unit price 2.5 and supplier 1
        // are fixed, and family and size point to the rows above.
        sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, NoFournisseur, "
                           "RefFournisseur, QteEnStock, QteParPaket, PrixAchatUnit) VALUES (?, ?, ?, ?, ?, 1, ?, 10, ?, 2.5)"),
            { reference, code, designation, reference, reference, QStringLiteral("RF-%1").arg(reference), qteParPaket });
    }
    // The article offered on a machine's planogram.
    void offrir(int machine, int etage, qint64 reference, int code) const
    {
        // Places the article on one shelf of a machine's planogram; there is no duplicate check.
        sql(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
            { machine, etage, reference, code });
    }
    void charger(int machine, int empl, int colonne, qint64 reference, const QDate& date = QDate(2025, 3, 1)) const
    {
        // The shelf is always 1. The load date is 08:00 on the given day, 1 March 2025 by default,
        // which is before depart(); it is passed through base->date.
        sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) "
                           "VALUES (?, ?, 1, ?, ?, ?)"),
            { machine, empl, colonne, reference, base->date(QDateTime(date, QTime(8, 0))) });
    }
    QVariant referenceEmplacement(int machine, int empl) const
    {
        return valeur(QStringLiteral("SELECT Reference FROM EmplacementsMachine1 WHERE NoMachine = ? AND NoEmpl = ?"), { machine, empl });
    }
    void quota(int profil, qint64 reference, int periodicite, int qtePermise) const
    {
        // NoQota receives the profile number, so quota rows are keyed by profile and article.
        sql(QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (?, ?, ?, ?)"),
            { profil, reference, periodicite, qtePermise });
    }
    // A past sale of one line, by name.
    void vente(const QDateTime& quand, const QString& nom, const QString& prenom, qint64 reference, int famille, int quantite = 1) const
    {
        QSqlError erreur;
        // The sale header is inserted through insererAvecIdentifiant, which returns the new
        // NumVente that links the single DetailVente line. User B9, movement type 1 and total 1
        // are fixed, and erreur is not read.
        const qint64 numero = base->insererAvecIdentifiant(QStringLiteral("Ventes"),
                                      { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
                                          QStringLiteral("TypeMouvement"), QStringLiteral("Total") },
                                      { base->date(quand), QStringLiteral("B9"), nom, prenom, 1, 1 }, QStringLiteral("NumVente"), erreur)
                                  .toLongLong();
        sql(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Quantite, NoFamille) VALUES (?, ?, ?, ?)"),
            { numero, reference, quantite, famille });
    }

    // Keys of the numeric keypad at virtual instants (ms from now), in
    // order: digits, "OK" (Enter) and "ANN" (Escape).
    void touches(qint64 apresMs, const QStringList& legendes, qint64 intervalleMs = 300)
    {
        // Each key is scheduled on the virtual clock, spaced by intervalleMs; touches(1000,
        // {"1","2","OK"}) schedules them at 1000, 1300 and 1600 ms.
        for (const QString& legende : legendes) {
            horloge.programmer(apresMs, [this, legende] { presser(legende); });
            apresMs += intervalleMs;
        }
    }
    void presser(const QString& legende)
    {
        // OK and ANN are sent as releases of Return and Escape. Any other legend is sent as a
        // press of Key_0 plus its value, so a non-numeric legend gives Key_0.
        if (legende == QLatin1String("OK"))
            clavier.toucheRelachee(Qt::Key_Return);
        else if (legende == QLatin1String("ANN"))
            clavier.toucheRelachee(Qt::Key_Escape);
        else
            clavier.touchePressee(legende, Qt::Key_0 + legende.toInt());
    }
    // The same on the on-screen keypad.
    void boutons(qint64 apresMs, const QStringList& legendes, qint64 intervalleMs = 300)
    {
        for (const QString& legende : legendes) {
            // Same spacing as touches, but through the on-screen buttons, which take the legend
            // itself.
            horloge.programmer(apresMs, [this, legende] { clavier.boutonClique(legende); });
            apresMs += intervalleMs;
        }
    }

    // Where the simulated drum stands (0: not known).
    void tambourEnColonne(int colonne) const
    {
        // Writes the file with only the [Tambour] section; tambourEnColonne(3) gives Colonne=3.
        dossier.ecrireTexte(QStringLiteral("etat_automate.ini"), QStringLiteral("[Tambour]\nColonne=%1\n").arg(colonne));
    }

    // Makes the simulator get something wrong (simulateur.ini).
    void simulateur(const QString& texte) const { dossier.ecrireTexte(QStringLiteral("simulateur.ini"), texte); }

    bool journalContient(const QString& contexte, const QString& morceau = {}) const
    {
        // Journal rows are matched on column 1 (context) and column 2 (message). The default empty
        // morceau matches any message of that context, and a short row reads its missing fields as
        // empty.
        for (const QStringList& ligne : dossier.erreursJournal()) {
            if (ligne.value(1) == contexte && ligne.value(2).contains(morceau))
                return true;
        }
        return false;
    }

    // Declaration order is construction order, and destruction runs in reverse: distribution goes
    // first, before the automaton, card and form objects it was given, and base goes before the
    // station.
    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    Clavier clavier;
    std::unique_ptr<Base> base;
    // Owns the real simulated automaton; automate wraps it by reference.
    std::unique_ptr<AutomateGrafcet> automateReel;
    std::unique_ptr<AutomateEspion> automate;
    std::unique_ptr<CarteUSB4761Adsapi> carte;
    FormulaireEspion formulaire;
    SansNavigateur navigateur;
    SansImage images;
    std::unique_ptr<Distribution> distribution;
};
