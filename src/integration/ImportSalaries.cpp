/*
 * Imports employees into the station's Utilisateurs table from either the ERP view
 * misc.EPI_Salaries, read whole before writing, or the sheet "Rapport 1" of a workbook. Both paths
 * build an Ecriture, call preparer and charger for their reference tables, then for each row find
 * the user with chercher. They then update a few columns with modifier or insert a new user with
 * ajouter. Ecriture opens transactions lazily and commits every 500 writes and at the end, and the
 * first database error stops the run. LignesIgnorees logs rows left out and their total, and
 * m_progression, when set, gets progress every 100 rows.
 */
#include "integration/ImportSalaries.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/ConnexionErp.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

const QString ContexteSAP = QStringLiteral("ImportSalarieSAP");
const QString ContexteClasseur = QStringLiteral("ImportSalarieMeridiane");
const QString MauvaisFormat = QStringLiteral("Le fichier n'est pas au bon format !");
// Written into MachineAutorise of each user an import adds or updates: machines 1 to 10 for SAP, 1
// to 8 for the sheet.
const QString MachinesSAP = QStringLiteral("1,2,3,4,5,6,7,8,9,10");
const QString MachinesClasseur = QStringLiteral("1,2,3,4,5,6,7,8");
// Count of user writes per commit. Reference-table inserts are not counted.
constexpr int LignesParTransaction = 500;
// The width of MatriculeSalarie on SQL Server.
constexpr int MatriculeMax = 50;
// Rows left out that one run names in the error log; the others are counted.
constexpr int IgnoreesNommeesMax = 100;

// What the search of an employee found.
struct Recherche
{
    enum Etat
    {
        // First, so a default-built Recherche means Erreur.
        Erreur,
        Absent,
        Trouve,
        BadgePris
    };
    Etat etat = Erreur;
    qint64 noUtilisateur = 0;
    // BadgePris: the staff number of the user who holds that badge.
    QString autreMatricule = {};
};

// The rows an import cannot use: each named in the error log with its row
// number and why (the first ones of a run), and their count at the end.
class LignesIgnorees
{
public:
    LignesIgnorees(const JournalErreurs& journal, const QString& contexte, const QString& source)
        : m_journal(journal)
        , m_contexte(contexte)
        , m_source(source)
    {
    }

    void ajouter(qint64 ligne, const QString& raison)
    {
        // Every skipped row is counted, but only the first 100 are named: 250 skipped rows write
        // 100 lines, then bilan reports 250.
        if (++m_nombre <= IgnoreesNommeesMax)
            m_journal.EcrireErreur(m_contexte, QStringLiteral("%1, ligne %2 ignorée : %3").arg(m_source).arg(ligne).arg(raison));
    }

    void badgePris(qint64 ligne, const QString& matricule, const Recherche& recherche)
    {
        // The row is named by the staff number the import wanted and the one already holding that
        // badge.
        ajouter(ligne, QStringLiteral("le badge %1 est celui du matricule %2").arg(matricule, recherche.autreMatricule));
    }

    void bilan(qint64 lues) const
    {
        if (m_nombre > 0)
            m_journal.EcrireErreur(m_contexte, QStringLiteral("%1 : %2 ligne(s) ignorée(s) sur %3").arg(m_source).arg(m_nombre).arg(lues));
    }

private:
    const JournalErreurs& m_journal;
    QString m_contexte;
    QString m_source;
    qint64 m_nombre = 0;
};

// A value of the source as the error log shows it.
QString cite(const QString& valeur)
{
    // Cut to 40 characters so a long source value keeps the log line short.
    return QStringLiteral("« %1 »").arg(valeur.left(40));
}

} // namespace

// The writes of one import run: lookups of a reference table loaded once,
// users found and saved through statements prepared once, committed by
// batches. The first failure is kept and stops the run.
class ImportSalaries::Ecriture
{
public:
    Ecriture(Base& base, const QString& contexte, const Station& station)
        : m_base(base)
        , m_contexte(contexte)
        , m_station(station)
        , m_cherche(base.connexion())
        , m_badge(base.connexion())
        , m_ajoute(base.connexion())
    {
    }

