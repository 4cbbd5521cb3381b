#include "data/Sauvegarde.h"

#include "core/Diagnostic.h"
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
    const QChar separateur = dossier.contains(QLatin1Char('\\')) && !dossier.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                                   : QLatin1Char('/');
    QString chemin = dossier;
    if (!chemin.endsWith(separateur))
        chemin += separateur;
    return chemin + nom;
}

} // namespace

Sauvegarde::Sauvegarde(Station& station, TachesQuotidiennes& taches)
    : m_station(station)
    , m_taches(taches)
{
}

QString Sauvegarde::nomFichier(const QString& nomBase)
{
    return QStringLiteral("Sauvegarde") + nomBase + QStringLiteral(".dat");
}

bool Sauvegarde::estDu(const QTime& heure, const QTime& debut)
{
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
    const QString texteAlerte = QStringLiteral("17:") + QString::number(numero + 11);
    const QTime heureAlerte = numero + 11 >= 0 ? lireHeure(texteAlerte) : QTime();
    if (!heureAlerte.isValid()) {
        journal.EcrireErreur(contexte, QStringLiteral("heure d'alerte invalide : ") + texteAlerte);
        return;
    }
    if (estDu(maintenant.time(), heureAlerte) && aujourdhui != m_derniereAlerte) {
        m_derniereAlerte = aujourdhui;
        m_taches.VerifierAlertStock();
    }

    const Parametres& p = m_station.parametres;
    if (!p.MachineServeur)
        return;
    const QString texteNuit = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("HeureSauvegarde"), QStringLiteral("02:30"), &journal);
    const QTime heureNuit = lireHeure(texteNuit);
    if (!heureNuit.isValid()) {
        journal.EcrireErreur(contexte, QStringLiteral("HeureSauvegarde invalide : ") + texteNuit);
        return;
    }
    if (!estDu(maintenant.time(), heureNuit) || aujourdhui == m_derniereNuit)
        return;
    if (p.TransfertSAP) {
        if (p.VALDORIAN) {
            journal.EcrireErreur(QStringLiteral("transfertSAP"), maintenant.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
            m_taches.TransfertSAPValdorian();
        } else {
            m_taches.ImportSalarieSAP();
        }
    } else if (p.MERIDIANE) {
        m_taches.ExportConsommationMeridiane();
        m_taches.ImportSalarieMeridiane();
    }
    SauvegarderBase();
    m_derniereNuit = aujourdhui;
}

void Sauvegarde::SauvegarderBase()
{
    if (!m_station.parametres.SauvegardeAutomatique)
        return;
    const QString contexte = QStringLiteral("SauvegarderBase");
    const JournalErreurs& journal = m_station.journal();
    Base* base = m_station.base();
    if (!base || !base->estOuverte()) {
        journal.EcrireErreur(contexte, QStringLiteral("base de données non ouverte"));
        return;
    }

    QString local = QString(m_station.dossier()).remove(QLatin1Char(' '));
    if (!FnVeradav::RepertoireAccessible(local))
        local = m_station.dossier();
    const QString nom = nomFichier(m_station.parametres.Nom);
    // The previous backup is replaced only by a complete new one: the dialect
    // writes beside it and renames (SQLite) or overwrites it (SQL Server, WITH INIT).
    QString fichier = QDir(local).filePath(nom);
    QString ecrit = fichier;
    if (base->dialecte().sauvegardeSurServeur()) {
        // The server writes the file on its own host, in its own folder; the
        // station takes its copies from where it sees that folder.
        const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
        const QString serveur = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeServeur"), local, &journal);
        const QString vu = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("DossierSauvegardeLocal"), local, &journal);
        ecrit = joindre(serveur, nom);
        fichier = QDir(vu).filePath(nom);
    }
    QSqlDatabase db = base->connexion();
    QString erreur;
    qCInfo(diagData).noquote() << "backup of" << base->description() << "into" << ecrit;
    if (!base->dialecte().sauvegarder(db, m_station.parametres.Nom, ecrit, m_station.horloge(), erreur)) {
        journal.EcrireErreur(contexte, erreur);
        qCInfo(diagData).noquote() << "backup failed:" << erreur;
        return;
    }
    if (!QFileInfo::exists(fichier)) {
        journal.EcrireErreur(contexte, QStringLiteral("sauvegarde écrite en ") + ecrit + QStringLiteral(" mais introuvable en ") + fichier
                + QStringLiteral(" : copies non faites"));
        return;
    }
    qCInfo(diagData) << "backup done";

    // A target that fails is logged; the other still gets its copy.
    if (InitSauvegardeSurCleUSB())
        copier(fichier, m_cibleAmovible);
    const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
    const QString chemin = FnVeradav::LireIniString(ini, SectionBase, QStringLiteral("CheminSauvegarde"), QString(), &journal);
    if (chemin.isEmpty())
        return;
    if (!FnVeradav::RepertoireAccessible(chemin)) {
        journal.EcrireErreur(contexte, QStringLiteral("dossier non accessible en écriture : ") + chemin);
        return;
    }
    copier(fichier, chemin);
}

bool Sauvegarde::copier(const QString& source, const QString& dossier)
{
    const QString contexte = QStringLiteral("SauvegarderBase");
    const JournalErreurs& journal = m_station.journal();
    const QString cible = QDir(dossier).filePath(QFileInfo(source).fileName());
    // Copied under a temporary name first: a full or read-only drive keeps
    // its previous copy and never shows a truncated file under the backup's name.
    const QString provisoire = cible + QStringLiteral(".tmp");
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
    m_cibleAmovible.clear();
    QFile montages(m_montages);
    if (!montages.open(QIODevice::ReadOnly)) {
        m_station.journal().EcrireErreur(QStringLiteral("InitSauvegardeSurCleUSB"), montages.errorString() + QStringLiteral(" : ") + m_montages);
        return false;
    }
    bool trouve = false;
    const QList<QByteArray> lignes = montages.readAll().split('\n');
    for (const QByteArray& ligne : lignes) {
        const QList<QByteArray> champs = ligne.simplified().split(' ');
        if (champs.size() < 2 || !champs.at(0).startsWith("/dev/"))
            continue;
        const QString peripherique = QString::fromUtf8(champs.at(0));
        const QFileInfo lien(peripherique);
        const QString nom = lien.exists() ? QFileInfo(lien.canonicalFilePath()).fileName() : lien.fileName();
        // Floppy drives (the old drive A:) never receive the backup.
        if (nom.startsWith(QLatin1String("fd")))
            continue;
        QString disque = nom;
        const QString entree = QFileInfo(m_sys + QStringLiteral("/class/block/") + nom).canonicalFilePath();
        if (!entree.isEmpty() && QFileInfo::exists(entree + QStringLiteral("/partition")))
            disque = QFileInfo(QFileInfo(entree).absolutePath()).fileName();
        const QByteArray amovible = lireFichier(m_sys + QStringLiteral("/block/") + disque + QStringLiteral("/removable")).trimmed();
        if (amovible != "1")
            continue;
        m_cibleAmovible = decoderMontage(champs.at(1));
        trouve = true;
    }
    return trouve;
}
