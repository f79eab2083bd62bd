// Movable global memory blocks.
//
// A block lives in a process-wide handle table that records its size and lock count.
// Handles are never reused, so a freed handle stays refused for the life of the process.
// An unlocked block may move when it is reallocated; a locked one never moves.
// Blocks are capped at kGlobalMaxBlockSize so that every size fits the 32-bit lengths
// that callers hand around (size + a 14-byte file header still fits a DWORD).
#pragma once

#include "win32_types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

inline constexpr SIZE_T kGlobalMaxBlockSize = 0x7FFFFFFF;

// Returns null when the size exceeds the cap or memory is short. New bytes are always
// zero, with or without GMEM_ZEROINIT, so no stale data can leak into an image.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Returns null for an unknown handle or an empty block. Each call adds one lock.
LPVOID GlobalLock(HGLOBAL mem);
// Returns TRUE while the block stays locked, FALSE once the last lock is gone or the
// handle is unknown.
BOOL GlobalUnlock(HGLOBAL mem);
// Grows or shrinks the block, keeping its content; bytes added are zero. A locked block
// is resized only where it stands; an unlocked one may move. Returns the same handle, or
// null on failure (the block is then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL mem);
// Null on success; the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL mem);

// The end of the locked block that holds `address`, or null when no locked block does.
// Lets code handed bare pointers into a block (as drawing functions are) stay inside it.
const BYTE* GlobalLockedBlockEnd(const void* address);