    // Every early return false in the imports passes through here, so the batch in progress is
    // committed.
    ~Ecriture() { terminer(); }

    bool preparer()
    {
        // Prepared once, in this order. The first failure is logged and the later statements are
        // not prepared.
        return verifier(m_cherche.prepare(QStringLiteral(
                            "SELECT NoUtilisateur FROM Utilisateurs WHERE MatriculeSalarie = ? ORDER BY NoUtilisateur")),
                   m_cherche)
            && verifier(m_badge.prepare(QStringLiteral(
                            "SELECT NoUtilisateur, MatriculeSalarie FROM Utilisateurs WHERE NoBadge = ? ORDER BY NoUtilisateur")),
                m_badge)
            && verifier(m_ajoute.prepare(QStringLiteral(
                            "INSERT INTO Utilisateurs (MatriculeSalarie, NoBadge, Nom, Prenom, Langue, Site, Service, Quota, "
                            "TailleChaussure, TailleMain, MachineAutorise) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
                m_ajoute);
    }

    // The names and numbers of a reference table, first row of a name kept.
    bool charger(const QString& table, const QString& colonneNo, const QString& colonneNom)
    {
        QSqlQuery q = m_base.executer(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(colonneNo, colonneNom, table));
        if (!verifier(q.isActive(), q))
            return false;
        Table& t = m_tables[table];
        t.colonneNo = colonneNo;
        t.colonneNom = colonneNom;
        // Rows come in ascending number, so a duplicate name keeps its lowest number. maximum ends
        // as the highest number seen, or 0 for an empty table.
        while (q.next()) {
            const int numero = q.value(0).toInt();
            t.maximum = qMax(t.maximum, numero);
            // NULL names are skipped but still raise maximum.
            if (!q.value(1).isNull() && !t.numeros.contains(q.value(1).toString()))
                t.numeros.insert(q.value(1).toString(), numero);
        }
        return true;
    }

    std::optional<int> numero(const QString& table, const QString& nom) const
    {
        // Gives nullopt both for a table charger never loaded and for an unknown name.
        const auto t = m_tables.constFind(table);
        if (t == m_tables.cend())
            return std::nullopt;
        const auto it = t->numeros.constFind(nom);
        return it == t->numeros.cend() ? std::nullopt : std::optional<int>(*it);
    }

    // The row of that name, added when missing (these tables number their rows themselves).
    std::optional<int> numeroOuAjout(const QString& table, const QString& nom)
    {
        if (const auto n = numero(table, nom))
            return n;
        // The insert joins the open batch, though compter does not count it.
        if (!commencer())
            return std::nullopt;
        Table& t = m_tables[table];
        // Numbers continue from the highest one loaded or added: with maximum 12 the name gets 13,
        // and the next new name 14.
        const int nouveau = t.maximum + 1;
        QSqlQuery q = m_base.executer(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, t.colonneNo, t.colonneNom),
            { nouveau, nom });
        if (!verifier(q.isActive(), q))
            return std::nullopt;
        t.maximum = nouveau;
        t.numeros.insert(nom, nouveau);
        return nouveau;
    }

    // The employee of that staff number: the first user holding it, else a
    // user recorded without staff number whose badge is that number (a new
    // employee's badge is his staff number). Enrolment changes the badge,
    // never the staff number, so an enrolled employee is found.
    Recherche chercher(const QString& matricule)
    {
        m_cherche.bindValue(0, matricule);
        if (!verifier(m_cherche.exec(), m_cherche))
            return { Recherche::Erreur };
        // Only the lowest NoUtilisateur holding the staff number is used. finish releases the
        // result so the prepared statement can run again.
        const qint64 trouve = m_cherche.next() ? m_cherche.value(0).toLongLong() : 0;
        m_cherche.finish();
        if (trouve > 0)
            return { Recherche::Trouve, trouve };
        m_badge.bindValue(0, matricule);
        if (!verifier(m_badge.exec(), m_badge))
            return { Recherche::Erreur };
        Recherche resultat { Recherche::Absent };
        // Only the lowest-numbered holder of the badge is looked at. An empty staff number makes
        // that user this employee, and any other staff number means the badge is taken.
        if (m_badge.next()) {
            const QString autre = m_badge.value(1).toString().trimmed();
            resultat = autre.isEmpty() ? Recherche { Recherche::Trouve, m_badge.value(0).toLongLong() }
                                       : Recherche { Recherche::BadgePris, 0, autre };
        }
        m_badge.finish();
        return resultat;
    }

    bool ajouter(const QVariantList& valeurs)
    {
        if (!commencer())
            return false;
        // Values are bound by position, so the caller's list must follow the eleven columns of the
        // INSERT.
        for (int i = 0; i < valeurs.size(); ++i)
            m_ajoute.bindValue(i, valeurs[i]);
        return verifier(m_ajoute.exec(), m_ajoute) && compter();
    }

    bool modifier(const QString& affectations, QVariantList valeurs, qint64 noUtilisateur)
    {
        if (!commencer())
            return false;
        // The user number fills the WHERE placeholder after the SET values. valeurs is taken by
        // value, so the caller's list is unchanged.
        valeurs.append(noUtilisateur);
        QSqlQuery q = m_base.executer(QStringLiteral("UPDATE Utilisateurs SET %1 WHERE NoUtilisateur = ?").arg(affectations), valeurs);
        return verifier(q.isActive(), q) && compter();
    }

    // Commits what is written: at the end, and after an error too.
    bool terminer()
    {
        if (!m_enTransaction)
            return true;
        // Cleared before the commit, so a failed commit is logged once and the destructor does not
        // commit again.
        m_enTransaction = false;
        if (!m_base.validerTransaction())
            return verifier(false, m_base.connexion().lastError());
        return true;
    }

    void echec(const QString& texte) const { m_station.journal().EcrireErreur(m_contexte, texte); }

private:
    struct Table
    {
        QString colonneNo;
        QString colonneNom;
        QHash<QString, int> numeros;
        int maximum = 0;
    };

    bool commencer()
    {
        // A transaction opens at the first write after a commit, so a run that only reads opens
        // none.
        if (m_enTransaction)
            return true;
        m_enTransaction = m_base.commencerTransaction();
        return verifier(m_enTransaction, m_base.connexion().lastError());
    }

    bool compter()
    {
        // The 500th, 1000th and later multiples commit their batch, and the next write opens a new
        // one.
        if (++m_lignes % LignesParTransaction == 0)
            return terminer();
        return true;
    }

    bool verifier(bool reussi, const QSqlQuery& q) const { return verifier(reussi, q.lastError()); }
    bool verifier(bool reussi, const QSqlError& erreur) const
    {
        // Logs the database's error number and text, then passes the result through.
        if (!reussi)
            m_station.journal().EnregistrerErreur(m_contexte, Base::numeroErreur(erreur), erreur.text());
        return reussi;
    }

    Base& m_base;
    QString m_contexte;
    const Station& m_station;
    QSqlQuery m_cherche;
    QSqlQuery m_badge;
    QSqlQuery m_ajoute;
    QHash<QString, Table> m_tables;
    bool m_enTransaction = false;
    int m_lignes = 0;
};

ImportSalaries::ImportSalaries(Station& station)
    : m_station(station)
{
}

// Turns a source value into a staff number of at least four digits. Text is parsed first as an
// integer, then as a C-locale double rounded to nearest: "42" and "42.0" give "0042", "12345"
// stays "12345", and "-7" gives "-0007". Non-numeric, infinite or NaN text, or a magnitude of 1e18
// and above, yields an empty string, which callers treat as no staff number.
QString ImportSalaries::matricule(const QVariant& noMatricule)
{
    const QString texte = noMatricule.toString().trimmed();
    bool nombre = false;
    qint64 valeur = texte.toLongLong(&nombre);
    if (!nombre) {
        const double d = QLocale::c().toDouble(texte, &nombre);
        if (!nombre || !std::isfinite(d) || std::fabs(d) >= 1e18)
            return {};
        valeur = std::llround(d);
    }
    const QString chiffres = QStringLiteral("%1").arg(valeur < 0 ? -valeur : valeur, 4, 10, QLatin1Char('0'));
    return valeur < 0 ? QLatin1Char('-') + chiffres : chiffres;
}

bool ImportSalaries::ImportSalarieSAP()
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(ContexteSAP, QStringLiteral("base de données fermée"));
        return false;
    }
    // The whole list is read first: the ERP connection is not held while
    // the station's database is written.
    QList<QVariantList> salaries;
    {
        ConnexionErp erp(m_station);
        if (!erp.ouvrir()) {
            m_station.journal().EcrireErreur(ContexteSAP, erp.erreur());
            return false;
        }
        QSqlQuery q(erp.connexion());
        // Forward-only, since the rows are read once in order.
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM misc.EPI_Salaries"))) {
            m_station.journal().EnregistrerErreur(ContexteSAP, Base::numeroErreur(q.lastError()), q.lastError().text());
            return false;
        }
        QList<int> colonnes;
        // Columns are found by name, so the view may hold others in any order. This list's order
        // fixes the indexes s[0] to s[5] used below.
        for (const char* nom : { "NoMatricule", "Nom", "Prenom", "Langue", "CentreCout", "Service" })
            colonnes << q.record().indexOf(QLatin1String(nom));
        if (colonnes.contains(-1)) {
            m_station.journal().EcrireErreur(ContexteSAP, QStringLiteral("colonnes attendues absentes de misc.EPI_Salaries"));
            return false;
        }
        while (q.next()) {
            QVariantList ligne;
            for (int c : colonnes)
                ligne << q.value(c);
            salaries << ligne;
        }
        // An error while fetching rows fails the run instead of importing a shortened list.
        if (q.lastError().isValid()) {
            m_station.journal().EnregistrerErreur(ContexteSAP, Base::numeroErreur(q.lastError()), q.lastError().text());
            return false;
        }
    }
    // An empty view changes nothing and counts as success.
    if (salaries.isEmpty())
        return true;

    Ecriture ecriture(*base, ContexteSAP, m_station);
    // SAP resolves Services and Sites. The sheet import loads ProfileQuota instead of Sites.
    if (!ecriture.preparer()
        || !ecriture.charger(QStringLiteral("Services"), QStringLiteral("NoService"), QStringLiteral("NomService"))
        || !ecriture.charger(QStringLiteral("Sites"), QStringLiteral("NoSite"), QStringLiteral("NomSite")))
        return false;
    LignesIgnorees ignorees(m_station.journal(), ContexteSAP, QStringLiteral("misc.EPI_Salaries"));
    qint64 fait = 0;
    for (const QVariantList& s : std::as_const(salaries)) {
        // Progress is reported before the row, at 0, 100, 200 and so on, and once more with the
        // final count after the loop.
        if (m_progression && fait % 100 == 0)
            m_progression(fait, salaries.size());
        ++fait;
        const QString m = matricule(s[0]);
        if (m.isEmpty()) {
            // fait already holds the 1-based row number here.
            ignorees.ajouter(fait, QStringLiteral("NoMatricule %1 n'est pas un nombre").arg(cite(s[0].toString())));
            continue;
        }
        // A query error ends the run, while a badge held under another staff number skips only
        // this row.
        const Recherche trouve = ecriture.chercher(m);
        if (trouve.etat == Recherche::Erreur)
            return false;
        if (trouve.etat == Recherche::BadgePris) {
            ignorees.badgePris(fait, m, trouve);
            continue;
        }
        // Resolved, and added when new, before the split between found and new users, since both
        // branches write the service.
        const auto service = ecriture.numeroOuAjout(QStringLiteral("Services"), s[5].toString().trimmed());
        if (!service)
            return false;
        if (trouve.etat == Recherche::Trouve) {
            // An existing user only gets Service and MachineAutorise; name, site and quota stay as
            // they are.
            if (!ecriture.modifier(QStringLiteral("Service = ?, MachineAutorise = ?"), { *service, MachinesSAP }, trouve.noUtilisateur))
                return false;
            continue;
        }
        // CentreCout names the site, which is added to Sites when new.
        const auto site = ecriture.numeroOuAjout(QStringLiteral("Sites"), s[4].toString().trimmed());
        if (!site)
            return false;
        // Only "D" gives "DE"; any other value, empty included, gives "FR".
        const QString langue = s[3].toString() == QLatin1String("D") ? QStringLiteral("DE") : QStringLiteral("FR");
        // The staff number also fills NoBadge, which lets chercher find a not yet enrolled
        // employee by badge. New users get the unlimited profile.
        if (!ecriture.ajouter({ m, m, s[1], s[2], langue, *site, *service, m_station.ProfilIllimite, TailleChaussure,
                TailleMain, MachinesSAP }))
            return false;
    }
    if (m_progression)
        m_progression(fait, salaries.size());
    ignorees.bilan(salaries.size());
    // The last commit's result is the run's result.
    return ecriture.terminer();
}

