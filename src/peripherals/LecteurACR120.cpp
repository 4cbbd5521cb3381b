/*
 * Drives the contactless reader through three entry points resolved from a library loaded at run
 * time. OuvrirACR120 loads the library, resolves the functions, and tries each port until one
 * gives a non-negative handle, which it keeps in m_poignee. LireTagACR120 lists the tags with that
 * handle, and texteDernierTag turns the last one into hexadecimal. A handle of -1 means not open:
 * reading then gives nothing and fermer does nothing.
 */
#include "peripherals/LecteurACR120.h"

#include "core/Station.h"

#include <QHash>

namespace {

const QString ContexteOuverture = QStringLiteral("OuvrirACR120");
const QString ContexteLecture = QStringLiteral("LireTagACR120");

} // namespace

// numeroParFormat: the hexadecimal serial number is cut with the badge format before use.
ComportementLecteur LecteurACR120::comportement()
{
    ComportementLecteur c;
    c.intervalleMs = IntervalleMs;
    c.numeroParFormat = true;
    return c;
}

LecteurACR120::LecteurACR120(Station& station)
    : m_station(station)
    , m_bibliotheque(station.dossier(), QLatin1String(NomFichier), ACR120_ABI_VERSION)
{
}

LecteurACR120::~LecteurACR120()
{
    fermer();
}

bool LecteurACR120::charger()
{
    // The && chain stops at the first failure, and erreur() keeps that step's text.
    return m_bibliotheque.charger() && m_bibliotheque.resoudre("ACR120_Open", m_ACR120_Open)
        && m_bibliotheque.resoudre("ACR120_Close", m_ACR120_Close)
        && m_bibliotheque.resoudre("ACR120_ListTags", m_ACR120_ListTags);
}

QString LecteurACR120::OuvrirACR120()
{
    if (!charger()) {
        m_station.journal().EcrireErreur(ContexteOuverture, m_bibliotheque.erreur());
        return m_bibliotheque.erreur();
    }
    QString reponse;
    // Ports 0 to ACR120_PORTS-1 are tried in order, and the first non-negative result is the
    // handle. reponse keeps only the last failure's text, which is empty for a code outside
    // TexteErreurACR120's table.
    for (int16_t port = 0; port < ACR120_PORTS; ++port) {
        const int16_t resultat = m_ACR120_Open(port);
        if (resultat >= 0) {
            m_poignee = resultat;
            return Ok;
        }
        reponse = TexteErreurACR120(resultat);
    }
    m_station.journal().EcrireErreur(ContexteOuverture, reponse);
    return reponse;
}

QString LecteurACR120::LireTagACR120()
{
    // Without a handle the answer is empty, which the loop takes as no badge.
    if (m_poignee < 0)
        return {};
    uint8_t nombre = 0;
    uint8_t longueurs[ACR120_TAILLE_LONGUEURS] = {};
    uint8_t numeros[ACR120_TAILLE_NUMEROS] = {};
    const int16_t resultat = m_ACR120_ListTags(m_poignee, &nombre, longueurs, numeros);
    // A failed listing also reads as no badge and is not logged.
    if (resultat < 0)
        return {};
    // A count above ACR120_MAX_TAGS is logged but still read, as far as the tables go.
    if (nombre > ACR120_MAX_TAGS)
        m_station.journal().EcrireErreur(ContexteLecture, QStringLiteral("%1 tags annoncés").arg(nombre));
    return texteDernierTag(nombre, longueurs, numeros);
}

QString LecteurACR120::texteDernierTag(int nombre, const uint8_t* longueurs, const uint8_t* numeros)
{
    // A listing larger than the tables would point outside them.
    const int tags = qBound(0, nombre, ACR120_MAX_TAGS);
    if (tags == 0)
        return {};
    // The last listed tag is the one answered. With nombre 3 it is index 2, and a count of 0 or
    // less gives an empty string.
    const int dernier = tags - 1;
    const int longueur = qMin<int>(longueurs[dernier], ACR120_OCTETS_PAR_TAG);
    // Each tag has a fixed slot of ACR120_OCTETS_PAR_TAG bytes, and its length is capped to that
    // slot. A length of 4 with bytes 0x12 0xAB 0x00 0x3F gives "12AB003F".
    const QByteArray octets(reinterpret_cast<const char*>(numeros + dernier * ACR120_OCTETS_PAR_TAG), longueur);
    return QString::fromLatin1(octets.toHex().toUpper());
}

void LecteurACR120::fermer()
{
    if (m_poignee < 0)
        return;
    m_ACR120_Close(m_poignee);
    // Reset to -1 so a second fermer, such as the destructor's, does nothing.
    m_poignee = -1;
}

QString LecteurACR120::TexteErreurACR120(int code)
{
    // Built once. value() gives an empty QString for any code not listed.
    static const QHash<int, QString> textes {
        { -1000, QStringLiteral("( X ) Unexpected Internal Library Error : -1000") },
        { -2000, QStringLiteral("( X ) Invalid Port : -2000") },
        { -2010, QStringLiteral("( X ) Port Occupied by Another Application : -2010") },
        { -2020, QStringLiteral("( X ) Invalid Handle : -2020") },
        { -2030, QStringLiteral("( X ) Incorrect Parameter : -2030") },
        { -3000, QStringLiteral("( X ) No TAG Selected or in Reachable Range : -3000") },
        { -3010, QStringLiteral("( X ) Read Failed after Operation : -3010") },
        { -3020, QStringLiteral("( X ) Block doesn't contain value : -3020") },
        { -3030, QStringLiteral("( X ) Operation Failed : -3030") },
        { -3040, QStringLiteral("( X ) Unknown Reader Error : -3040") },
        { -4010, QStringLiteral("( X ) Invalid stored key format in login process : -4010") },
        { -4020, QStringLiteral("( X ) Reader can't read after write operation : -4020") },
        { -4030, QStringLiteral("( X ) Decrement Failure (Empty) : -4030") },
    };
    return textes.value(code);
}
