#pragma once

#include <QStringList>

// The titles of the top-level windows of the desktop, where the station runs
// under an X11 window system (Qt platform "xcb"). Elsewhere (offscreen, VNC,
// Wayland) no other program's window can be seen: the list is empty.
//
// libxcb is loaded at run time, so the station neither links to X11 nor
// needs it when it runs without a desktop.
class FenetresBureau
{
public:
    static QStringList titres();
    // True when a title contains `texte`, without regard to case.
    static bool titreContient(const QString& texte);
};
