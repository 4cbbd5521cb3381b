/*
 * Runs the station's daily jobs from a periodic check: VerifierSauvegarde works out the alert and
 * night times, opens each schedule at most once per date in EtatNuit when its window is reached,
 * and builds a list of Travail entries, each a name with a launcher. lancerSuivants starts them in
 * order, one at a time. demarrer marks the job in m_enCours; terminer clears it, records the
 * outcome and, for a job that ended on a worker, chains the next. sauvegarder is the backup job:
 * the dialect writes the file, then copier puts copies on the removable drive found by
 * InitSauvegardeSurCleUSB and in CheminSauvegarde.
 */
#include "data/Sauvegarde.h"

#include "core/Diagnostic.h"
#include "core/GardeValeur.h"
#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/TachesQuotidiennes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cstdio>

namespace {

const QString SectionBase = QStringLiteral("Base de donn\u00e9e");
// Program names keyed in EtatNuit; ouvrirSiDu opens each of them at most once per date.
const QString ProgrammeNuit = QStringLiteral("Nuit");
const QString ProgrammeAlerte = QStringLiteral("AlerteStock");
const QString NomSauvegarde = QStringLiteral("SauvegarderBase");

// Tries hours, minutes and seconds first, then hours and minutes, on the trimmed text. "02:30"
// fails "H:m:s" and gives 02:30:00 with "H:m"; text matching neither format gives an invalid
// QTime, which the callers log.
QTime lireHeure(const QString& texte)
{
    for (const char* format : { "H:m:s", "H:m" }) {
        const QTime heure = QTime::fromString(texte.trimmed(), QLatin1String(format));
        if (heure.isValid())
            return heure;
    }
    return QTime();
}

// Mount points in /proc/mounts escape blanks and a few other characters as
// a backslash and three octal digits.
QString decoderMontage(const QByteArray& champ)
{
    // Each backslash followed by three octal digits becomes one byte: "/media/cle\040usb" decodes
    // to "/media/cle usb". A backslash whose next three characters are not octal, or that has
    // fewer than three characters after it, is kept as it is.
    QByteArray clair;
    for (int i = 0; i < champ.size(); ++i) {
        if (champ.at(i) == '\\' && i + 3 < champ.size()) {
            bool ok = false;
            const int code = champ.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                clair.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        clair.append(champ.at(i));
    }
    return QString::fromUtf8(clair);
}

// Empty on any open failure, so a removable flag that cannot be read never equals "1".
QByteArray lireFichier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return QByteArray();
    return fichier.readAll();
}

// A file name in a folder of the server's host, with that folder's own separator.
QString joindre(const QString& dossier, const QString& nom)
{
    // The folder is on the server's host, which may use backslashes. A folder with backslashes and
    // no slash takes '\', any other takes '/'. "D:\Sav" with "f.dat" gives "D:\Sav\f.dat";
    // "/srv/sav/" already ends with its separator and gets none added.
    const QChar separateur = dossier.contains(QLatin1Char('\\')) && !dossier.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                                        : QLatin1Char('/');
    QString chemin = dossier;
    if (!chemin.endsWith(separateur))
        chemin += separateur;
    return chemin + nom;
}

} // namespace

// The record is kept in the file named EtatNuit::NomFichier, resolved through the station's
// chemin.
Sauvegarde::Sauvegarde(Station& station, TachesQuotidiennes& taches)
    : m_station(station)
    , m_taches(taches)
    , m_etat(station.chemin(QLatin1String(EtatNuit::NomFichier)))
{
}

QString Sauvegarde::nomFichier(const QString& nomBase)
{
    // Nom "STOCK" gives "SauvegardeSTOCK.dat". The same name is used on the server, in the local
    // folder and for every copy.
    return QStringLiteral("Sauvegarde") + nomBase + QStringLiteral(".dat");
}

