/*
 * Sends each queued mail through a chain of phases driven by signals and one timer: Composition
 * (optional dial-up), Envoi (one message per configured recipient), Raccrochage (a pause, then
 * hang-up), then back to Libre, where the next queued request starts. Every wait goes through
 * m_attente, and echeance acts according to the current phase. m_generation cancels queued
 * continuations once a message has been closed by its verdict or its timeout. Settings are reread
 * from the ini file for each mail; the relay dialogue gathers in m_journal, is written to the log
 * file when sending ends, and envoiTermine reports accepted against tried recipients.
 */
#include "integration/Notifications.h"

#include "core/FichierIni.h"
#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "core/Windows1252.h"

#include <QDir>
#include <QSaveFile>

namespace {

const QString Contexte = QStringLiteral("EnvoyerEmail");
constexpr qint64 ErreurEcritureFichier = 75;
// What a reply may leave in Emaillog.txt, and in the error log's line.
constexpr qsizetype LongueurTrace = 1024;
constexpr qsizetype LongueurStatut = 300;

// Cuts a text to LongueurTrace characters plus "...", e.g. a 2000-character reply keeps 1024
// characters and gains three dots.
QString borner(const QString& texte)
{
    return texte.size() <= LongueurTrace ? texte : texte.left(LongueurTrace) + QStringLiteral("...");
}

} // namespace

Notifications::Notifications(Station& station, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_ras(station.horloge())
    , m_attente(station.horloge().creerMinuterie(this))
{
    // Every reply goes to the log text, while the status kept for an error line has its whitespace
    // collapsed and is at most 300 characters.
    connect(&m_email, &Email::Reponse, this, [this](const QString& statut, const QString& reponse) {
        m_journal += borner(statut) + QLatin1Char(' ') + borner(reponse) + QStringLiteral("\r\n");
        m_dernierStatut = borner(statut + QLatin1Char(' ') + reponse).simplified().left(LongueurStatut);
    });
    connect(&m_email, &Email::reponseRecue, this, &Notifications::reponseRecue);
    // Zero percent is not forwarded: the send bar returns to 0 only when finirEnvoi emits it.
    connect(&m_email, &Email::Progression, this, [this](qint32, qint32, int pourcentage) {
        if (pourcentage >= 1)
            emit progressionEnvoi(pourcentage);
    });
    // The end of encoding resets the second bar to 0 whatever percentage comes with it.
    connect(&m_email, &Email::Encodage, this, [this](bool enCours, const QString&, int pourcentage) {
        if (!enCours)
            emit progressionEncodage(0);
        else if (pourcentage > 0)
            emit progressionEncodage(pourcentage);
    });
    connect(&m_email, &Email::dialogueTermine, this, &Notifications::dialogueTermine);
    connect(&m_ras, &RasFunction::composee, this, &Notifications::modemCompose);
    connect(m_attente, &Minuterie::tic, this, &Notifications::echeance);
}

Notifications::~Notifications()
{
    // A link left up would cost the site until someone notices.
    if (m_connexionModem != 0)
        m_ras.RaccrocherRas(m_connexionModem);
}

QString Notifications::corpsTest(const QDateTime& instant)
{
    // The date follows the words with no space between them.
    return QStringLiteral("Test Email") + instant.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

void Notifications::envoyerTest()
{
    EnvoyerEmail(QStringLiteral("DA EPI"), corpsTest(m_station.horloge().maintenant()));
}

void Notifications::EnvoyerEmail(const QString& sujet, const QString& corps)
{
    // Requests queue in order; only an idle instance starts one at once, and the others wait for
    // finirDemande.
    m_demandes.append({ sujet, corps });
    if (m_phase == Phase::Libre)
        demarrerSuivante();
}

void Notifications::demarrerSuivante()
{
    if (m_demandes.isEmpty())
        return;
    // Counters and the log text are reset for each request, so envoiTermine and the log file
    // describe this mail only.
    m_demande = m_demandes.takeFirst();
    m_journal.clear();
    m_destinatairesEssayes = 0;
    m_acceptes = 0;
    m_phase = Phase::Composition;
    // Without the dial-up setting, or when the phonebook has no entry of that name, the mail goes
    // out directly.
    if (m_station.parametres.ConnexionModem) {
        m_ras.setReglages(reglagesModem());
        const QString entree = m_ras.ChercherEntreeRas(QLatin1String(EntreeModem));
        if (!entree.isEmpty()) {
            m_ras.ComposerRas(entree);
            return;
        }
    }
    commencerEnvoi();
}

void Notifications::modemCompose(int connexion)
{
    // A dial result arriving outside Composition is ignored.
    if (m_phase != Phase::Composition)
        return;
    // Connection 0 means the dial failed: the request ends without sending and reports 0 accepted
    // of 0.
    if (connexion == 0) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Pas de connexion modem"));
        return finirDemande();
    }
    m_connexionModem = connexion;
    commencerEnvoi();
}

void Notifications::commencerEnvoi()
{
    m_phase = Phase::Envoi;
    // Bad settings skip every recipient but still go through finirEnvoi, so the log is written and
    // a dialled link is hung up.
    if (!lireReglages(m_reglages))
        return finirEnvoi();
    m_email.setSeveurSmtp(m_reglages.serveur);
    m_email.setSecurite(m_reglages.securite, m_reglages.certificats);
    m_email.setIdentifiants(m_authentification, m_reglages.utilisateur, m_reglages.motPasse);
    m_prochainDestinataire = 0;
    envoyerSuivant();
}

void Notifications::envoyerSuivant()
{
    // Recipients go one at a time in configuration order; after the last, or with none configured,
    // sending ends.
    if (m_prochainDestinataire >= m_reglages.destinataires.size())
        return finirEnvoi();
    m_destinataire = m_reglages.destinataires.at(m_prochainDestinataire++);
    ++m_destinatairesEssayes;
    m_verdictRecu = false;
    m_dernierStatut.clear();
    m_email.setInstant(m_station.horloge().maintenant());
    // A refused start ends the whole mail, so recipients not yet tried are not attempted.
    if (!m_email.Envoie(m_reglages.expediteur, m_destinataire, m_demande.sujet, m_demande.corps, m_reglages.port)) {
        m_station.journal().EnregistrerErreur(Contexte, m_email.erreur().numero, m_email.erreur().description);
        return finirEnvoi();
    }
    // This first wait covers the relay's greeting.
    attendre(m_reglages.delaiReponseMs);
}

// The relay answered: the next reply has a wait of its own.
void Notifications::reponseRecue()
{
    if (m_phase == Phase::Envoi && !m_verdictRecu)
        attendre(m_reglages.delaiReponseMs);
}

// The server has answered the message block or refused a step: the rest of
// the wait would only delay the next recipient. The mailer emits this from
// inside its socket handler, so the next message starts from the event loop.
void Notifications::dialogueTermine(bool accepte)
{
    if (m_phase != Phase::Envoi || m_verdictRecu)
        return;
    m_verdictRecu = true;
    m_acceptes += accepte ? 1 : 0;
    if (!accepte)
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Message à %1 non accepté: %2").arg(m_destinataire, m_dernierStatut));
    // If the timeout has already closed this message, the generation no longer matches and the
    // queued call does nothing.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] {
            if (generation == m_generation)
                messageFini();
        },
        Qt::QueuedConnection);
}

