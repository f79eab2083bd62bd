// The program's resources as one table, handed to the platform at start-up.
#pragma once

#include "resource_table.h"

const ResourceTable& ApplicationResources();
