/*
 * Reads the [Gestion] section of an ini file into a ParametresGestion that starts from its
 * defaults, and replaces a field only when the file gives a usable value.
 */
#include "gestion/ParametresGestion.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"

namespace {

const QString Section = QStringLiteral("Gestion");

} // namespace

ParametresGestion ParametresGestion::lire(const QString& fichierIni, const JournalErreurs* journal)
{
    ParametresGestion p;
    const QString port = FnVeradav::LireIniString(fichierIni, Section, QStringLiteral("Port"), QString());
    if (!port.isEmpty()) {
        bool ok = false;
        // "8443" is accepted, while "0", "70000", "-1" or "abc" fail this test: the default port
        // then stays and, when a journal is given, the raw text is logged.
        const uint valeur = port.toUInt(&ok);
        if (ok && valeur > 0 && valeur <= 65535)
            p.port = static_cast<quint16>(valeur);
        else if (journal)
            journal->EcrireErreur(QStringLiteral("ParametresGestion"), QStringLiteral("[Gestion] Port=%1 n'est pas un port").arg(port));
    }
    p.adresse = FnVeradav::LireIniString(fichierIni, Section, QStringLiteral("Adresse"), QString());
    p.certificat = FnVeradav::LireIniString(fichierIni, Section, QStringLiteral("Certificat"), QString());
    p.cle = FnVeradav::LireIniString(fichierIni, Section, QStringLiteral("Cle"), QString());
    // Gives 30 when the key is missing; a zero or negative value also leaves the struct's default
    // in place.
    const int inactivite = FnVeradav::LireIniInteger(fichierIni, Section, QStringLiteral("InactiviteMinutes"), 30, journal);
    if (inactivite > 0)
        p.inactiviteMinutes = inactivite;
    return p;
}
