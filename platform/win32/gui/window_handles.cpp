/*
 * Maps Qt widgets to window handles and back through two tables. A handle is a counter value, not
 * an address, and is never reused; the widget side is a QPointer, so a handle whose widget was
 * deleted looks up to null. GetClientRect and InvalidateRect resolve their handle through
 * WidgetOfHandle and fail for a dead one.
 */
#include "window_handles.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace {

struct HandleTable {
    std::unordered_map<std::uintptr_t, QPointer<QWidget>> byHandle;
    std::unordered_map<QWidget*, std::uintptr_t> byWidget;
    // Handles step by 16 from this base, so the first one issued is 0x50010.
    std::uintptr_t next = 0x50000;
};

HandleTable& Windows()
{
    static HandleTable table;
    return table;
}

} // namespace

HWND HandleOfWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    HandleTable& windows = Windows();
    const auto known = windows.byWidget.find(widget);
    // A new widget at a deleted widget's address finds the old entry, but its QPointer is null
    // then, so it gets a fresh handle.
    if (known != windows.byWidget.end() && windows.byHandle[known->second] == widget)
        return reinterpret_cast<HWND>(known->second);
    // Never reused, so an old handle of a deleted widget can never name a new one.
    windows.next += 16;
    windows.byWidget[widget] = windows.next;
    windows.byHandle[windows.next] = widget;
    return reinterpret_cast<HWND>(windows.next);
}

QWidget* WidgetOfHandle(HWND window)
{
    const auto it = Windows().byHandle.find(reinterpret_cast<std::uintptr_t>(window));
    // A known handle whose widget is gone yields null through the QPointer.
    return it == Windows().byHandle.end() ? nullptr : it->second.data();
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    QWidget* widget = WidgetOfHandle(window);
    if (!widget || !rect)
        return FALSE;
    *rect = {0, 0, widget->width(), widget->height()};
    return TRUE;
}

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL)
{
    QWidget* widget = WidgetOfHandle(window);
    if (!widget)
        return FALSE;
    // Qt repaints children inside the area too, as the frame's unclipped children are.
    if (rect)
        widget->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        widget->update();
    return TRUE;
}
