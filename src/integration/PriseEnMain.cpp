/*
 * Starts the remote-maintenance host unless it already runs. The injected host is used when given;
 * otherwise one is built, for this call only, from the command and process keys of [machine]. The
 * host file named in the ini, resolved against the station folder, must exist before Launch, and
 * the outcome is shown on the station display.
 */
#include "integration/PriseEnMain.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "integration/HoteCommandeLinux.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const QString Contexte = QStringLiteral("LancerPcAnywhere");

} // namespace

PriseEnMain::PriseEnMain(Station& station, HotePriseEnMain* hote)
    : m_station(station)
    , m_hote(hote)
{
}

QString PriseEnMain::fichierHote() const
{
    const QString valeur = FnVeradav::LireIniString(m_station.cheminIni(), QStringLiteral("machine"),
        QLatin1String(CleFichierHote), QLatin1String(FichierHoteParDefaut), &m_station.journal());
    // A relative value is taken from the station folder, and an absolute one is kept as is.
    return QDir(m_station.dossier()).absoluteFilePath(valeur);
}

void PriseEnMain::LancerPcAnywhere()
{
    // Owns only a host built here, destroyed on return, while an injected host stays the caller's.
    std::unique_ptr<HotePriseEnMain> parDefaut;
    HotePriseEnMain* hote = m_hote;
    if (!hote) {
        const QString ini = m_station.cheminIni();
        const QString commande = FnVeradav::LireIniString(ini, QStringLiteral("machine"), QLatin1String(CleCommande), QString(), &m_station.journal());
        // With no command configured the call is logged and nothing is launched.
        if (commande.isEmpty()) {
            m_station.journal().EcrireErreur(Contexte, QStringLiteral("Aucune commande de prise en main (") + QLatin1String(CleCommande) + QStringLiteral(")"));
            return;
        }
        const QString processus = FnVeradav::LireIniString(ini, QStringLiteral("machine"), QLatin1String(CleProcessus), QString(), &m_station.journal());
        parDefaut = std::make_unique<HoteCommandeLinux>(commande, processus);
        hote = parDefaut.get();
    }
    // Nothing is shown when the host is already active.
    if (hote->estActif())
        return;
    const QString fichier = fichierHote();
    if (!QFileInfo(fichier).isFile()) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("Fichier hote absent: ") + fichier);
        return;
    }
    if (hote->Launch(fichier))
        m_station.AffichezMessage(true, QStringLiteral("Mode maintenance"), QStringLiteral("ACTIF"));
    else
        m_station.AffichezMessage(true, QStringLiteral("ECHEC               "), QStringLiteral("Mode maintenance"));
}