bool Sauvegarde::estDu(const QTime& heure, const QTime& debut)
{
    // Times are compared within one day, with no wrap past midnight. With debut 17:12, 17:12:00 is
    // not due (gap 0), 17:22:04.800 is due (gap 604800) and 17:22:04.801 is not. A debut of 23:58
    // never matches 00:03.
    const int ecart = heure.msecsSinceStartOfDay() - debut.msecsSinceStartOfDay();
    return ecart > 0 && ecart <= FenetreMs;
}

void Sauvegarde::setSourcesSysteme(const QString& montages, const QString& sys)
{
    m_montages = montages;
    m_sys = sys;
}

void Sauvegarde::VerifierSauvegarde()
{
    const QString contexte = QStringLiteral("VerifierSauvegarde");
    const JournalErreurs& journal = m_station.journal();
    const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
    const QDateTime maintenant = m_station.horloge().maintenant();
    const QDate aujourdhui = maintenant.date();

    const int numero = FnVeradav::LireIniInteger(ini, QStringLiteral("Machine"), QStringLiteral("Numero Machine"), 1, &journal);
    // The alert time is 17 hours and (station number + 11) minutes, which spreads stations over
    // the hour. Number 1, the default, gives 17:12; number 48 gives 17:59; number 49 gives
    // "17:60", which lireHeure rejects.
    const QString texteAlerte = QStringLiteral("17:") + QString::number(numero + 11);
    const QTime heureAlerte = numero + 11 >= 0 ? lireHeure(texteAlerte) : QTime();
    // An invalid alert time ends this check before the night jobs are looked at.
    if (!heureAlerte.isValid()) {
        journal.EcrireErreur(contexte, QStringLiteral("heure d'alerte invalide : ") + texteAlerte);
        return;
    }
    ouvrirSiDu(ProgrammeAlerte, heureAlerte, maintenant);
    QList<Travail> travaux;
    // Once the program is opened for today, its jobs are listed on every later check of that date,
    // not just inside the window, so unfinished or failed ones are offered again.
    if (m_etat.ouverture(ProgrammeAlerte) == aujourdhui)
        travaux << travail(TachesQuotidiennes::Tache::VerifierAlertStock);

    // Night jobs run only on the server station. Their time falls back to 02:30 when the ini has
    // none.
    if (m_station.parametres.MachineServeur) {
        const QString texteNuit = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("HeureSauvegarde"), QStringLiteral("02:30"), &journal);
        const QTime heureNuit = lireHeure(texteNuit);
        if (heureNuit.isValid())
            ouvrirSiDu(ProgrammeNuit, heureNuit, maintenant);
        else
            journal.EcrireErreur(contexte, QStringLiteral("HeureSauvegarde invalide : ") + texteNuit);
        if (m_etat.ouverture(ProgrammeNuit) == aujourdhui)
            travaux << travauxNuit();
    }
    // Kept for terminer, which chains the next job from this list when a job ends on its worker.
    m_travaux = travaux;
    lancerSuivants(travaux);
}

QStringList Sauvegarde::nomsTaches()
{
    using T = TachesQuotidiennes::Tache;
    QStringList noms;
    // Lists all five task names in enum order, then the backup, whatever this station's settings
    // are.
    for (T tache : { T::VerifierAlertStock, T::TransfertSAPValdorian, T::ImportSalarieSAP, T::ExportConsommationMeridiane, T::ImportSalarieMeridiane })
        noms << TachesQuotidiennes::nom(tache);
    return noms << NomSauvegarde;
}

QList<Sauvegarde::Travail> Sauvegarde::travauxNuit()
{
    using T = TachesQuotidiennes::Tache;
    const Parametres& p = m_station.parametres;
    QList<Travail> travaux;
    // TransfertSAP takes precedence over MERIDIANE. The integration jobs come before the backup in
    // the list, so the backup starts only once they have ended.
    if (p.TransfertSAP)
        travaux << travail(p.VALDORIAN ? T::TransfertSAPValdorian : T::ImportSalarieSAP);
    else if (p.MERIDIANE)
        travaux << travail(T::ExportConsommationMeridiane) << travail(T::ImportSalarieMeridiane);
    if (p.SauvegardeAutomatique) {
        // The backup runs in place: sauvegarder returns, then fin reports the outcome and reason
        // before the launcher returns.
        travaux << Travail { NomSauvegarde, [this](const TachesQuotidiennes::Fin& fin) {
                                QString raison;
                                const bool reussi = sauvegarder(raison);
                                fin(reussi, raison);
                            } };
    }
    return travaux;
}

