// printf-style formatting into a caller's buffer, at most 1024 characters plus the
// terminator, as the Windows function promises. Returns the characters written.
#pragma once

#include "win32_types.h"

int wsprintfA(LPSTR buffer, LPCSTR format, ...);
