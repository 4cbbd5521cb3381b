/*
 * Keeps each delivery as a row of a local SQLite table, reached through a connection name of its
 * own. The constructor opens the file, sets WAL with full sync, creates or upgrades the table,
 * settles rows a dead process left Armee and loads the slot list. armer inserts a row with a fresh
 * id and the next Ordre, the marquer and fixer calls update one row by Id, retirer deletes it, and
 * parEtat reads rows back in Ordre. executer stores the text of any failure in m_erreur.
 * m_emplacements mirrors the (NoMachine, NoEmpl) pair of every row, so emplacementRetenu and vide
 * run no query.
 */
#include "distribution/JournalLivraisons.h"

#include <QAtomicInteger>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

QString nouveauNomConnexion()
{
    // QSqlDatabase keeps connections in a process-wide registry by name, so each journal needs a
    // distinct name; the atomic counter keeps names distinct even when journals are built on
    // several threads.
    static QAtomicInteger<quint64> compteur;
    return QStringLiteral("vovizude-livraisons-%1").arg(++compteur);
}

// Every delivery the station still owes the database, with all it takes
// to write its sale without asking anything of the database.
const QString Creation = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS Livraison (Id TEXT PRIMARY KEY, Ordre INTEGER NOT NULL, Etat INTEGER NOT NULL, "
    "Preuve INTEGER NOT NULL, NoMachine INTEGER NOT NULL, NoEmpl INTEGER NOT NULL, LaDate TEXT NOT NULL, "
    "TypeMouvement INTEGER, TransfertOK INTEGER, IDoc INTEGER, "
    "Utilisateur TEXT, Nom TEXT, Prenom TEXT, Matricule TEXT, NomSite TEXT, NoSite INTEGER, NomService TEXT, "
    "NoService INTEGER, Profile INTEGER, Reference INTEGER, Designation TEXT, NomFamille TEXT, NoFamille INTEGER, "
    "CodeFournisseur TEXT, Societe TEXT, PrixAchatUnit REAL, Taille TEXT, RefFournisseur TEXT, "
    "Essais INTEGER NOT NULL DEFAULT 0)");

// Order of the values armer binds and of the fields lire reads; Ordre is left out because armer
// computes it inside the INSERT.
const QString Colonnes = QStringLiteral(
    "Id, Etat, Preuve, NoMachine, NoEmpl, LaDate, TypeMouvement, TransfertOK, IDoc, Utilisateur, Nom, Prenom, "
    "Matricule, NomSite, NoSite, NomService, NoService, Profile, Reference, Designation, NomFamille, NoFamille, "
    "CodeFournisseur, Societe, PrixAchatUnit, Taille, RefFournisseur");
const QString ColonnesLues = Colonnes + QStringLiteral(", Essais");

JournalLivraisons::Livraison lire(const QSqlQuery& q)
{
    JournalLivraisons::Livraison l;
    // Fields are read by position through the running index, so the assignments must follow
    // ColonnesLues exactly: a column added to one and not the other shifts every later field.
    int i = 0;
    l.id = q.value(i++).toString();
    l.etat = q.value(i++).toInt();
    l.preuve = q.value(i++).toInt();
    l.noMachine = q.value(i++).toInt();
    l.noEmpl = q.value(i++).toInt();
    // Dates are stored as ISO text with milliseconds, as armer writes them; text that does not
    // parse gives an invalid QDateTime.
    l.date = QDateTime::fromString(q.value(i++).toString(), Qt::ISODateWithMs);
    l.typeMouvement = q.value(i++).toInt();
    l.transfertOK = q.value(i++).toInt();
    l.idoc = q.value(i++).toBool();
    Utilisateur& u = l.utilisateur;
    u.NoBadge = q.value(i++).toString();
    u.Nom = q.value(i++).toString();
    u.Prenom = q.value(i++).toString();
    u.MatriculeSalarie = q.value(i++).toString();
    u.NomSite = q.value(i++).toString();
    u.NoSite = q.value(i++).toInt();
    u.NomService = q.value(i++).toString();
    u.NoService = q.value(i++).toInt();
    // The Profile column holds the user's Quota, as armer writes it.
    u.Quota = q.value(i++).toInt();
    LigneEmplacement& a = l.article;
    a.Reference = q.value(i++).toLongLong();
    a.Designation = q.value(i++).toString();
    a.NomFamille = q.value(i++).toString();
    a.Famille = q.value(i++).toInt();
    a.CodeFournisseur = q.value(i++).toString();
    a.Societe = q.value(i++).toString();
    a.PrixAchatUnit = q.value(i++).toDouble();
    a.Taille = q.value(i++).toString();
    a.RefFournisseur = q.value(i++).toString();
    // The article's slot has no column of its own: it takes the delivery's NoEmpl.
    a.NoEmpl = l.noEmpl;
    l.essais = q.value(i++).toInt();
    return l;
}

} // namespace

