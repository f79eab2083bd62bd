// The program's icons, drawn in code: resource 2 (the application, 32x32 and 16x16) and
// resource 105.
#pragma once

#include "resource_table.h"

IconResource ApplicationIcon();
IconResource SecondIcon();
