#include "simulation/Pair.h"
