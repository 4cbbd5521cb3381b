#pragma once

#include "integration/Email.h"
#include "integration/RasFunction.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Minuterie;
class Station;

// The station's mails: a subject and a body sent to the one or two
// recipients of [Email] in automat.ini through the mailer, over dial-up when
// the station has it, with the dialogue of the last mail kept in
// Emaillog.txt of the station folder.
//
// Nothing here blocks: EnvoyerEmail returns at once and the mail goes out
// while the station keeps serving. A mail asked for while another is in
// flight (a test mail during the stock alert) is sent after it.
//
// Each reply of the relay (its greeting included) has its own bounded wait:
// a slow relay still delivers, a silent one fails that recipient, noted in
// Emaillog.txt and the error log, as is every message the relay did not
// accept.
//
// [Email] keys beyond the addresses and the login: Securite = NON (default),
// STARTTLS or TLS (port 465); CertificatServeur = a PEM file (relative to
// the station folder) trusted beside the system's store, for a site's own
// relay. Dial-up: RepertoireModem, CommandeComposer, CommandeRaccrocher,
// CommandeLienModem, DelaiModem (see RasFunction).
class Notifications : public QObject
{
    Q_OBJECT

public:
    // How long each reply of the relay may take (key DelaiReponse, in
    // seconds), and the pause before a dial-up link is hung up.
    static constexpr int DelaiReponseParDefautS = 30;
    static constexpr int AttenteRaccrochageMs = 5000;
    static constexpr const char* NomJournal = "Emaillog.txt";
    static constexpr const char* Section = "Email";
    static constexpr const char* ServeurParDefaut = "smtp.exemple.local";
    static constexpr const char* ExpediteurParDefaut = "distributeur-epi@exemple.local";
    // The dial-up entry is the phonebook entry named like this.
    static constexpr const char* EntreeModem = "free";

    explicit Notifications(Station& station, QObject* parent = nullptr);
    ~Notifications() override;

    void EnvoyerEmail(const QString& sujet, const QString& corps);
    // The "Test Email" button: subject "DA EPI", body "Test Email" and the
    // date and time of now.
    void envoyerTest();
    static QString corpsTest(const QDateTime& instant);

    // True from EnvoyerEmail until the last mail asked for is done.
    bool occupe() const { return m_phase != Phase::Libre; }
    const QString& JournalEmail() const { return m_journal; }
    bool AuthentificationSmtp() const { return m_authentification; }
    Email& Email1() { return m_email; }
    RasFunction& ras() { return m_ras; }

signals:
    // ProgressBar1 (sending) and ProgressBar2 (attachment encoding).
    void progressionEnvoi(int pourcentage);
    void progressionEncodage(int pourcentage);
    // One EnvoyerEmail is done and Emaillog.txt written: of `destinataires`
    // messages started, `acceptes` were accepted by the server.
    void envoiTermine(int acceptes, int destinataires);

private:
    enum class Phase
    {
        Libre,
        Composition,
        Envoi,
        Raccrochage
    };

    struct Demande
    {
        QString sujet;
        QString corps;
    };

    struct Reglages
    {
        QString serveur;
        int port = 25;
        QStringList destinataires;
        QString expediteur;
        QString utilisateur;
        QString motPasse;
        Email::Securite securite = Email::Securite::Aucune;
        QList<QSslCertificate> certificats;
        int delaiReponseMs = DelaiReponseParDefautS * 1000;
    };

    void demarrerSuivante();
    void modemCompose(int connexion);
    void commencerEnvoi();
    void envoyerSuivant();
    void dialogueTermine(bool accepte);
    void reponseRecue();
    void messageFini();
    void finirEnvoi();
    void finirDemande();
    void echeance();
    void ecrireJournal();
    bool lireReglages(Reglages& reglages);
    RasFunction::Reglages reglagesModem() const;
    QString lire(const char* cle, const QString& defaut = {}) const;
    void attendre(int ms);

    Station& m_station;
    Email m_email;
    RasFunction m_ras;
    Minuterie* m_attente;
    Phase m_phase = Phase::Libre;
    QList<Demande> m_demandes;
    Demande m_demande;
    Reglages m_reglages;
    qsizetype m_prochainDestinataire = 0;
    int m_destinatairesEssayes = 0;
    int m_acceptes = 0;
    bool m_verdictRecu = false;
    QString m_destinataire;
    QString m_dernierStatut;
    quint64 m_generation = 0;
    int m_connexionModem = 0;
    bool m_authentification = false;
    QString m_journal;
};
