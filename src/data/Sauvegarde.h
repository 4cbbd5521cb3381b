#pragma once

#include "data/EtatNuit.h"
#include "data/TachesQuotidiennes.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class Station;

// The daily jobs of the station: the stock alert of every station and, on
// the server station, the nightly integration jobs and the database backup
// with its copies to a removable drive and to CheminSauvegarde.
//
// Each job runs at most once a day to success. The window of its schedule
// (the night at HeureSauvegarde, the alert at 17:NN) opens the day; then
// the jobs start one at a time, in order. A job that fails or throws is
// recorded as failed with its reason and tried again after a pause that
// doubles each time (1, 2, 4 min, at most EtatNuit::EssaisMax attempts that
// day), while the jobs after it go on. The record (EtatNuit.ini) survives a
// restart: a job done is not run again that day.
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
    // Never throws: a job's exception is that job's failure.
    void VerifierSauvegarde();
    // Backs the database up into the local folder, then copies the file to
    // the removable drive and to CheminSauvegarde. Only with SauvegardeAutomatique.
    void SauvegarderBase();
    // True when a mounted removable drive exists; its mount point becomes
    // the removable target (the last one listed wins).
    bool InitSauvegardeSurCleUSB();
    QString cibleAmovible() const { return m_cibleAmovible; }

    // The jobs of this station's settings, in the order they run.
    static QStringList nomsTaches();
    const EtatNuit& etat() const { return m_etat; }
    // The job started and not yet ended, if any.
    QString enCours() const { return m_enCours; }

    // Where the mounted file systems and the block devices are described
    // (/proc/mounts and /sys by default).
    void setSourcesSysteme(const QString& montages, const QString& sys);

private:
    struct Travail
    {
        QString nom;
        std::function<void(const TachesQuotidiennes::Fin&)> lancer;
    };

    QList<Travail> travauxNuit();
    Travail travail(TachesQuotidiennes::Tache tache) const;
    void ouvrirSiDu(const QString& programme, const QTime& heure, const QDateTime& maintenant);
    void lancerSuivants(const QList<Travail>& travaux);
    void demarrer(const Travail& travail);
    void terminer(const QString& nom, bool reussi, const QString& raison);
    void noterErreurEtat(const QString& erreur) const;
    bool sauvegarder(QString& raison);
    bool copier(const QString& source, const QString& dossier);

    Station& m_station;
    TachesQuotidiennes& m_taches;
    EtatNuit m_etat;
    QString m_enCours;
    // The jobs of the last check, for the one that follows a job ended on its worker.
    QList<Travail> m_travaux;
    bool m_lancement = false;
    QString m_cibleAmovible;
    QString m_montages = QStringLiteral("/proc/mounts");
    QString m_sys = QStringLiteral("/sys");
};
