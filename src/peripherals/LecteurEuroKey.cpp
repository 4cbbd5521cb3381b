/*
 * Polls the key reader over the serial port with three one-byte commands per read (wake-up,
 * select, memory read) and turns the memory answer into the key number. The service loop's
 * interpretation treats an empty answer or the error text as the key being out.
 */
#include "peripherals/LecteurEuroKey.h"

namespace {

constexpr char Reveil = 0;
constexpr char Selection = 4;
constexpr char LectureMemoire = 0;
constexpr int LongueurMinimale = 13;
constexpr int PremierOctetNumero = 9;
constexpr uchar AucuneCle = 255;

const QString Erreur = QStringLiteral("ERREUR");

} // namespace

ComportementLecteur LecteurEuroKey::comportement()
{
    ComportementLecteur c;
    c.intervalleMs = IntervalleMs;
    c.demandeRetrait = true;
    c.interpreter = [](const QString& lu) {
        // An empty text (no key, or a short answer) and ERREUR (port not open, or no wake-up
        // answer) both read as Retire, so a reader that has gone silent looks like a key taken
        // out.
        return lu.isEmpty() || lu == Erreur ? ComportementLecteur::Lu::Retire : ComportementLecteur::Lu::Trame;
    };
    return c;
}

LecteurEuroKey::LecteurEuroKey(Station& station)
    : m_port(station, QStringLiteral("LireEuroKey"), PortSerieLecteur::Reglages {})
{
}

QString LecteurEuroKey::LireEuroKey()
{
    if (!m_port.ouvrir())
        return Erreur;
    m_port.envoyer(QByteArray(1, Reveil));
    // Only the wake-up answer is checked. The select answer is read only to clear it, and the
    // memory read waits for LongueurMemoire bytes or AttenteMemoireMs, whichever comes first.
    if (m_port.attendreEtLire(1, AttenteReveilMs).isEmpty())
        return Erreur;
    m_port.envoyer(QByteArray(1, Selection));
    m_port.attendreEtLire(1, AttenteSelectionMs);
    m_port.envoyer(QByteArray(1, LectureMemoire));
    return numeroCle(m_port.attendreEtLire(LongueurMemoire, AttenteMemoireMs));
}

QString LecteurEuroKey::numeroCle(const QByteArray& reponse)
{
    if (reponse.size() < LongueurMinimale)
        return {};
    if (uchar(reponse[0]) == AucuneCle && uchar(reponse[1]) == AucuneCle)
        return {};
    quint32 valeur = 0;
    // The four bytes are shifted in big-endian order, so 00 00 01 02 gives 258, and FF FF FF FE
    // gives -2 after the signed cast.
    for (int i = PremierOctetNumero; i < PremierOctetNumero + 4; ++i)
        valeur = (valeur << 8) | uchar(reponse[i]);
    // Eight hexadecimal digits with the top bit set read as a negative number.
    return QString::number(static_cast<qint32>(valeur));
}
