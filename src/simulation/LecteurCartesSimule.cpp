/*
 * Plays the reader's side of the serial protocol. Bytes from the station pile up in m_tampon, and
 * recevoir() cuts DLE STX frames out of them. traiterTrame() checks each frame, answers NAK or DLE
 * ACK, and keeps the accepted text. A later DLE ENQ makes reponse() build the answer to that kept
 * text from the card state set by insererCarte() and retirerCarte().
 */
#include "simulation/LecteurCartesSimule.h"

#include "peripherals/LecteurCarteMotorise.h"

namespace {

using L = LecteurCarteMotorise;

// Pads on the right with '0' up to `longueur`; a longer text is returned as it is.
QByteArray complete(QByteArray texte, int longueur)
{
    while (texte.size() < longueur)
        texte += '0';
    return texte;
}

} // namespace

LecteurCartesSimule::LecteurCartesSimule(QObject* parent)
    : TerminalSimule(parent)
{
}

void LecteurCartesSimule::insererCarte(const QString& numero, bool lisible)
{
    m_numero = numero;
    m_lisible = lisible;
    m_carte = true;
    m_lue = false;
}

void LecteurCartesSimule::retirerCarte()
{
    m_carte = false;
    m_lue = false;
}

void LecteurCartesSimule::recevoir(const QByteArray& octets)
{
    m_tampon += octets;
    for (;;) {
        const qsizetype debut = m_tampon.indexOf(L::DLE);
        // No DLE, or a DLE as the very last byte: only the bytes from that DLE on are kept, so it
        // can pair with the next bytes to arrive.
        if (debut < 0 || debut + 1 >= m_tampon.size()) {
            m_tampon = debut < 0 ? QByteArray() : m_tampon.mid(debut);
            return;
        }
        const char suivant = m_tampon[debut + 1];
        if (suivant == L::ENQ || suivant == L::EOT) {
            m_tampon.remove(0, debut + 2);
            if (suivant == L::EOT)
                m_commandes.append(QStringLiteral("EOT"));
            else if (!m_muet && !m_derniere.isEmpty())
                envoyer(reponse(m_derniere));
            continue;
        }
        // A DLE followed by any other byte is dropped, with everything before it.
        if (suivant != L::STX) {
            m_tampon.remove(0, debut + 1);
            continue;
        }
        const qsizetype fin = m_tampon.indexOf(L::paire(L::DLE, L::ETX), debut + 2);
        // The frame is not complete up to its check byte after DLE ETX: the buffer is left
        // untouched until more bytes come.
        if (fin < 0 || fin + 2 >= m_tampon.size())
            return;
        const QByteArray texte = m_tampon.mid(debut + 2, fin - debut - 2);
        const char controle = m_tampon[fin + 2];
        m_tampon.remove(0, fin + 3);
        traiterTrame(texte, controle);
    }
}

void LecteurCartesSimule::traiterTrame(const QByteArray& texte, char controle)
{
    m_commandes.append(QString::fromLatin1(texte));
    if (m_muet)
        return;
    // A refused frame clears the kept text, so a following DLE ENQ gets no answer.
    if (m_refus > 0 || controle != L::octetControle(texte)) {
        m_refus = qMax(0, m_refus - 1);
        m_derniere.clear();
        envoyer(QByteArray(1, L::NAK));
        return;
    }
    m_derniere = texte;
    envoyer(L::paire(L::DLE, L::ACK));
}

QByteArray LecteurCartesSimule::reponse(const QByteArray& texte)
{
    const QByteArray code = texte.mid(1);
    const QByteArray tete = code.left(2);
    // Status, e.g. text "C11": "11P00000" plus the card flag makes 9 characters, padded to 27. A
    // card read earlier is taken out at the m_retraitApres-th status after the read.
    if (code == "11") {
        if (m_lue && m_retraitApres > 0 && ++m_etatsDepuisLecture >= m_retraitApres)
            retirerCarte();
        return complete(tete + "P00000" + (m_carte ? '1' : '0'), 27);
    }
    if (code == "62") {
        if (!m_carte || !m_lisible)
            return complete(tete + 'N', 14);
        m_lue = true;
        m_etatsDepuisLecture = 0;
        return tete + "P0000000" + m_numero.toLatin1();
    }
    return complete(tete + 'P', 5);
}
