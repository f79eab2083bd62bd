// Private profile files: "[section]" lines, each followed by "entry=value" lines.
//
// A bare file name lives in the user's config folder; a name with a slash is used as
// given. Section and entry names compare case-insensitively. Every write replaces the
// whole file at once (temporary file, then rename), so a reader never sees half of it.
#pragma once

#include "win32_types.h"

// The entry's value read as a decimal integer: leading blanks, an optional sign, then
// digits up to the first non-digit (0 when there are none). `defaultValue` when the
// file, the section or the entry is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR entry, int defaultValue, LPCSTR fileName);
// Copies the entry's text (blanks around it removed) into `buffer`, at most size - 1
// characters and a terminator; `defaultValue` when it is missing. Returns the
// characters copied.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR entry, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// Sets the entry, creating file and section as needed. A null `value` removes the entry,
// a null `entry` the whole section. Non-zero on success.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR entry, LPCSTR value, LPCSTR fileName);
