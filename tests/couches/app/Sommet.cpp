#include "data/Haut.h"
#include "core/Bas.h"
