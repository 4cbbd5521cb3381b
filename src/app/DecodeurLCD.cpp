/*
 * Decodes the LCD's port traffic. lireEnregistrements buffers the raw bytes, cuts them into
 * records and passes each value written to PortDonnees to ecrire. ecrire latches a half byte on
 * each falling edge of enable and pairs the halves. executer then either stores a character at the
 * current DDRAM address or applies a clear, home or set-address command. ligne exposes the first
 * Colonnes of each row's 40-column memory.
 */
#include "app/DecodeurLCD.h"

namespace {

constexpr quint8 Enable = 0x02;
constexpr quint8 SelectionRegistre = 0x01;
constexpr int DebutLigne2 = 0x40;
constexpr int LongueurLigneMemoire = 0x28;

// The four accented characters the station loads as custom characters 0-3.
QChar caractere(quint8 code)
{
    // Codes 0 to 3 are these custom characters; every other code is read as Latin-1.
    static const char16_t accentues[] = { u'à', u'é', u'è', u'ë' };
    if (code < 4)
        return QChar(accentues[code]);
    return QChar::fromLatin1(static_cast<char>(code));
}

} // namespace

DecodeurLCD::DecodeurLCD()
{
    effacer();
}

void DecodeurLCD::effacer()
{
    for (QString& ligne : m_lignes)
        ligne = QString(LongueurLigneMemoire, QLatin1Char(' '));
    m_adresse = 0;
}

void DecodeurLCD::lireEnregistrements(const QByteArray& octets)
{
    m_reste += octets;
    qsizetype i = 0;
    // e.g. 7 buffered bytes: two records are read, i ends at 6, and the last byte waits in m_reste
    // for the next call.
    for (; i + 3 <= m_reste.size(); i += 3) {
        const auto port = static_cast<quint16>(static_cast<quint8>(m_reste.at(i)) | (static_cast<quint8>(m_reste.at(i + 1)) << 8));
        if (port == PortDonnees)
            ecrire(static_cast<quint8>(m_reste.at(i + 2)));
    }
    m_reste.remove(0, i);
}

void DecodeurLCD::ecrire(quint8 valeur)
{
    // Only a high-to-low change of the enable bit latches data; every value is still remembered to
    // detect the next edge.
    const bool front = (m_precedent & Enable) && !(valeur & Enable);
    m_precedent = valeur;
    if (!front)
        return;
    // Only the upper four bits carry data: a first latch of 0x40 and a second of 0x10 give 0x41.
    // RS is taken from the second value.
    const quint8 quartet = valeur & 0xF0;
    if (!m_demiOctet) {
        m_haut = quartet;
        m_demiOctet = true;
        return;
    }
    m_demiOctet = false;
    executer(static_cast<quint8>(m_haut | (quartet >> 4)), valeur & SelectionRegistre);
}

void DecodeurLCD::executer(quint8 octet, bool donnee)
{
    if (donnee) {
        const int ligne = m_adresse >= DebutLigne2 ? 1 : 0;
        const int colonne = m_adresse - (ligne ? DebutLigne2 : 0);
        if (colonne >= 0 && colonne < LongueurLigneMemoire)
            m_lignes[ligne][colonne] = caractere(octet);
        // The address wraps within its row, so row 1 does not run into row 2: 0x27 (row 1, column
        // 39) is followed by 0x00, and 0x67 by 0x40.
        m_adresse = ligne * DebutLigne2 + (colonne + 1) % LongueurLigneMemoire;
        return;
    }
    // HD44780 commands: 0x01 clears the display, 0x02 and 0x03 return home, and bit 7 sets the
    // DDRAM address. Other commands are ignored.
    if (octet == 0x01) {
        effacer();
    } else if (octet == 0x02 || octet == 0x03) {
        m_adresse = 0;
    } else if (octet & 0x80) {
        m_adresse = octet & 0x7F;
    }
}

QString DecodeurLCD::ligne(int index) const
{
    return m_lignes.at(index).left(Colonnes);
}
