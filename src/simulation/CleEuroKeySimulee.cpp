/*
 * Answers each byte the station writes, one at a time: the select byte gets the ready byte and
 * arms m_selectionnee, the next byte gets the whole memory, and any other byte gets the ready
 * byte.
 */
#include "simulation/CleEuroKeySimulee.h"

namespace {

constexpr char Pret = 0x06;
constexpr char Selection = 4;

} // namespace

CleEuroKeySimulee::CleEuroKeySimulee(QObject* parent)
    : TerminalSimule(parent)
{
    // Starts with no key, memory all 0xFF.
    retirerCle();
}

void CleEuroKeySimulee::insererCle(quint32 numero)
{
    QByteArray memoire(LongueurMemoire, 0);
    memoire[0] = 0x01;
    memoire[1] = 0x4B;
    // Big-endian into indices 9 to 12: 0x01020304 gives 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        memoire[9 + i] = static_cast<char>((numero >> (24 - 8 * i)) & 0xFF);
    m_memoire = memoire;
    m_cleInseree = true;
}

void CleEuroKeySimulee::retirerCle()
{
    m_memoire = QByteArray(LongueurMemoire, static_cast<char>(0xFF));
    m_cleInseree = false;
}

void CleEuroKeySimulee::recevoir(const QByteArray& octets)
{
    m_recus += octets;
    // Bytes are recorded even when the reader is silent.
    if (m_muet)
        return;
    for (const char octet : octets) {
        if (octet == Selection) {
            m_selectionnee = true;
            envoyer(QByteArray(1, Pret));
        } else if (m_selectionnee) {
            m_selectionnee = false;
            envoyer(m_memoire);
        } else {
            envoyer(QByteArray(1, Pret));
        }
    }
}
