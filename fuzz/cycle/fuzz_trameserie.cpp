// The serial badge reader's raw frame: the frame check and the badge number
// cut out with each kind of badge format.
#include "../Verifier.h"
#include "core/JournalErreurs.h"
#include "cycle/FormatBadge.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    // A folder without an error log: nothing is written.
    static const JournalErreurs journal(QStringLiteral("/nonexistent/"));
    static FormatBadge formats[3];
    static bool definis = false;
    if (!definis) {
        formats[0].definir(QStringLiteral("HE-XXXXXXXX"));
        formats[1].definir(QStringLiteral("DH--XXXXXX"));
        formats[2].definir(QStringLiteral("PO XXXXXXXXXX"));
        definis = true;
    }
    const QString trame = QString::fromLatin1(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    for (const FormatBadge& format : formats) {
        const bool acceptee = format.trameAcceptee(trame);
        VERIFIER(!acceptee || trame.size() >= 4);
        const QString badge = format.ExtraireNoBadge(trame, journal);
        VERIFIER(badge.size() <= trame.size() + 20);
    }
    return 0;
}
