// The mouse cursor: the standard arrow and wait cursors.
#pragma once

#include "win32_types.h"

// Standard cursor ids, passed in place of a resource name.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(32512));
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(32514));

// Null for anything but a standard cursor with a null module.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Makes `cursor` the application's cursor; returns the one before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Shows the normal arrow while it lives, whatever SetCursor chose: a box waiting for the
// user is not the work that the wait cursor stands for.
class ArrowCursorScope {
public:
    ArrowCursorScope();
    ~ArrowCursorScope();
    ArrowCursorScope(const ArrowCursorScope&) = delete;
    ArrowCursorScope& operator=(const ArrowCursorScope&) = delete;

private:
    bool m_overriding = false;
};
