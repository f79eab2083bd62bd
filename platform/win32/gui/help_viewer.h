// The help viewer. A help file is HTML; a topic begins at an anchor named
// "context-N" for its context number N, and the top of the file is the contents page.
// One viewer window exists at a time: a top-level window of its own, so that a modal
// dialog of its owner does not block it, which closes with the window that asked for it.
#pragma once

#include "win32_types.h"

#include <string>

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_INDEX = 0x0003;

// Shows the contents page (HELP_CONTENTS) or topic `data` (HELP_CONTEXT) of `file`, or
// closes the viewer (HELP_QUIT). A missing file or topic is said so in the viewer, and
// gives FALSE.
BOOL WinHelpA(HWND owner, LPCSTR file, UINT command, std::uintptr_t data);
