// Lock-key states, as the display server reports them.
#pragma once

#include "win32_types.h"

inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;

// Bit 0 is set while the lock key `virtualKey` is on. Where the display server cannot
// tell (no X11 keyboard extension, an offscreen platform), every lock reads as off.
short GetKeyState(int virtualKey);
