/*
 * Reports whether Caps, Num or Scroll Lock is on by asking the X server's keyboard extension for
 * the named indicator. Without X11 support at build time, or without an X11 display at run time,
 * every lock reads as off.
 */
#include "keyboard.h"

#include <QGuiApplication>

#ifdef KIVO_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#endif

namespace {

#ifdef KIVO_HAVE_X11
// The indicator names of the X keyboard extension for the three lock keys.
const char* IndicatorName(int virtualKey)
{
    switch (virtualKey) {
    case VK_CAPITAL: return "Caps Lock";
    case VK_NUMLOCK: return "Num Lock";
    case VK_SCROLL: return "Scroll Lock";
    default: return nullptr;
    }
}

bool LockIsOn(int virtualKey)
{
    const char* name = IndicatorName(virtualKey);
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    // Another key, or no X11 application or display (for example an offscreen platform), reads as
    // off.
    if (!name || !display)
        return false;
    Bool on = False;
    // With only_if_exists True, XInternAtom gives None for a name the server does not know instead
    // of creating it.
    const Atom indicator = XInternAtom(display, name, True);
    return indicator != None && XkbGetNamedIndicator(display, indicator, nullptr, &on, nullptr, nullptr) && on;
}
#else
bool LockIsOn(int)
{
    return false;
}
#endif

} // namespace

short GetKeyState(int virtualKey)
{
    // Only bit 0 is ever set; no other bit of the result is used.
    return LockIsOn(virtualKey) ? 1 : 0;
}
