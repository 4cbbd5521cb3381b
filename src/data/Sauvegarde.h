#pragma once

#include <QDate>
#include <QString>

class Station;
class TachesQuotidiennes;

// The daily jobs of the station: the stock alert of every station and, on
// the server station, the nightly integration jobs and the database backup
// with its copies to a removable drive and to CheminSauvegarde.
class Sauvegarde
{
public:
    // A job is due in the 0.007 day (604.8 s) after its time, its time excluded.
    static constexpr int FenetreMs = 604800;

    Sauvegarde(Station& station, TachesQuotidiennes& taches);

    // "Sauvegarde" + Nom + ".dat".
    static QString nomFichier(const QString& nomBase);
    // Whether `heure` lies in the window after `debut`.
    static bool estDu(const QTime& heure, const QTime& debut);

    // Cheap when nothing is due; called every 30 s by the service loop.
    void VerifierSauvegarde();
    // Backs the database up into the local folder, then copies the file to
    // the removable drive and to CheminSauvegarde. Only with SauvegardeAutomatique.
    void SauvegarderBase();
    // True when a mounted removable drive exists; its mount point becomes
    // the removable target (the last one listed wins).
    bool InitSauvegardeSurCleUSB();
    QString cibleAmovible() const { return m_cibleAmovible; }

    // Where the mounted file systems and the block devices are described
    // (/proc/mounts and /sys by default).
    void setSourcesSysteme(const QString& montages, const QString& sys);

private:
    bool copier(const QString& source, const QString& dossier);

    Station& m_station;
    TachesQuotidiennes& m_taches;
    QDate m_derniereAlerte;
    QDate m_derniereNuit;
    QString m_cibleAmovible;
    QString m_montages = QStringLiteral("/proc/mounts");
    QString m_sys = QStringLiteral("/sys");
};