void Notifications::messageFini()
{
    // Bumping the generation voids any queued continuation for the message just closed.
    ++m_generation;
    m_attente->stop();
    envoyerSuivant();
}

void Notifications::finirEnvoi()
{
    ++m_generation;
    m_attente->stop();
    m_email.FermerWinsock();
    emit progressionEnvoi(0);
    ecrireJournal();
    // Without a dialled link the request ends now; otherwise echeance hangs up after
    // AttenteRaccrochageMs.
    if (m_connexionModem == 0)
        return finirDemande();
    m_phase = Phase::Raccrochage;
    attendre(AttenteRaccrochageMs);
}

void Notifications::finirDemande()
{
    m_phase = Phase::Libre;
    // Emitted before the next request starts, while the counters still belong to this one.
    emit envoiTermine(m_acceptes, m_destinatairesEssayes);
    demarrerSuivante();
}

void Notifications::echeance()
{
    // Stopped at each expiry, so the timer fires once per attendre.
    m_attente->stop();
    switch (m_phase) {
    case Phase::Envoi: {
        const QString texte = QStringLiteral("Pas de réponse du serveur en %1 s, en attente de %2")
                                  .arg(m_reglages.delaiReponseMs / 1000)
                                  .arg(m_email.attenteEnCours());
        m_journal += texte + QStringLiteral("\r\n");
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Message à %1: ").arg(m_destinataire) + texte);
        return messageFini();
    }
    case Phase::Raccrochage:
        m_ras.RaccrocherRas(m_connexionModem);
        m_connexionModem = 0;
        return finirDemande();
    // Composition has no timeout here; it waits for modemCompose.
    case Phase::Composition:
    case Phase::Libre:
        return;
    }
}

void Notifications::attendre(int ms)
{
    m_attente->setInterval(ms);
    m_attente->start();
}

