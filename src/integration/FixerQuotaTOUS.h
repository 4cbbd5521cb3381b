#pragma once

class Station;

// The unlimited quota profile: makes sure ProfileQuota has a profile named
// "ILLIMIT..." (adds "ILLIMITÉ" when none) and publishes its number in
// Station::ProfilIllimite, which the vending cycle compares with the user's
// profile. Run at every activation of the main form. Errors go to the error
// log under "FixerQuotaTOUS"; ProfilIllimite then keeps its value (the TOUS
// setting at first).
void FixerQuotaTOUS(Station& station);
