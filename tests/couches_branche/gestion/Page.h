#pragma once

#include "data/Socle.h"
