/*
 * Sends a badge frame, with CR LF appended, to the serial badge reader's far end.
 */
#include "demo/PresentateurBadges.h"

bool PresentateurBadges::presenter(const QString& trame)
{
    return envoyer(trame.toLatin1() + "\r\n");
}
