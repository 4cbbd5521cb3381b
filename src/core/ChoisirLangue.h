#pragma once

class Station;

// The keypad language choice of the badge enrolment dialog: key 1 French,
// key 2 German, ANN or 40 seconds without a choice leave the language as it
// is. A choice reloads the catalogue for the whole station (the settings
// file is not changed). True when a language was chosen.
bool ChoisirLangue(Station& station);
