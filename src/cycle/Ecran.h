#pragma once

class JournalErreurs;

// The desktop calls of the station, with their nearest meaning on Linux.
// The station runs as a kiosk: its window covers the whole screen above any
// panel, so there is no taskbar to hide; the window scales its 800x600
// layout to the screen instead of changing the display mode; the numeric
// keypad sends digits whatever the NumLock state on the keypads in use, so
// NumLock is left alone.
class Ecran
{
public:
    explicit Ecran(const JournalErreurs& journal);

    void CacherBarreTache();
    void MontrerBarreTache();
    void ChangerResolutionEcran();
    // Keeps NumLock on.
    void VerifierVerrNum();
    // Touch screens: no pointer is drawn over the window.
    void cacherCurseur();

private:
    const JournalErreurs& m_journal;
    bool m_curseurCache = false;
};
