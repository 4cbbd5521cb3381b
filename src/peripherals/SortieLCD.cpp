/*
 * Plays a message as a list of steps in m_pas from position m_indice. avancer writes steps until
 * one asks for a pause, then arms the Minuterie, whose tic calls avancer again. Once the list is
 * done, prendreSuivant starts the single pending message, if any. terminerEnvoi drains the same
 * state synchronously, sleeping through the pauses instead.
 */
#include "peripherals/SortieLCD.h"

#include "core/Horloge.h"
#include "core/Minuterie.h"
#include "peripherals/TexteLCD.h"

#include <chrono>
#include <thread>

SortieLCD::SortieLCD(AfficheurLCD& afficheur, QObject* parent)
    : QObject(parent)
    , m_afficheur(afficheur)
    , m_pause(afficheur.horloge().creerMinuterie(this))
{
    connect(m_pause, &Minuterie::tic, this, [this] {
        // The timer is stopped first; avancer arms it again only if another step needs a pause.
        m_pause->stop();
        avancer();
    });
}

SortieLCD::~SortieLCD() = default;

void SortieLCD::afficher(const QString& ligne1, const QString& ligne2)
{
    // Replaces any message already waiting, so only the latest is kept.
    m_enAttente = std::make_pair(ligne1, ligne2);
    if (!envoiEnCours())
        prendreSuivant();
}

void SortieLCD::initialiser()
{
    // While a message is going out the request is dropped, not queued.
    if (!envoiEnCours())
        commencer(AfficheurLCD::InitialiserLCD());
}

QList<AfficheurLCD::Pas> SortieLCD::etapesMessage(const QString& ligne1, const QString& ligne2)
{
    // Every message begins with the full initialisation sequence.
    QList<AfficheurLCD::Pas> pas = AfficheurLCD::InitialiserLCD();
    for (const EnvoiLCD& envoi : TexteLCD::composer(ligne1, ligne2)) {
        pas.append(envoi.genre == EnvoiLCD::Commande ? AfficheurLCD::CommandeLCD(envoi.valeur)
                                                     : AfficheurLCD::DonneeLCD(envoi.valeur));
    }
    return pas;
}

bool SortieLCD::prendreSuivant()
{
    if (!m_enAttente)
        return false;
    // The pending slot is emptied before starting, so the prendreSuivant call at the end of
    // avancer does not send it again.
    const auto [ligne1, ligne2] = *std::exchange(m_enAttente, std::nullopt);
    commencer(etapesMessage(ligne1, ligne2));
    return true;
}

void SortieLCD::commencer(QList<AfficheurLCD::Pas> pas)
{
    m_pas = std::move(pas);
    m_indice = 0;
    avancer();
}

// Writes steps until one asks for a pause; the timer resumes after it.
void SortieLCD::avancer()
{
    while (envoiEnCours()) {
        const AfficheurLCD::Pas& pas = m_pas.at(m_indice++);
        m_afficheur.executer(pas);
        // With steps A (0 ms), B (5 ms), C (0 ms), A and B are written at once, and C waits for
        // the tic 5 ms later.
        if (pas.attenteMs > 0) {
            m_pause->setInterval(pas.attenteMs);
            m_pause->start();
            return;
        }
    }
    // This may start the next message, which runs avancer again.
    prendreSuivant();
}

void SortieLCD::terminerEnvoi()
{
    const auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // How much of the running pause has elapsed is not known, so its whole interval is slept.
    if (m_pause->isActive())
        pause(m_pause->interval());
    m_pause->stop();
    for (;;) {
        while (envoiEnCours()) {
            const AfficheurLCD::Pas& pas = m_pas.at(m_indice++);
            m_afficheur.executer(pas);
            pause(pas.attenteMs);
        }
        // Repeats until no message is pending.
        if (!m_enAttente)
            return;
        const auto [ligne1, ligne2] = *std::exchange(m_enAttente, std::nullopt);
        m_pas = etapesMessage(ligne1, ligne2);
        m_indice = 0;
    }
}