Sauvegarde::Travail Sauvegarde::travail(TachesQuotidiennes::Tache tache) const
{
    // The launcher keeps `this` and the task. Each run of a TransfertSAPValdorian job first writes
    // a timestamp line to the error journal under "transfertSAP".
    return { TachesQuotidiennes::nom(tache), [this, tache](const TachesQuotidiennes::Fin& fin) {
                if (tache == TachesQuotidiennes::Tache::TransfertSAPValdorian) {
                    m_station.journal().EcrireErreur(QStringLiteral("transfertSAP"),
                        m_station.horloge().maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
                }
                m_taches.lancer(tache, fin);
            } };
}

void Sauvegarde::ouvrirSiDu(const QString& programme, const QTime& heure, const QDateTime& maintenant)
{
    // Nothing is written outside the window or when the program is already open for today, so
    // repeated checks inside the window open it once. A failed write is logged and not retried
    // here.
    if (!estDu(maintenant.time(), heure) || m_etat.ouverture(programme) == maintenant.date())
        return;
    QString erreur;
    if (!m_etat.ouvrir(programme, maintenant.date(), erreur))
        noterErreurEtat(erreur);
}

void Sauvegarde::lancerSuivants(const QList<Travail>& travaux)
{
    // Stops at the first job still running, so at most one runs at a time. A job that ended in
    // place has already cleared m_enCours, and the loop goes on to the next. A job starts only
    // when EtatNuit::aLancer accepts it for the current time.
    for (const Travail& t : travaux) {
        if (!m_enCours.isEmpty())
            return;
        if (m_etat.aLancer(t.nom, m_station.horloge().maintenant()))
            demarrer(t);
    }
}

void Sauvegarde::demarrer(const Travail& t)
{
    QString erreur;
    // The start is recorded before the launch. If recording fails, the failure is logged and the
    // job still runs.
    if (!m_etat.commencer(t.nom, m_station.horloge().maintenant(), erreur))
        noterErreurEtat(erreur);
    // Set before the launch, so that a fin called during it matches this name in terminer.
    m_enCours = t.nom;
    qCInfo(diagData).noquote() << "daily job" << t.nom << "started";
    const QString nom = t.nom;
    // m_lancement marks that terminer may be called from inside this launch. In that case terminer
    // leaves the next start to the loop in lancerSuivants instead of recursing.
    const GardeValeur<bool> lancement(m_lancement, true);
    try {
        // The name is captured by value because `t` belongs to a list that the next check may
        // replace before a worker's end arrives.
        t.lancer([this, nom](bool reussi, const QString& raison) { terminer(nom, reussi, raison); });
    } catch (const std::exception& exception) {
        const QString raison = QStringLiteral("exception : ") + QString::fromLocal8Bit(exception.what());
        m_station.journal().EcrireErreur(nom, raison);
        terminer(nom, false, raison);
    } catch (...) {
        const QString raison = QStringLiteral("exception inconnue");
        m_station.journal().EcrireErreur(nom, raison);
        terminer(nom, false, raison);
    }
}

void Sauvegarde::terminer(const QString& nom, bool reussi, const QString& raison)
{
    // Only the job in progress can end. A call for another name, or any call after the name was
    // cleared, does nothing.
    if (m_enCours != nom)
        return;
    m_enCours.clear();
    QString erreur;
    if (!m_etat.terminer(nom, m_station.horloge().maintenant(), reussi, raison, erreur))
        noterErreurEtat(erreur);
    qCInfo(diagData).noquote() << "daily job" << nom << (reussi ? QStringLiteral("done") : QStringLiteral("failed: ") + raison);
    const EtatNuit::Fiche fiche = m_etat.derniere(nom);
    // When a failed job reaches EssaisMax attempts, one journal line records that it is given up
    // for the day.
    if (!reussi && fiche.essais >= EtatNuit::EssaisMax) {
        m_station.journal().EcrireErreur(QStringLiteral("VerifierSauvegarde"),
            QStringLiteral("%1 abandonné pour aujourd'hui après %2 essais : %3").arg(nom).arg(fiche.essais).arg(raison));
    }
    // A job that ended on its worker lets the next one start at once rather
    // than at the next check.
    if (!m_lancement)
        lancerSuivants(m_travaux);
}

void Sauvegarde::noterErreurEtat(const QString& erreur) const
{
    // Every failure of the record file is logged under the check's context, prefixed with the
    // file's name.
    m_station.journal().EcrireErreur(QStringLiteral("VerifierSauvegarde"), QLatin1String(EtatNuit::NomFichier) + QStringLiteral(" : ") + erreur);
}

void Sauvegarde::SauvegarderBase()
{
    // The reason is dropped here because sauvegarder has already written it to the journal.
    QString raison;
    sauvegarder(raison);
}

bool Sauvegarde::sauvegarder(QString& raison)
{
    // Backups switched off means nothing to do. This counts as success, so the job is recorded as
    // done.
    if (!m_station.parametres.SauvegardeAutomatique)
        return true;
    const QString contexte = QStringLiteral("SauvegarderBase");
    const JournalErreurs& journal = m_station.journal();
    auto echec = [&](const QString& texte) {
        journal.EcrireErreur(contexte, texte);
        raison = texte;
        return false;
    };
    Base* base = m_station.base();
    if (!base || !base->estOuverte())
        return echec(QStringLiteral("base de données non ouverte"));

    // The station folder with its spaces removed is used when RepertoireAccessible accepts it,
    // otherwise the folder as it is. For example, "/opt/ma station" becomes "/opt/mastation".
    QString local = QString(m_station.dossier()).remove(QLatin1Char(' '));
    if (!FnVeradav::RepertoireAccessible(local))
        local = m_station.dossier();
    const QString nom = nomFichier(m_station.parametres.Nom);
    // The previous backup is replaced only by a complete new one: the dialect
    // writes beside it and renames (SQLite) or overwrites it (SQL Server, WITH INIT).
    QString fichier = QDir(local).filePath(nom);
    // ecrit is where the dialect writes the backup and fichier is where this station reads it
    // back. They are the same path unless the dialect backs up on the server.
    QString ecrit = fichier;
    if (base->dialecte().sauvegardeSurServeur()) {
        // The server writes the file on its own host, in its own folder; the
        // station takes its copies from where it sees that folder.
        const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
        // Both folders default to the local one when the ini leaves them out, so a server on this
        // same host needs no setting.
        const QString serveur = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeServeur"), local, &journal);
        const QString vu = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeLocal"), local, &journal);
        ecrit = joindre(serveur, nom);
        fichier = QDir(vu).filePath(nom);
    }
    QSqlDatabase db = base->connexion();
    QString erreur;
    qCInfo(diagData).noquote() << "backup of" << base->description() << "into" << ecrit;
    // The horloge is passed along; the PostgreSQL dialect uses it to keep the station running
    // while it waits for pg_dump.
    if (!base->dialecte().sauvegarder(db, m_station.parametres.Nom, ecrit, m_station.horloge(), erreur)) {
        qCInfo(diagData).noquote() << "backup failed:" << erreur;
        return echec(erreur);
    }
    // The copies are taken from fichier. If the server's folder and this station's view of it do
    // not match, the backup counts as failed.
    if (!QFileInfo::exists(fichier))
        return echec(QStringLiteral("sauvegarde écrite en ") + ecrit + QStringLiteral(" mais introuvable en ") + fichier + QStringLiteral(" : copies non faites"));
    qCInfo(diagData) << "backup done";

    // A target that fails is logged; the other still gets its copy. The
    // backup itself is made: a copy that fails does not make it run again.
    if (InitSauvegardeSurCleUSB())
        copier(fichier, m_cibleAmovible);
    // An empty CheminSauvegarde means no second copy. A folder that is not writable is logged and
    // skipped.
    const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
    const QString chemin = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("CheminSauvegarde"), QString(), &journal);
    if (chemin.isEmpty())
        return true;
    if (!FnVeradav::RepertoireAccessible(chemin)) {
        journal.EcrireErreur(contexte, QStringLiteral("dossier non accessible en écriture : ") + chemin);
        return true;
    }
    copier(fichier, chemin);
    return true;
}

