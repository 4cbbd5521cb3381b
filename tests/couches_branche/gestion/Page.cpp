// A program beside the station: its base layer is allowed, a station folder above it is not.
#include "data/Socle.h"
#include "app/Fenetre.h"
