/*
 * Rebuilds the display's memory from port writes. octet detects the falling edge of the enable
 * line and joins two half bytes into one byte. recevoir hands commands to commande and stores
 * characters at m_adresse. lireFichier feeds octet the file's 3-byte records and remembers the
 * offset m_lu. ligne decodes one row.
 */
#include "simulation/EcranLCDSimule.h"

#include "core/Windows1252.h"

#include <QFile>

namespace {

constexpr uint8_t Validation = 0x02;
constexpr uint8_t SelectionDonnee = 0x01;
constexpr int TailleMemoire = 0x80;
constexpr int DebutDeuxiemeRangee = 0x40;
constexpr int LongueurRangee = 0x28;

// The display's addresses run 0x00-0x27 on the first row and 0x40-0x67 on
// the second, each end leading to the start of the other row.
int adresseSuivante(int adresse)
{
    if (adresse == LongueurRangee - 1)
        return DebutDeuxiemeRangee;
    if (adresse == DebutDeuxiemeRangee + LongueurRangee - 1)
        return 0;
    // Other addresses just advance, wrapping at 0x80.
    return (adresse + 1) % TailleMemoire;
}

} // namespace

EcranLCDSimule::EcranLCDSimule()
    : m_memoire(TailleMemoire, ' ')
{
}

void EcranLCDSimule::octet(uint16_t port, uint8_t valeur)
{
    if (port != Port)
        return;
    // A byte is taken only when enable goes from 1 to 0: previous 0x32 then 0x30 is a falling
    // edge.
    const bool frontDescendant = (m_precedent & Validation) && !(valeur & Validation);
    m_precedent = valeur;
    if (!frontDescendant)
        return;
    // Only the top four bits carry data: 0x40 then 0x10 give 0x41.
    const uint8_t moitie = valeur & 0xF0;
    if (!m_secondeMoitie) {
        m_moitieHaute = moitie;
        m_secondeMoitie = true;
        return;
    }
    m_secondeMoitie = false;
    recevoir(static_cast<uint8_t>(m_moitieHaute | (moitie >> 4)), valeur & SelectionDonnee);
}

bool EcranLCDSimule::lireFichier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return false;
    // A shorter file resets the whole state, m_lu included, so it is replayed from the start.
    if (fichier.size() < m_lu)
        *this = EcranLCDSimule();
    fichier.seek(m_lu);
    // Only whole records are read; a trailing partial record waits for the next call.
    const QByteArray nouveaux = fichier.read((fichier.size() - m_lu) / 3 * 3);
    for (qsizetype i = 0; i + 2 < nouveaux.size(); i += 3) {
        const auto port = static_cast<uint16_t>(static_cast<uint8_t>(nouveaux[i]) | (static_cast<uint8_t>(nouveaux[i + 1]) << 8));
        octet(port, static_cast<uint8_t>(nouveaux[i + 2]));
    }
    m_lu += nouveaux.size();
    return !nouveaux.isEmpty();
}

QString EcranLCDSimule::ligne(int rangee) const
{
    const QByteArray codes = m_memoire.mid(rangee == 0 ? 0 : DebutDeuxiemeRangee, Colonnes);
    static const QString Propres = QStringLiteral("àéèë");
    QString texte;
    for (char code : codes) {
        const auto valeur = static_cast<uint8_t>(code);
        // Codes 0 to 3 map to the display's own characters; other codes are decoded as
        // windows-1252.
        texte += valeur < Propres.size() ? QString(Propres[valeur]) : Windows1252::decoder(QByteArray(1, code));
    }
    return texte;
}

void EcranLCDSimule::recevoir(uint8_t valeur, bool donnee)
{
    if (!donnee) {
        commande(valeur);
        return;
    }
    // Writes into character-generator memory do not change what the screen shows.
    if (m_versMemoireCaracteres)
        return;
    m_memoire[m_adresse] = static_cast<char>(valeur);
    m_adresse = adresseSuivante(m_adresse);
}

void EcranLCDSimule::commande(uint8_t valeur)
{
    if (valeur & 0x80) {
        // 0xC0 sets address 0x40, the start of the second row.
        m_adresse = valeur & 0x7F;
        m_versMemoireCaracteres = false;
    } else if (valeur & 0x40) {
        m_versMemoireCaracteres = true;
    } else if (valeur == 0x01) {
        effacer();
    } else if ((valeur & 0xFE) == 0x02) {
        m_adresse = 0;
        m_versMemoireCaracteres = false;
    }
}

void EcranLCDSimule::effacer()
{
    m_memoire.fill(' ');
    m_adresse = 0;
    m_versMemoireCaracteres = false;
}