bool Sauvegarde::copier(const QString& source, const QString& dossier)
{
    const QString contexte = QStringLiteral("SauvegarderBase");
    const JournalErreurs& journal = m_station.journal();
    // The copy keeps the backup's file name inside `dossier`.
    const QString cible = QDir(dossier).filePath(QFileInfo(source).fileName());
    // Copied under a temporary name first: a full or read-only drive keeps
    // its previous copy and never shows a truncated file under the backup's name.
    const QString provisoire = cible + QStringLiteral(".tmp");
    // A .tmp left over from an earlier attempt is removed first, since QFile::copy does not
    // overwrite an existing file.
    QFile::remove(provisoire);
    if (!QFile::copy(source, provisoire)) {
        QFile::remove(provisoire);
        journal.EcrireErreur(contexte, QStringLiteral("copie impossible vers ") + cible);
        return false;
    }
    // Renamed over the previous copy: there is always one complete copy.
    if (std::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(cible).constData()) != 0) {
        QFile::remove(provisoire);
        journal.EcrireErreur(contexte, QStringLiteral("copie impossible vers ") + cible);
        return false;
    }
    return true;
}

bool Sauvegarde::InitSauvegardeSurCleUSB()
{
    // Cleared first, so a failed scan leaves no stale target.
    m_cibleAmovible.clear();
    QFile montages(m_montages);
    if (!montages.open(QIODevice::ReadOnly)) {
        m_station.journal().EcrireErreur(QStringLiteral("InitSauvegardeSurCleUSB"), montages.errorString() + QStringLiteral(" : ") + m_montages);
        return false;
    }
    bool trouve = false;
    const QList<QByteArray> lignes = montages.readAll().split('\n');
    for (const QByteArray& ligne : lignes) {
        // In each line of the mounts file the first field is the device and the second is the
        // mount point. Lines without both, or whose device is not under /dev/, are skipped.
        const QList<QByteArray> champs = ligne.simplified().split(' ');
        if (champs.size() < 2 || !champs.at(0).startsWith("/dev/"))
            continue;
        const QString peripherique = QString::fromUtf8(champs.at(0));
        const QFileInfo lien(peripherique);
        // A device given as a link, for example under /dev/disk/by-uuid, is followed to its kernel
        // name, such as sdb1.
        const QString nom = lien.exists() ? QFileInfo(lien.canonicalFilePath()).fileName() : lien.fileName();
        // Floppy drives (the old drive A:) never receive the backup.
        if (nom.startsWith(QLatin1String("fd")))
            continue;
        QString disque = nom;
        // A partition's entry in /sys/class/block holds a "partition" file and sits inside its
        // disk's folder, so sdb1 leads to sdb. The removable flag is then read on the disk.
        const QString entree = QFileInfo(m_sys + QStringLiteral("/class/block/") + nom).canonicalFilePath();
        if (!entree.isEmpty() && QFileInfo::exists(entree + QStringLiteral("/partition")))
            disque = QFileInfo(QFileInfo(entree).absolutePath()).fileName();
        const QByteArray amovible = lireFichier(m_sys + QStringLiteral("/block/") + disque + QStringLiteral("/removable")).trimmed();
        // Only "1" marks a removable disk; an unreadable flag reads as empty and is skipped.
        if (amovible != "1")
            continue;
        // The mount point is decoded from its escaped form before it is used as a folder.
        m_cibleAmovible = decoderMontage(champs.at(1));
        trouve = true;
    }
    return trouve;
}
