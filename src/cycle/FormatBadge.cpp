/*
 * Turns a badge format text into a start position, a length and a conversion mode, and uses them
 * to cut badge numbers out of reader frames. InitFormatBadge reads the text from the settings file
 * or the database and hands it to definir; until that succeeds, ExtraireNoBadge returns empty
 * numbers. Hexadecimal parts come back as decimal text.
 */
#include "cycle/FormatBadge.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace {

// Longest hexadecimal part read: a 64-bit value.
constexpr int ChiffresHexaMax = 16;

// Accepts 1 to 16 hexadecimal digits in either case; the cap keeps the value within the 64 bits
// that toULongLong reads.
bool estHexadecimal(const QString& texte)
{
    if (texte.isEmpty() || texte.size() > ChiffresHexaMax)
        return false;
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        const bool chiffre = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
        if (!chiffre)
            return false;
    }
    return true;
}

} // namespace

void FormatBadge::definir(const QString& format)
{
    // Both flags are reset first, so an unknown code leaves neither conversion on.
    m_hexadecimal = false;
    m_decimalVersHexadecimal = false;
    const QString code = format.left(2);
    if (code != QLatin1String("DH") && code != QLatin1String("HE") && code != QLatin1String("PO"))
        return;
    m_hexadecimal = code == QLatin1String("HE");
    m_decimalVersHexadecimal = code == QLatin1String("DH");
    // Character 4 of the format stands for character 1 of the frame.
    const int premierX = format.indexOf(QLatin1Char('X'), 2);
    // "HE-XXXXXXXX": the first X is at index 3, so start 3+1-3 = 1 and length 8. "PO-__XXXX":
    // start 3, length 4. A format with no X gets start 0, which ExtraireNoBadge rejects. The
    // length counts every X, even X's that are not next to each other.
    m_debut = premierX < 0 ? 0 : premierX + 1 - 3;
    m_longueur = static_cast<int>(format.count(QLatin1Char('X')));
    // With an empty prefix, trameAcceptee accepts any first character.
    m_prefixe.clear();
    m_defini = true;
}

void FormatBadge::InitFormatBadge(const Station& station)
{
    const QString contexte = QStringLiteral("InitFormatBadge");
    QString format = FnVeradav::LireIniString(station.cheminIni(), QStringLiteral("Badge"), QStringLiteral("FormatBadge"),
        QString(), &station.journal());
    // The database is read only when the settings key is empty or missing; each failure is logged
    // and leaves the previous format in place.
    if (format.isEmpty()) {
        const Base* base = station.base();
        if (!base) {
            station.journal().EcrireErreur(contexte, QStringLiteral("Base non ouverte"));
            return;
        }
        QSqlQuery ligne = base->executer(QStringLiteral("SELECT StructBadge FROM InfoSociete"));
        if (!ligne.isActive()) {
            station.journal().EnregistrerErreur(contexte, Base::numeroErreur(ligne.lastError()), ligne.lastError().text());
            return;
        }
        if (!ligne.next()) {
            station.journal().EcrireErreur(contexte, QStringLiteral("pas de format badge initialisé"));
            return;
        }
        format = ligne.value(0).toString();
    }
    definir(format);
}

QString FormatBadge::ExtraireNoBadge(const QString& trame, const JournalErreurs& journal) const
{
    const auto echec = [&](const QString& raison) {
        journal.EcrireErreur(QString(), QStringLiteral("Badge ") + raison);
        return QString();
    };
    if (!m_defini || m_debut < 1)
        return echec(QStringLiteral("sans format"));

    QString source = trame;
    bool hexadecimal = m_hexadecimal;
    // "DH-XXXX" with frame "4660": 4660 is 0x1234, the part "1234" is cut, and it is read back as
    // hexadecimal, giving "4660". Values outside 0 to 2^31-1 are refused.
    if (m_decimalVersHexadecimal) {
        bool ok = false;
        const qlonglong valeur = trame.trimmed().toLongLong(&ok, 10);
        if (!ok || valeur < 0 || valeur > std::numeric_limits<qint32>::max())
            return echec(QStringLiteral("trame decimale invalide"));
        source = QString::number(valeur, 16).toUpper();
        hexadecimal = true;
    }
    // Start 3 with length 4 needs a frame of at least 6 characters.
    if (source.size() < m_debut - 1 + m_longueur)
        return echec(QStringLiteral("trame trop courte"));
    const QString partie = source.mid(m_debut - 1, m_longueur);
    if (!hexadecimal)
        return partie;

    if (!estHexadecimal(partie))
        return echec(QStringLiteral("partie non hexadecimale"));
    // Leading zeros disappear: "00FF" gives "255".
    return QString::number(partie.toULongLong(nullptr, 16));
}

bool FormatBadge::trameAcceptee(const QString& trame) const
{
    if (trame.size() < 4)
        return false;
    // Only the first character of the prefix is compared.
    if (!m_prefixe.isEmpty() && !trame.startsWith(m_prefixe.left(1)))
        return false;
    const QString majuscules = trame.toUpper();
    return !majuscules.contains(QLatin1String("MULT")) && !majuscules.contains(QLatin1String("ISO"));
}
