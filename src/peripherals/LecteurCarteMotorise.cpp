/*
 * Speaks the motorised card reader's framed serial protocol and turns a poll into a card number.
 * echanger frames a command, sends it, deals with the acknowledgement and any resends, then asks
 * for the answer and reads it; the static helpers build frames and parse acknowledgements and
 * answers. lireCarte runs, in order, initialisation, a status query, a read, the take-out prompt
 * and a last command, pausing through the station clock between steps. m_silencieux and m_revenu,
 * updated at each exchange, make a later poll initialise the reader again.
 */
#include "peripherals/LecteurCarteMotorise.h"

#include "core/Diagnostic.h"
#include "core/Horloge.h"
#include "core/Station.h"

namespace {

// Answer lengths awaited after DLE ENQ: for the short commands, the status query ("11") and the
// card read ("62").
constexpr int LongueurCourte = 5;
constexpr int LongueurEtat = 27;
constexpr int LongueurLecture = 14;
// Positions are counted from 0 in the answer bytes.
constexpr int PositionCarte = 8; // ninth character
constexpr int PositionNumero = 10; // characters 11 to 16

// Answered when a card is in but no number could be cut from the read answer.
const QString Echec = QStringLiteral("NO");

PortSerieLecteur::Reglages reglages()
{
    PortSerieLecteur::Reglages r;
    r.vitesse = QSerialPort::Baud19200;
    r.parite = QSerialPort::EvenParity;
    r.rts = true;
    return r;
}

} // namespace

ComportementLecteur LecteurCarteMotorise::comportement()
{
    ComportementLecteur c;
    c.intervalleMs = IntervalleMs;
    return c;
}

LecteurCarteMotorise::LecteurCarteMotorise(Station& station)
    : m_station(station)
    , m_port(station, QStringLiteral("V4KF"), reglages())
{
}

char LecteurCarteMotorise::octetControle(const QByteArray& texte)
{
    // The check byte starts at ETX and XORs each byte of the text. For "C11": 0x03 ^ 'C' (0x43)
    // gives 0x40, and the two '1's cancel, so the result is 0x40 ('@').
    char controle = ETX;
    for (const char octet : texte)
        controle = static_cast<char>(controle ^ octet);
    return controle;
}

QByteArray LecteurCarteMotorise::paire(char premier, char second)
{
    // Two copies of `premier`, then the second byte is replaced.
    QByteArray octets(2, premier);
    octets[1] = second;
    return octets;
}

QByteArray LecteurCarteMotorise::trame(const QByteArray& texte)
{
    // The check byte covers only the text, not the DLE pairs. "C11" becomes DLE STX 'C' '1' '1'
    // DLE ETX '@', 8 bytes.
    return paire(DLE, STX) + texte + paire(DLE, ETX) + octetControle(texte);
}

LecteurCarteMotorise::Accuse LecteurCarteMotorise::accuse(const QByteArray& recu)
{
    // A lone NAK is a refusal, DLE ACK an acceptance, and nothing or anything else is Autre.
    if (recu.startsWith(NAK))
        return Accuse::Refuse;
    if (recu.startsWith(paire(DLE, ACK)))
        return Accuse::Accepte;
    return Accuse::Autre;
}

bool LecteurCarteMotorise::positive(const QByteArray& reponse)
{
    // A positive answer has 'P' as its third byte, so it needs at least 3 bytes.
    return reponse.size() > 2 && reponse[2] == 'P';
}

bool LecteurCarteMotorise::carteInseree(const QByteArray& reponseEtat)
{
    // The status answer must be positive and have '1' at index 8.
    return positive(reponseEtat) && reponseEtat.size() > PositionCarte && reponseEtat[PositionCarte] == '1';
}

QString LecteurCarteMotorise::numeroCarte(const QByteArray& reponseLecture)
{
    // The read answer needs at least 16 bytes; the number is bytes 10 to 15.
    if (!positive(reponseLecture) || reponseLecture.size() < PositionNumero + LongueurNumero)
        return {};
    return QString::fromLatin1(reponseLecture.mid(PositionNumero, LongueurNumero));
}

