// The running program's own file.
#pragma once

#include "win32_types.h"

#include <string>

// Copies the program file's full path into `buffer` of `size` characters. Returns the
// characters copied without the terminator; when the path does not fit it is cut to
// size - 1 characters, terminated, and `size` is returned. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// The program file's full path, of any length.
std::string ModuleFilePath();
// `path` with its file name replaced by `fileName`, using this platform's separator.
std::string SiblingFilePath(const std::string& path, const std::string& fileName);
