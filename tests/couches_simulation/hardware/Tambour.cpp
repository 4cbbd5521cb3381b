// A production folder reaching for a simulated peer: refused.
#include "simulation/Pair.h"