QByteArray LecteurCarteMotorise::echanger(const QByteArray& code, int longueur)
{
    // A port that will not open counts as silence, so the exchange after it opens again sets
    // m_revenu.
    if (!m_port.ouvrir()) {
        noterSilence(true);
        return {};
    }
    // Stale bytes are dropped so they are not taken as this command's acknowledgement.
    m_port.viderEntree();
    const QByteArray envoi = trame('C' + code);
    // A lone NAK is a whole answer: no need to wait for a second byte.
    const auto accuseComplet = [](const QByteArray& recus) { return recus.size() >= 2 || recus.startsWith(NAK); };
    // Accepted: send DLE ENQ and return the answer. Autre, including silence: give up at once.
    // Refused: send again. After the third refusal, DLE EOT is sent and its two-byte reply read
    // and dropped.
    for (int envois = 1;; ++envois) {
        m_port.envoyer(envoi);
        const QByteArray recu = m_port.attendreEtLire(accuseComplet, AttenteMs);
        // Each send records whether anything came back at all.
        noterSilence(recu.isEmpty());
        const Accuse reponse = accuse(recu);
        if (reponse == Accuse::Accepte) {
            m_port.envoyer(paire(DLE, ENQ));
            return m_port.attendreEtLire(longueur, AttenteMs);
        }
        if (reponse == Accuse::Autre)
            return {};
        if (envois == EnvoisMax) {
            m_port.envoyer(paire(DLE, EOT));
            m_port.attendreEtLire(2, AttenteMs);
            return {};
        }
    }
}

void LecteurCarteMotorise::noterSilence(bool silence)
{
    // Logged only when the reader goes silent. m_revenu is set only when it answers again, and
    // only initialiser clears it.
    if (silence && !m_silencieux)
        qCInfo(diagPeripheriques) << "motorised card reader: no answer";
    if (!silence && m_silencieux)
        m_revenu = true;
    m_silencieux = silence;
}

void LecteurCarteMotorise::pause(int ms)
{
    m_station.horloge().attendreMs(ms);
}

// The three commands' answers are ignored, so m_initialise is set even when the reader stayed
// silent. Clearing m_revenu stops these exchanges from asking for another initialisation.
void LecteurCarteMotorise::initialiser()
{
    echanger("00", LongueurCourte);
    pause(1000);
    echanger(":61400", LongueurCourte);
    pause(200);
    echanger("N31", LongueurCourte);
    m_initialise = true;
    m_revenu = false;
}

bool LecteurCarteMotorise::carteEnPlace()
{
    return carteInseree(echanger("11", LongueurEtat));
}

QString LecteurCarteMotorise::lireCarte()
{
    if (!m_initialise)
        initialiser();
    bool enPlace = carteEnPlace();
    // Back after a power loss (silent, or its port gone): the reader has
    // forgotten its settings.
    if (m_revenu) {
        qCInfo(diagPeripheriques) << "motorised card reader answers again: initialised again";
        initialiser();
        enPlace = carteEnPlace();
    }
    // No card (or no answer): an empty string, and no further command is sent.
    if (!enPlace)
        return {};
    const QString numero = numeroCarte(echanger("62", LongueurLecture));
    const QString resultat = numero.isEmpty() ? Echec : numero;
    pause(500);
    // `lu` is true only when a number was read; it chooses the messages of the prompt.
    retraitCarte(numero, !numero.isEmpty());
    pause(500);
    // Sent once the card is out or the passes are used up.
    echanger("6s", LongueurCourte);
    return resultat;
}

void LecteurCarteMotorise::retraitCarte(const QString& numero, bool lu)
{
    const Catalogue& messages = m_station.catalogue;
    // Read: "take your card" over the number. Failed: "bad read" over "take your card". The
    // reduced forms blank the line that changes, so the prompt blinks.
    const QString complet1 = lu ? messages.message(Catalogue::RetirezVotreCarte) : messages.message(Catalogue::MauvaiseLecture);
    const QString complet2 = lu ? numero : messages.message(Catalogue::RetirezVotreCarte);
    const QString reduit1 = lu ? QString() : messages.message(Catalogue::MauvaiseLecture);
    const QString reduit2 = lu ? numero : QString();
    m_station.AffichezMessage(true, complet1, complet2);
    // A card already out after the first prompt ends the wait at once.
    if (!carteEnPlace())
        return;
    // At most 31 passes of a status query and a 100 ms pause. An odd pass shows the reduced form.
    // After the last pass the method returns even if the card is still in.
    for (int passe = 1; passe <= PassesRetraitMax; ++passe) {
        const bool encore = carteEnPlace();
        pause(100);
        if (!encore)
            return;
        // Every other pass the reduced form: the prompt blinks.
        if (passe % 2 == 1)
            m_station.AffichezMessage(true, reduit1, reduit2);
        else
            m_station.AffichezMessage(true, complet1, complet2);
    }
}