void Notifications::ecrireJournal()
{
    // QSaveFile replaces the log only on commit, so a failed write leaves the previous file whole;
    // the text is Windows-1252 encoded with CRLF line ends.
    QSaveFile fichier(FnVeradav::CheminExistant(m_station.chemin(QLatin1String(NomJournal))));
    const bool ecrit = fichier.open(QIODevice::WriteOnly)
        && fichier.write(Windows1252::encoder(m_journal + QStringLiteral("\r\n"))) >= 0 && fichier.commit();
    if (!ecrit)
        m_station.journal().EnregistrerErreur(Contexte, ErreurEcritureFichier, fichier.errorString());
}

QString Notifications::lire(const char* cle, const QString& defaut) const
{
    return FnVeradav::LireIniString(FnVeradav::CheminExistant(m_station.cheminIni()), QLatin1String(Section),
        QLatin1String(cle), defaut, &m_station.journal());
}

bool Notifications::lireReglages(Reglages& reglages)
{
    reglages = {};
    reglages.serveur = lire("SMTP", QLatin1String(ServeurParDefaut));
    // A TCP port goes up to 65535: a 16-bit signed read would refuse half of them.
    bool portValide = false;
    // Read as unsigned 16 bits: "587" is kept, while "70000" or text fails, and 0 is refused as
    // well.
    reglages.port = static_cast<int>(lire("Port", QStringLiteral("25")).toUShort(&portValide));
    if (!portValide || reglages.port == 0) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Port invalide: %1").arg(lire("Port")));
        return false;
    }
    // Empty addresses are dropped, leaving zero, one or two recipients.
    for (const char* cle : { "Mailto", "Mailto2" }) {
        const QString adresse = lire(cle);
        if (!adresse.isEmpty())
            reglages.destinataires.append(adresse);
    }
    reglages.expediteur = lire("MailFrom", QLatin1String(ExpediteurParDefaut));
    const int delai = lire("DelaiReponse", QString::number(DelaiReponseParDefautS)).toInt();
    // A zero, negative or unreadable delay falls back to 30 s, while "45" gives 45 000 ms.
    reglages.delaiReponseMs = (delai > 0 ? delai : DelaiReponseParDefautS) * 1000;
    reglages.utilisateur = lire("User");
    reglages.motPasse = lire("Pass");
    // Once a login was configured, every later mail of the run logs in.
    if (!reglages.utilisateur.isEmpty())
        m_authentification = true;

    // Compared in upper case, so "starttls" also selects StartTls; an empty value counts as NON.
    const QString securite = lire("Securite", QStringLiteral("NON")).toUpper();
    if (securite == QLatin1String("STARTTLS")) {
        reglages.securite = Email::Securite::StartTls;
    } else if (securite == QLatin1String("TLS")) {
        reglages.securite = Email::Securite::TlsImplicite;
    } else if (securite != QLatin1String("NON") && !securite.isEmpty()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Securite inconnue: %1 (NON, STARTTLS ou TLS)").arg(securite));
        return false;
    }

    const QString certificat = lire("CertificatServeur");
    if (certificat.isEmpty())
        return true;
    // A relative name is taken from the station folder, and an absolute one is kept.
    const QString chemin = QDir(m_station.dossier()).absoluteFilePath(certificat);
    reglages.certificats = QSslCertificate::fromPath(chemin, QSsl::Pem);
    // A file without a readable PEM certificate refuses the whole mail.
    if (reglages.certificats.isEmpty()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Certificat illisible: %1").arg(chemin));
        return false;
    }
    return true;
}

RasFunction::Reglages Notifications::reglagesModem() const
{
    RasFunction::Reglages reglages;
    // Each key falls back to the default RasFunction::Reglages already holds.
    reglages.annuaire = lire("RepertoireModem", reglages.annuaire);
    reglages.composer = lire("CommandeComposer", reglages.composer);
    reglages.raccrocher = lire("CommandeRaccrocher", reglages.raccrocher);
    // An empty link check is meaningful (the dial command waits for the link itself).
    const QString ini = FnVeradav::CheminExistant(m_station.cheminIni());
    // Read through FichierIni so that a key set to an empty value is told apart from an absent
    // one.
    FichierIni fichier;
    fichier.charger(ini);
    if (const auto lien = fichier.valeur(QLatin1String(Section), QStringLiteral("CommandeLienModem")))
        reglages.verifierLien = *lien;
    reglages.delaiSecondes = FnVeradav::LireIniInteger(ini, QLatin1String(Section), QStringLiteral("DelaiModem"),
        reglages.delaiSecondes, &m_station.journal());
    return reglages;
}
