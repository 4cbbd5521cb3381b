/*
 * Drives the 125 kHz tag reader through functions resolved from a library loaded at run time.
 * InitLecteurTag125 picks the password, resolves the functions, opens the port, resets the
 * configuration and sets the tag driver; only full success sets m_initialise. LireTag125 selects
 * the tag with the password, reads its data, and returns it as text. fermer calls T4DeInit at most
 * once per successful initialisation.
 */
#include "peripherals/LecteurTag125.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"

#include <QRegularExpression>

namespace {

const QString ContexteInit = QStringLiteral("InitLecteurTag125");
// Only the first 16 bytes of the read buffer become text.
constexpr int OctetsDonnees = 16;

// The tags' password when the site sets none, put together at run time
// rather than kept as one constant in the program's data.
QByteArray motDePasseParDefaut()
{
    QByteArray octets(4, 0);
    octets[0] = static_cast<char>(0x2C);
    octets[1] = static_cast<char>(0x9A);
    octets[2] = static_cast<char>(0x41);
    octets[3] = static_cast<char>(0x7E);
    return octets;
}

// Eight hexadecimal digits; empty for any other text.
QByteArray motDePasseRegle(const QString& texte)
{
    static const QRegularExpression forme(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    // The pattern is anchored and the text is not trimmed. "0A1B2C3D" gives the bytes 0A 1B 2C 3D,
    // while seven digits, a non-hex letter or a surrounding space give an empty result, which
    // InitLecteurTag125 rejects.
    return forme.match(texte).hasMatch() ? QByteArray::fromHex(texte.toLatin1()) : QByteArray();
}

} // namespace

ComportementLecteur LecteurTag125::comportement()
{
    ComportementLecteur c;
    c.numeroParFormat = true;
    c.interpreter = [](const QString& lu) {
        // An empty result from a failed or uninitialised read does not start with FF either, so it
        // reads as no tag.
        return lu.startsWith(QLatin1String("FF")) ? ComportementLecteur::Lu::Trame : ComportementLecteur::Lu::Aucun;
    };
    return c;
}

LecteurTag125::LecteurTag125(Station& station)
    : m_station(station)
    , m_bibliotheque(station.dossier(), QLatin1String(NomFichier), T4W_ABI_VERSION)
{
}

LecteurTag125::~LecteurTag125()
{
    fermer();
}

bool LecteurTag125::charger()
{
    // The && chain stops at the first failure, so the later functions are left unresolved and the
    // error is logged.
    const bool complet = m_bibliotheque.charger() && m_bibliotheque.resoudre("T4Init", m_T4Init)
        && m_bibliotheque.resoudre("T4ConfigurationReset", m_T4ConfigurationReset)
        && m_bibliotheque.resoudre("T4SetTagDriver", m_T4SetTagDriver)
        && m_bibliotheque.resoudre("T4SelectTagPW", m_T4SelectTagPW)
        && m_bibliotheque.resoudre("T4ReadData", m_T4ReadData) && m_bibliotheque.resoudre("T4DeInit", m_T4DeInit);
    if (!complet)
        m_station.journal().EcrireErreur(ContexteInit, m_bibliotheque.erreur());
    return complet;
}

bool LecteurTag125::InitLecteurTag125()
{
    const QString regle = FnVeradav::LireIniString(m_station.cheminIni(), QStringLiteral("Badge"), QStringLiteral("MotDePasseTag125"),
        QString(), &m_station.journal());
    // Only an unset setting falls back to the built-in default. A setting that is present but
    // malformed gives an empty password and fails initialisation.
    m_motDePasse = regle.isEmpty() ? motDePasseParDefaut() : motDePasseRegle(regle);
    if (m_motDePasse.isEmpty()) {
        // The value is a secret: not written to the log.
        m_station.journal().EcrireErreur(ContexteInit, QStringLiteral("MotDePasseTag125 : 8 chiffres hexadécimaux attendus"));
        return false;
    }
    if (!charger())
        return false;
    // For example, PortLecteurBadge 3 gives "COM3:".
    const QByteArray port = "COM" + QByteArray::number(m_station.parametres.PortLecteurBadge) + ':';
    int32_t resultat = m_T4Init(port.constData());
    // Each step runs only if the previous one returned 0, so resultat holds the first non-zero
    // code, which is logged with the port.
    if (resultat == 0)
        resultat = m_T4ConfigurationReset();
    if (resultat == 0)
        resultat = m_T4SetTagDriver(PiloteTag);
    m_initialise = resultat == 0;
    if (!m_initialise)
        m_station.journal().EcrireErreur(ContexteInit, QStringLiteral("N°: %1 %2").arg(resultat).arg(QString::fromLatin1(port)));
    return m_initialise;
}

QString LecteurTag125::LireTag125()
{
    // Before a successful initialisation, returns empty without touching the library.
    if (!m_initialise)
        return {};
    uint8_t tampon1[T4W_TAILLE_TAMPON] = {};
    uint8_t tampon2[T4W_TAILLE_TAMPON] = {};
    uint8_t donnees[T4W_TAILLE_TAMPON] = {};
    // The data is read only if the tag was selected with the password.
    const bool lu = m_T4SelectTagPW(reinterpret_cast<const uint8_t*>(m_motDePasse.constData()), tampon1, tampon2) == 0
        && m_T4ReadData(0, 4, donnees) == 0;
    if (!lu) {
        m_station.AffichezMessage(true, QStringLiteral("ERREUR LECTURE BADGE"), QString());
        // A failed read shows the message and waits SecondesErreur on the station clock before
        // returning empty.
        m_station.horloge().AttendreSecondes(SecondesErreur);
        return {};
    }
    return texteTag(QByteArray(reinterpret_cast<const char*>(donnees), OctetsDonnees));
}

QString LecteurTag125::texteTag(const QByteArray& donnees)
{
    QString texte;
    // Shorter input is converted whole; longer input is cut at 16 bytes.
    for (const char octet : donnees.first(qMin<qsizetype>(donnees.size(), OctetsDonnees))) {
        // Example: bytes 05, 0B and 3C give "05", "B" and "3C", so the text is "05B3C".
        const uint valeur = uchar(octet);
        const QString hexa = QString::number(valeur, 16).toUpper();
        // Decimal digits alone get their leading 0; a lone letter stays alone.
        texte += valeur < 10 ? QLatin1Char('0') + hexa : hexa;
    }
    return texte;
}

void LecteurTag125::fermer()
{
    if (!m_initialise)
        return;
    // The flag is cleared before the call, so a second fermer (for example from the destructor
    // after an explicit close) does nothing.
    m_initialise = false;
    m_T4DeInit();
}
