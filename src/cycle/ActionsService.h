#pragma once

// What the service keys of a physical keyboard ask of the station. The
// keypad only knows this interface; the application supplies the real
// effects.
class ActionsService
{
public:
    virtual ~ActionsService() = default;

    // "T": a service dispense with access to every article, once no other
    // activity runs.
    virtual void distributionService() = 0;
    // "F": orderly exit of the station once the activity in progress has
    // unwound; the "out of service" text is shown only when the key came
    // through the main window.
    virtual void quitter(bool afficherHorsService) = 0;
};
