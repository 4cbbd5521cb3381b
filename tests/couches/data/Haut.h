#pragma once

#include "core/Bas.h"
#include <QString>
