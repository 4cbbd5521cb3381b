#pragma once

#include "core/FichierIni.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The record of the daily jobs, kept in EtatNuit.ini in the station folder
// so that a restart on the same day knows what already ran: per job, the day
// of its last run, its state, the attempts made, the reason of its last
// failure and when it may be tried again; per schedule (the night, the stock
// alert), the day its window last opened.
//
// A job is counted as attempted as soon as it starts: a run that a crash or
// a stop cuts short stays "en cours" in the file, and the next start treats
// it as a failed attempt. A job that crashes the process therefore cannot
// make it re-run for ever.
class EtatNuit
{
public:
    enum class Etat
    {
        NonCommence,
        EnCours,
        Fait,
        Echec,
    };

    struct Fiche
    {
        QDate jour;
        Etat etat = Etat::NonCommence;
        int essais = 0;
        QString raison;
        QDateTime debut;
        QDateTime fin;
        QDateTime prochainEssai;
    };

    static constexpr const char* NomFichier = "EtatNuit.ini";
    // Attempts a job gets on one day, and the pause after the first failure
    // (doubled after each further one: 1, 2, 4 min).
    static constexpr int EssaisMax = 4;
    static constexpr qint64 PauseInitialeS = 60;

    // Loads the file (a missing or unreadable one gives empty records).
    explicit EtatNuit(const QString& fichier);

    // The record of `tache`; a record of another day reads as not started.
    Fiche fiche(const QString& tache, const QDate& jour) const;
    // Every recorded job, as last written, whatever its day.
    Fiche derniere(const QString& tache) const;
    QDate ouverture(const QString& programme) const;

    // Each writes the file at once; false (with the reason) when it could not.
    bool commencer(const QString& tache, const QDateTime& maintenant, QString& erreur);
    bool terminer(const QString& tache, const QDateTime& maintenant, bool reussi, const QString& raison, QString& erreur);
    bool ouvrir(const QString& programme, const QDate& jour, QString& erreur);

    // Whether `tache` may start now, on a day its schedule is open: never
    // started that day, or failed (or cut short) with attempts left and its
    // pause over.
    bool aLancer(const QString& tache, const QDateTime& maintenant) const;

    static qint64 pauseApres(int essais);
    static QString texteEtat(Etat etat);
    // One line per job for a person: what ran, when, and why it failed.
    QStringList resume(const QStringList& taches) const;

private:
    bool enregistrer(QString& erreur);
    void ecrireFiche(const QString& tache, const Fiche& fiche);

    QString m_fichier;
    FichierIni m_ini;
};
