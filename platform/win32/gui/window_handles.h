// Window handles over Qt widgets: a handle names a live widget or nothing, so a handle
// outliving its window is refused rather than followed.
#pragma once

#include "win32_types.h"

class QWidget;

HWND HandleOfWidget(QWidget* widget);
// Null for an unknown handle or a widget that no longer exists.
QWidget* WidgetOfHandle(HWND window);

// Client rectangle: left and top 0, right and bottom the client area's size.
BOOL GetClientRect(HWND window, LPRECT rect);
// Asks for a repaint of the whole client area (null rect) or a part of it.
BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
