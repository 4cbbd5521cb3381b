/*
 * Builds the shared station context, normalising its folder once so that every path is that folder
 * plus a name, and passes display requests on to the display it was given.
 */
#include "core/Station.h"

#include "core/Afficheur.h"
#include "core/Horloge.h"

#include <QDir>

namespace {

// A relative folder resolves against the current directory: "data" becomes "/abs/data/", while a
// root "/" already ends with the separator and stays "/".
QString avecSeparateur(const QString& dossier)
{
    const QString propre = QDir::cleanPath(QDir(dossier).absolutePath());
    return propre.endsWith(QLatin1Char('/')) ? propre : propre + QLatin1Char('/');
}

} // namespace

Station::Station(const QString& dossier, Horloge& horloge, Afficheur& afficheur)
    : m_dossier(avecSeparateur(dossier))
    , m_horloge(horloge)
    , m_afficheur(afficheur)
    , m_journal(m_dossier, &horloge)
{
}

void Station::AffichezMessage(bool drapeau, const QString& ligne1, const QString& ligne2) const
{
    m_afficheur.AffichezMessage(drapeau, ligne1, ligne2);
}

void Station::afficherAttente() const
{
    const QString heure = m_horloge.maintenant().time().toString(QStringLiteral("HH:mm:ss"));
    AffichezMessage(true, catalogue.MessageAttente(), QStringLiteral("      ") + heure);
}
