#pragma once

// A low layer reaching up: the layering check must refuse this file.
#include "data/Haut.h"
#include <sys/types.h>