QString ImportSalaries::cheminClasseur() const
{
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(SectionImport);
    // Both settings come from the import section of the station's ini file, with the station
    // folder and a fixed workbook name as defaults.
    QString dossier = FnVeradav::LireIniString(ini, section, QStringLiteral("Repertoire"), m_station.dossier(), &m_station.journal());
    const QString nom = FnVeradav::LireIniString(ini, section, QStringLiteral("NomFichierImport"),
        QStringLiteral("Effectif PNC Distributeur.xls"), &m_station.journal());
    return FnVeradav::CheminExistant(FnVeradav::CheminAvecBackslash(dossier) + nom);
}

bool ImportSalaries::ImportSalarieMeridiane()
{
    return importerClasseur(cheminClasseur());
}

bool ImportSalaries::importerClasseur(const QString& chemin)
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(ContexteClasseur, QStringLiteral("base de données fermée"));
        return false;
    }
    // The spec's line, then why: a site sees which bound or which column.
    const auto refuser = [this](const QString& raison) {
        m_station.journal().EcrireErreur(ContexteClasseur, MauvaisFormat);
        m_station.journal().EcrireErreur(ContexteClasseur, raison);
        return false;
    };
    QList<QStringList> lignes;
    QString raison;
    // Any read failure refuses the file with the reader's reason.
    if (!LecteurClasseurIsole(m_station.horloge(), m_lecteur).lireFeuille(chemin, QStringLiteral("Rapport 1"), lignes, raison))
        return refuser(raison);
    // An empty sheet, or one with only a header row, imports nothing and succeeds.
    if (lignes.size() < 2)
        return true;
    QList<int> colonnes;
    QStringList absentes;
    // Each header is matched trimmed and without regard to case, and the first matching column is
    // kept. All missing names are reported together, e.g. "colonnes absentes de la ligne 1 : Nom,
    // nom_profil".
    for (const char* nom : { "Matricule", "Nom", "Prénom", "nom_profil" }) {
        const QString attendu = QString::fromUtf8(nom);
        int trouve = -1;
        for (int c = 0; c < lignes[0].size() && trouve < 0; ++c) {
            if (lignes[0][c].trimmed().compare(attendu, Qt::CaseInsensitive) == 0)
                trouve = c;
        }
        colonnes << trouve;
        if (trouve < 0)
            absentes << attendu;
    }
    if (!absentes.isEmpty())
        return refuser(QStringLiteral("colonnes absentes de la ligne 1 : ") + absentes.join(QStringLiteral(", ")));

    Ecriture ecriture(*base, ContexteClasseur, m_station);
    if (!ecriture.preparer()
        || !ecriture.charger(QStringLiteral("Services"), QStringLiteral("NoService"), QStringLiteral("NomService"))
        || !ecriture.charger(QStringLiteral("ProfileQuota"), QStringLiteral("NoQuota"), QStringLiteral("Profile")))
        return false;
    // Row i of the table is row i + 1 of the sheet.
    LignesIgnorees ignorees(m_station.journal(), ContexteClasseur, QStringLiteral("feuille Rapport 1"));
    const qint64 total = lignes.size() - 1;
    qint64 fait = 0;
    qsizetype i = 1;
    // i is declared outside the loop so the row that stopped it is known afterwards. fait counts
    // the rows handled, not the stopping row.
    for (; i < lignes.size(); ++i, ++fait) {
        if (m_progression && fait % 100 == 0)
            m_progression(fait, total);
        const QStringList& l = lignes[i];
        // value returns an empty string past the end of a row, so a row shorter than the header
        // reads as blank cells.
        const QString k = l.value(colonnes[0]).trimmed();
        if (k.isEmpty())
            break;
        // Unlike the SAP import, the sheet's staff number is used as text without four-digit
        // padding, and a longer one is skipped rather than cut to fit.
        if (k.size() > MatriculeMax) {
            ignorees.ajouter(i + 1, QStringLiteral("matricule de plus de %1 caractères").arg(MatriculeMax));
            continue;
        }
        const QString nomProfil = l.value(colonnes[3]);
        // Resolved by trimmed name against the loaded ProfileQuota. An unknown profile is never
        // added.
        const auto profil = ecriture.numero(QStringLiteral("ProfileQuota"), nomProfil.trimmed());
        const Recherche trouve = ecriture.chercher(k);
        if (trouve.etat == Recherche::Erreur)
            return false;
        if (trouve.etat == Recherche::BadgePris) {
            ignorees.badgePris(i + 1, k, trouve);
            continue;
        }
        // An existing user gets the profile only when it is known, but MachineAutorise is set
        // either way.
        if (trouve.etat == Recherche::Trouve) {
            const bool ok = profil
                ? ecriture.modifier(QStringLiteral("Quota = ?, MachineAutorise = ?"), { *profil, MachinesClasseur }, trouve.noUtilisateur)
                : ecriture.modifier(QStringLiteral("MachineAutorise = ?"), { MachinesClasseur }, trouve.noUtilisateur);
            if (!ok)
                return false;
            continue;
        }
        // The service is the profile name's first three characters, trimmed: "ABC-Atelier" gives
        // "ABC". It is not added when unknown, and Service is then a typed NULL.
        const auto service = ecriture.numero(QStringLiteral("Services"), nomProfil.left(3).trimmed());
        // Langue is a typed NULL and the site is SiteClasseur. An unknown profile falls back to
        // the unlimited one.
        if (!ecriture.ajouter({ k, k, l.value(colonnes[1]), l.value(colonnes[2]), QVariant(QMetaType::fromType<QString>()),
                SiteClasseur, service ? QVariant(*service) : QVariant(QMetaType::fromType<int>()),
                profil.value_or(m_station.ProfilIllimite), TailleChaussure, TailleMain, MachinesClasseur }))
            return false;
    }
    // The first row without staff number ends the import: rows after it
    // that hold something are not read, and said so.
    for (qsizetype j = i + 1; j < lignes.size(); ++j) {
        if (!lignes[j].join(QString()).trimmed().isEmpty())
            ignorees.ajouter(j + 1, QStringLiteral("après la ligne %1 sans matricule, qui termine l'import").arg(i + 1));
    }
    if (m_progression)
        m_progression(fait, total);
    // The total counts every data row, including those never read after the stop.
    ignorees.bilan(total);
    return ecriture.terminer();
}
