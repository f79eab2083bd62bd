/*
 * Tracks the application's cursor as one of two fixed handles held in a global, and maps only the
 * wait state onto Qt's override-cursor stack, and only when a GUI application exists.
 * ArrowCursorScope pushes an arrow over whatever override is active and pops it when it ends.
 */
#include "cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

HCURSOR const kArrow = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x60010));
HCURSOR const kWait = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x60020));

HCURSOR g_current = kArrow;

} // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance)
        return nullptr;
    if (name == IDC_ARROW)
        return kArrow;
    if (name == IDC_WAIT)
        return kWait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_current;
    const bool wasWaiting = previous == kWait;
    const bool waiting = cursor == kWait;
    g_current = cursor;
    // Only a switch into or out of the wait cursor touches Qt, so repeated SetCursor(kWait) calls
    // push nothing more, and leaving the wait cursor pops the one pushed.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && waiting != wasWaiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    }
    return previous;
}

HCURSOR GetCursor()
{
    return g_current;
}

ArrowCursorScope::ArrowCursorScope()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        m_overriding = true;
    }
}

ArrowCursorScope::~ArrowCursorScope()
{
    if (m_overriding)
        QGuiApplication::restoreOverrideCursor();
}
