// File reading through the old-style file functions.
//
// Only regular files open: a FIFO or device could block the caller or never end.
#pragma once

#include "win32_types.h"

using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0x0000;

// Opens the file for reading. Returns HFILE_ERROR when it cannot be opened or is not a
// regular file. Any mode other than OF_READ is refused.
HFILE _lopen(LPCSTR path, int mode);
// Reads until `count` bytes arrived or the file ended. Returns the number of bytes read,
// or (UINT)HFILE_ERROR on a read error or an unknown handle.
UINT _lread(HFILE file, LPVOID buffer, UINT count);
// Returns 0, or HFILE_ERROR for an unknown handle.
HFILE _lclose(HFILE file);

inline constexpr int FILE_BEGIN = 0;
inline constexpr int FILE_CURRENT = 1;
inline constexpr int FILE_END = 2;
// Moves the file position by `offset` from the start, the current position or the end,
// and returns the new position; HFILE_ERROR for an unknown handle, a bad origin, a
// position before the start, or one that a LONG cannot hold.
LONG _llseek(HFILE file, LONG offset, int origin);
