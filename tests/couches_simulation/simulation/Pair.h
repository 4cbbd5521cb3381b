#pragma once

#include "hardware/Tambour.h"
