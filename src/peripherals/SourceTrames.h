#pragma once

#include <QString>

// A badge reader as the service loop polls it: one raw frame per tick, empty
// when no badge is presented. Each reader kind brings its own.
class SourceTrames
{
public:
    virtual ~SourceTrames() = default;

    // The raw frame of the badge presented now, or an empty text.
    virtual QString lireTrame() = 0;
    // Runs at the end of every tick that read the reader.
    virtual void finDeTic() {}
    // Readies the reader before the station shows its idle screen: a badge
    // presented from then on is read.
    virtual void preparer() {}
    // Releases the reader (the station stops).
    virtual void fermer() {}
};