JournalLivraisons::JournalLivraisons(const QString& dossier, bool porteOuverte)
    : m_connexion(nouveauNomConnexion())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connexion);
    db.setDatabaseName(QDir(dossier).filePath(QLatin1String(NomFichier)));
    // Waits up to 5000 ms for a lock held by another connection before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_erreur = db.lastError().text();
        return;
    }
    // A delivery is on disk when the call returns: a power cut right after
    // the drive must not lose it. One sync per change in WAL mode.
    if (!executer(QStringLiteral("PRAGMA journal_mode=WAL"), {}) || !executer(QStringLiteral("PRAGMA synchronous=FULL"), {})
        || !executer(Creation, {}) || !ajouterEssais()) {
        // Any failure leaves the connection closed, so ouvert() is false and armer refuses every
        // delivery; m_erreur holds the message.
        db.close();
        return;
    }
    // reglerArmees only changes Etat, so the slot list loaded after it still counts every row,
    // abandoned ones included.
    reglerArmees(porteOuverte);
    chargerEmplacements();
}

JournalLivraisons::~JournalLivraisons()
{
    {
        // The handle is scoped so that no copy of the connection is alive when removeDatabase
        // runs.
        QSqlDatabase db = QSqlDatabase::database(m_connexion, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connexion);
}

bool JournalLivraisons::ouvert() const
{
    // Passing false looks the connection up without opening it.
    return QSqlDatabase::database(m_connexion, false).isOpen();
}

bool JournalLivraisons::executer(const QString& sql, const QVariantList& valeurs)
{
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    // Without values the statement runs as is; with values it is prepared and each value is bound,
    // in list order, to the next ? mark.
    bool ok = valeurs.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !valeurs.isEmpty()) {
        for (const QVariant& v : valeurs)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        m_erreur = q.lastError().text();
    return ok;
}

// A file written before deliveries counted their replays.
bool JournalLivraisons::ajouterEssais()
{
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    if (!q.exec(QStringLiteral("SELECT name FROM pragma_table_info('Livraison') WHERE name = 'Essais'"))) {
        m_erreur = q.lastError().text();
        return false;
    }
    if (q.next())
        return true;
    // Releases the pending SELECT before the table's schema is changed.
    q.finish();
    return executer(QStringLiteral("ALTER TABLE Livraison ADD COLUMN Essais INTEGER NOT NULL DEFAULT 0"), {});
}

// Only one delivery is ever armed at a time, by the process that died.
void JournalLivraisons::reglerArmees(bool porteOuverte)
{
    // Order matters: rows with a proof are made Livree first, and the last update abandons
    // whatever is still Armee. An Armee row with PortePreuve becomes Livree only when porteOuverte
    // is true, Abandonnee otherwise.
    if (porteOuverte)
        executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Etat = ? AND Preuve = ?"), { Livree, Armee, PortePreuve });
    executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Etat = ? AND Preuve = ?"), { Livree, Armee, OuverturePreuve });
    executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Etat = ?"), { Abandonnee, Armee });
    remettreEcartees();
}

bool JournalLivraisons::remettreEcartees()
{
    // Each opening puts every set-aside row back among the delivered ones, with its replay count
    // reset to 0.
    return executer(QStringLiteral("UPDATE Livraison SET Etat = ?, Essais = 0 WHERE Etat = ?"), { Livree, Ecartee });
}

void JournalLivraisons::chargerEmplacements()
{
    // Rebuilt from every row whatever its state, so a slot stays held until its row is removed.
    m_emplacements.clear();
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    if (!q.exec(QStringLiteral("SELECT NoMachine, NoEmpl FROM Livraison"))) {
        m_erreur = q.lastError().text();
        return;
    }
    while (q.next())
        m_emplacements.append({ q.value(0).toInt(), q.value(1).toInt() });
}

QString JournalLivraisons::armer(Livraison l)
{
    if (!ouvert())
        return QString();
    // Any id already in the argument is replaced.
    l.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Utilisateur& u = l.utilisateur;
    const LigneEmplacement& a = l.article;
    const QVariantList valeurs { l.id, Armee, l.preuve, l.noMachine, l.noEmpl, l.date.toString(Qt::ISODateWithMs),
        l.typeMouvement, l.transfertOK, l.idoc ? 1 : 0, u.NoBadge, u.Nom, u.Prenom, u.MatriculeSalarie, u.NomSite, u.NoSite,
        u.NomService, u.NoService, u.Quota, a.Reference, a.Designation, a.NomFamille, a.Famille, a.CodeFournisseur,
        a.Societe, a.PrixAchatUnit, a.Taille, a.RefFournisseur };
    // Ordre is computed inside the INSERT as the highest Ordre plus one, 1 on an empty table,
    // which gives parEtat its oldest-first order.
    QString marques = QStringLiteral("(SELECT COALESCE(MAX(Ordre), 0) + 1 FROM Livraison)");
    // One ? per bound value after the Ordre subquery, matching the column list Ordre, Colonnes.
    for (int i = 0; i < valeurs.size(); ++i)
        marques += QStringLiteral(", ?");
    if (!executer(QStringLiteral("INSERT INTO Livraison (Ordre, %1) VALUES (%2)").arg(Colonnes, marques), valeurs))
        return QString();
    // Appended without reloading; only retirer rebuilds the list from the table.
    m_emplacements.append({ l.noMachine, l.noEmpl });
    return l.id;
}

bool JournalLivraisons::marquerLivree(const QString& id)
{
    // An id that matches no row updates nothing and still returns true.
    return executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Id = ?"), { Livree, id });
}

bool JournalLivraisons::marquerAbandonnee(const QString& id)
{
    return executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Id = ?"), { Abandonnee, id });
}

bool JournalLivraisons::marquerEcartee(const QString& id)
{
    return executer(QStringLiteral("UPDATE Livraison SET Etat = ? WHERE Id = ?"), { Ecartee, id });
}

bool JournalLivraisons::fixerPreuve(const QString& id, int preuve)
{
    return executer(QStringLiteral("UPDATE Livraison SET Preuve = ? WHERE Id = ?"), { preuve, id });
}

int JournalLivraisons::compterEssai(const QString& id)
{
    // An unknown id passes the update but finds no row in the select, so the result is -1.
    if (!executer(QStringLiteral("UPDATE Livraison SET Essais = Essais + 1 WHERE Id = ?"), { id }))
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    q.prepare(QStringLiteral("SELECT Essais FROM Livraison WHERE Id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

bool JournalLivraisons::fixerTransfert(const QString& id, int transfertOK)
{
    return executer(QStringLiteral("UPDATE Livraison SET TransfertOK = ? WHERE Id = ?"), { transfertOK, id });
}

bool JournalLivraisons::retirer(const QString& id)
{
    const bool ok = executer(QStringLiteral("DELETE FROM Livraison WHERE Id = ?"), { id });
    // Reloading drops the removed row's slot while keeping a pair that another row still names.
    if (ok)
        chargerEmplacements();
    return ok;
}

QList<JournalLivraisons::Livraison> JournalLivraisons::parEtat(int etat) const
{
    QList<Livraison> liste;
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    // A failing query yields an empty list and leaves m_erreur untouched, the method being const.
    q.prepare(QStringLiteral("SELECT %1 FROM Livraison WHERE Etat = ? ORDER BY Ordre").arg(ColonnesLues));
    q.addBindValue(etat);
    if (!q.exec())
        return liste;
    while (q.next())
        liste.append(lire(q));
    return liste;
}

bool JournalLivraisons::contient(const QString& id) const
{
    QSqlQuery q(QSqlDatabase::database(m_connexion, false));
    q.prepare(QStringLiteral("SELECT 1 FROM Livraison WHERE Id = ?"));
    q.addBindValue(id);
    // A failing query reads as an absent id.
    return q.exec() && q.next();
}

bool JournalLivraisons::emplacementRetenu(int noMachine, int noEmpl) const
{
    return m_emplacements.contains(QPair<int, int>(noMachine, noEmpl));
}
