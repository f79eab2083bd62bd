// The Win32 subset this program is written against. Everything here is declared by us,
// for this program's needs only.
#pragma once

#include "file_io.h"
#include "global_memory.h"
#include "module_path.h"
#include "profile.h"
#include "registry.h"
#include "resource_table.h"
#include "text_format.h"
#include "win32_types.h"
#include "window_messages.h"
