// Basic Win32 types, declared by us for this program's needs only.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using SIZE_T = std::size_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Opaque handles: each is a key into the table of the module that issued it, never an
// address, so a stale or foreign handle is refused instead of dereferenced.
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
