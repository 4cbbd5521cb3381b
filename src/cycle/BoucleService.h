#pragma once

#include "core/TypeLecteur.h"
#include "data/PresenceStation.h"

#include <QObject>
#include <QString>

#include <functional>

class ArretStation;
class Automate;
class CycleVente;
class Ecran;
class EnrolementBadge;
class FenetreStation;
class FormatBadge;
class Identification;
class MenuMaintenance;
class Minuterie;
class SourceTrames;
class Station;
class VerificationReseau;

// The service timer TimerLectureCarte and what it drives: at each tick the
// housekeeping that is due, then the badge reader, and for an accepted badge
// one whole vending cycle. TimerEteindreAfficheur switches the reader and
// display supply off three minutes after the last vending cycle.
class BoucleService : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalleMs = 100;
    static constexpr int IntervalleLentMs = 500; // key reader, contactless reader
    static constexpr int IntervalleCarteMs = 1000; // motorised card reader
    static constexpr int IntervalleExtinctionMs = 60000;

    static constexpr int TicsResetLecteur = 12000;
    static constexpr int TicsReseau = 1800;
    static constexpr int TicsPorte = 4;
    static constexpr int TicsMenage = 300;
    static constexpr int TicsExtension = 10;
    static constexpr int TicsInactiviteClavier = 60;
    static constexpr int AttenteConfirmationMs = 20000;

    // Everything the loop reaches beyond the station; null members are
    // simply not called.
    struct Services
    {
        FormatBadge* format = nullptr;
        Identification* identification = nullptr;
        EnrolementBadge* enrolement = nullptr;
        VerificationReseau* reseau = nullptr;
        Ecran* ecran = nullptr;
        ArretStation* arret = nullptr;
        Automate* automate = nullptr;
        SourceTrames* source = nullptr;
        CycleVente* cycleVente = nullptr;
        MenuMaintenance* menuMaintenance = nullptr;
        FenetreStation* fenetre = nullptr;
        // The daily backup check and the extension module's poll.
        std::function<void()> verifierSauvegarde;
        std::function<void()> interrogerExtension;
        // Out of order for want of a database: tries it again.
        std::function<void()> reprendreBase;
    };

    BoucleService(Station& station, const Services& services, QObject* parent = nullptr);

    Services& services() { return m_services; }

    Minuterie* TimerLectureCarte() const { return m_timerLectureCarte; }
    Minuterie* TimerEteindreAfficheur() const { return m_timerEteindreAfficheur; }

    // Arms the supply switch-off (counted from now); disarming stops it.
    void armerExtinction();
    void desarmerExtinction();

    // One tick of each timer (what the timers run).
    void TimerLectureCarte_Timer();
    void TimerEteindreAfficheur_Timer();

private:
    enum class Suite
    {
        Continuer,
        FinDuTic,
    };

    void tic();
    void ticEnPanne();
    void verifierReseau();
    void signalerPresence(bool enService);
    bool arretDemande();
    void resetLecteur();
    Suite menage();
    QString lireBadge(Suite& suite);
    QString saisieMatricule(Suite& suite);
    bool attendreConfirmation();
    void cycleVente(const QString& trame);
    void refuser(const QString& ligne1, const QString& ligne2);
    void retirerCle();
    void ouvrirMaintenance();

    TypeLecteur typeLecteur() const;
    void raz_tpv(int valeur) const;

    Station& m_station;
    Services m_services;
    Minuterie* m_timerLectureCarte;
    Minuterie* m_timerEteindreAfficheur;

    qint32 m_compteurResetLecteur = 0;
    qint16 m_compteurReseau = 0;
    qint16 m_compteurPorte = 0;
    qint16 m_compteurAttente = 0;
    qint16 m_compteurMenage = 0;
    qint16 m_compteurExtension = 0;
    qint16 m_compteurPanne = 0;
    int m_compteurExtinction = 0;
    PresenceStation m_presence;
    // Whether the last heartbeat was written: a database out of reach is
    // logged once, not every minute.
    bool m_presenceEcrite = true;
};
