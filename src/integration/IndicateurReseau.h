#pragma once

// The small coloured lamp of the main form that shows the state of the
// database link: green while the last probe or reconnection succeeded, red
// after a failed probe until a reconnection succeeds.
class IndicateurReseau
{
public:
    virtual ~IndicateurReseau() = default;
    virtual void afficherEtatReseau(bool connecte) = 0;
};
