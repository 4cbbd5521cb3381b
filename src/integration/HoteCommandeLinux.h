#pragma once

#include "integration/HotePriseEnMain.h"

#include <QString>

// A remote-control host started as a command, e.g. a VNC server:
//   [machine]
//   CommandePriseEnMain=x11vnc -forever -shared -rc {hote}
//   FichierHotePriseEnMain=priseenmain.rc     (default; relative to the station folder)
//   ProcessusPriseEnMain=x11vnc               (default: the command's program name)
// "{hote}" in the command stands for the host file. A host runs when a
// process has that name, or a window title names it (or "pcAnywhere").
class HoteCommandeLinux : public HotePriseEnMain
{
public:
    HoteCommandeLinux(const QString& commande, const QString& processus);

    bool estActif() const override;
    bool Launch(const QString& fichierHote) override;

    const QString& processus() const { return m_processus; }

    // True when a running process (/proc/<pid>/comm) is named `nom`, without
    // regard to case; the kernel keeps only the first 15 characters of a name.
    static bool processusEnCours(const QString& nom);

private:
    QString m_commande;
    QString m_processus;
};
