// What the Win32 stand-in lets tests and leak checks observe.
#pragma once

#include <cstddef>

// Live memory blocks in the process.
std::size_t GlobalLiveBlockCount();
// Open registry key handles in the process.
std::size_t RegistryOpenKeyCount();
