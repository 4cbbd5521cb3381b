#pragma once

// A station folder reaching into the back office: refused at any height.
#include "gestion/Page.h"
