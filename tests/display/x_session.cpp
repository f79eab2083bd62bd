/*
 * Drives an X server for display tests through one Xlib connection: it finds a process's viewable
 * windows by _NET_WM_PID, reads titles and geometry, copies screen pixels into 0xRRGGBB images and
 * injects input through XTEST. The error handler makes requests about vanished windows fail
 * quietly, so queries zero-initialise their outputs and treat failure as an empty result. Input
 * methods end with XSync; Settle adds a pause for the program to react.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

// Unsigned pixel masks of a 24-bit TrueColor screen, whatever order its visual uses.
std::uint32_t ToRgb(unsigned long pixel, const Visual* visual)
{
    // Each channel is shifted down by its mask's lowest set bit: red mask 0xFF0000 gives shift 16,
    // so pixel 0x123456 yields 0x12; a zero mask yields 0.
    auto channel = [pixel](unsigned long mask) {
        if (!mask)
            return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        return static_cast<unsigned>((pixel & mask) >> shift) & 0xFF;
    };
    return channel(visual->red_mask) << 16 | channel(visual->green_mask) << 8 | channel(visual->blue_mask);
}

// Every separator starts a new part, so "ctrl+o" gives {"ctrl", "o"}, and text without the
// separator, empty text included, gives one part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The three short modifier names map to the left-hand keys; every other name goes to
// XStringToKeysym.
unsigned long KeysymOf(const std::string& name)
{
    if (name == "ctrl")
        return XK_Control_L;
    if (name == "shift")
        return XK_Shift_L;
    if (name == "alt")
        return XK_Alt_L;
    return XStringToKeysym(name.c_str());
}

} // namespace

// P6 layout: a text header with width, height and maximum 255, then three bytes per pixel in red,
// green, blue order taken from the 0xRRGGBB value.
void ScreenImage::SavePpm(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << rect.width << ' ' << rect.height << "\n255\n";
    for (const std::uint32_t pixel : pixels) {
        const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
        out.write(rgb, 3);
    }
}

// done is checked before the first sleep, so a condition that already holds returns true at once;
// after that it is polled every 50 ms.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

namespace {

// Windows come and go while the test looks at them; a request about one that has just
// gone fails harmlessly instead of ending the test program.
int IgnoreError(Display*, XErrorEvent*)
{
    // Returning normally lets Xlib carry on; the failed call leaves its outputs untouched.
    return 0;
}

} // namespace

// XOpenDisplay with no name uses the DISPLAY environment variable and may yield null, which
// Connected reports; the error handler applies to the whole process.
XSession::XSession() : m_display(XOpenDisplay(nullptr))
{
    XSetErrorHandler(IgnoreError);
}

XSession::~XSession()
{
    if (m_display)
        XCloseDisplay(m_display);
}

ScreenRect XSession::Screen() const
{
    const int screen = DefaultScreen(m_display);
    return {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
}

std::vector<Window> XSession::WindowsOf(int pid) const
{
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    std::vector<Window> found;
    // Clients sit on the root or, under a reparenting window manager, one level below.
    std::function<void(Window, int)> visit = [&](Window parent, int depth) {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, parent, &root, &up, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            // Windows that are not viewable are skipped and not searched below.
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // Reads one 32-bit CARDINAL item; Xlib hands format-32 data back as long, hence the
            // long read below.
            const bool hasPid = XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                                   &format, &items, &after, &data) == Success &&
                                data && items == 1 && format == 32;
            const long owner = hasPid ? *reinterpret_cast<long*>(data) : 0;
            if (data)
                XFree(data);
            // A window carrying the pid is collected without searching inside it; others are
            // searched while depth is below 2, so at most three levels under the root are
            // examined, in XQueryTree's bottom-to-top stacking order.
            if (hasPid && owner == pid)
                found.push_back(children[i]);
            else if (depth < 2)
                visit(children[i], depth + 1);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(m_display), 0);
    return found;
}

std::optional<Window> XSession::WindowTitled(int pid, const std::string& title) const
{
    for (const Window window : WindowsOf(pid))
        if (Title(window) == title)
            return window;
    return std::nullopt;
}

std::string XSession::Title(Window window) const
{
    const Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Reads up to 1024 32-bit units, 4096 bytes, of _NET_WM_NAME as UTF8_STRING; a window without
    // it gives an empty title.
    if (XGetWindowProperty(m_display, window, name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    return title;
}

ScreenRect XSession::ClientRect(Window window) const
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the window's own origin to the root gives its screen position however many
    // frames enclose it; a vanished window yields an all-zero rect.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

Window XSession::ParentOf(Window window) const
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    // The root has no parent, so 0 comes back for it as for a failed query.
    return parent;
}

Window XSession::TopLevelOf(Window window) const
{
    const Window root = DefaultRootWindow(m_display);
    // Climbs until the parent is the root, returning the root's direct child that holds the
    // window, which is the frame under a reparenting window manager.
    for (Window parent = ParentOf(window); parent && parent != root; parent = ParentOf(window))
        window = parent;
    return window;
}

ScreenRect XSession::OuterRect(Window window) const
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, TopLevelOf(window), &attributes))
        return {};
    // A top-level window's x and y are relative to the root, so they are already screen
    // coordinates; the border is added on both sides.
    const int border = attributes.border_width;
    return {attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
}

Window XSession::FocusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

bool XSession::Contains(Window outer, Window inner) const
{
    // Starts at inner itself, so a window contains itself, and stops when ParentOf returns 0 above
    // the root.
    for (Window window = inner; window; window = ParentOf(window))
        if (window == outer)
            return true;
    return false;
}

ScreenImage XSession::Grab(const ScreenRect& wanted) const
{
    const ScreenRect screen = Screen();
    ScreenRect rect;
    // Clamping keeps the rectangle on screen: wanted {-10, 5, 100, 50} on a 1920x1080 screen
    // becomes {0, 5, 90, 50}; one wholly off screen gets no positive size and returns with no
    // pixels.
    rect.x = std::clamp(wanted.x, 0, screen.width);
    rect.y = std::clamp(wanted.y, 0, screen.height);
    rect.width = std::clamp(wanted.Right(), 0, screen.width) - rect.x;
    rect.height = std::clamp(wanted.Bottom(), 0, screen.height) - rect.y;
    ScreenImage image{rect, {}};
    if (rect.width <= 0 || rect.height <= 0)
        return image;
    XImage* grabbed =
        XGetImage(m_display, DefaultRootWindow(m_display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                  static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    // A failed grab also returns the clamped rect with pixels left empty.
    if (!grabbed)
        return image;
    const Visual* visual = DefaultVisual(m_display, DefaultScreen(m_display));
    image.pixels.reserve(static_cast<std::size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            image.pixels.push_back(ToRgb(XGetPixel(grabbed, x, y), visual));
    XDestroyImage(grabbed);
    return image;
}

std::vector<std::uint32_t> XSession::CursorImage() const
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(m_display);
    if (!cursor)
        return {};
    // Brace initialisation makes the first two entries the width and height; the cursor's width
    // times height pixels follow, each the low 32 bits of XFixes' ARGB value.
    std::vector<std::uint32_t> pixels{cursor->width, cursor->height};
    for (std::size_t i = 0; i < static_cast<std::size_t>(cursor->width) * cursor->height; ++i)
        pixels.push_back(static_cast<std::uint32_t>(cursor->pixels[i]));
    XFree(cursor);
    return pixels;
}

void XSession::MoveTo(int x, int y)
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    // XSync waits until the server has processed the motion, so later grabs and input see the
    // pointer in its new place.
    XSync(m_display, False);
}

void XSession::Click(int x, int y, unsigned button, const std::vector<std::string>& modifiers)
{
    MoveTo(x, y);
    // The pause lets the program register the pointer at the spot before the button arrives;
    // modifiers go down in order and come up in reverse.
    Settle(std::chrono::milliseconds(50));
    for (const std::string& modifier : modifiers)
        PressKeysym(KeysymOf(modifier), true);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        PressKeysym(KeysymOf(*it), false);
    XSync(m_display, False);
}

// Press and Release split a click so a test can move between them, as in a drag.
void XSession::Press(unsigned button)
{
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XSync(m_display, False);
}

void XSession::Release(unsigned button)
{
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void XSession::Key(const std::string& chord)
{
    // "ctrl+o" presses Control_L then o, and releases o then Control_L.
    const std::vector<std::string> keys = Split(chord, '+');
    for (const std::string& key : keys)
        PressKeysym(KeysymOf(key), true);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        PressKeysym(KeysymOf(*it), false);
    XSync(m_display, False);
}

void XSession::Type(const std::string& text)
{
    for (const char ch : text) {
        // Printable Latin-1 keysyms are the characters' own codes.
        const auto keysym = static_cast<unsigned long>(static_cast<unsigned char>(ch));
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        // A character whose key shows a different keysym at level 0 needs Shift: 'A' lands on the
        // key whose unshifted keysym is 'a'.
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym;
        if (shifted)
            PressKeysym(XK_Shift_L, true);
        PressKeysym(keysym, true);
        PressKeysym(keysym, false);
        if (shifted)
            PressKeysym(XK_Shift_L, false);
    }
    XSync(m_display, False);
}

void XSession::PressKeysym(unsigned long keysym, bool press)
{
    // No XSync here; each caller syncs once after its sequence of key events.
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code)
        XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
}

void XSession::Settle(std::chrono::milliseconds time)
{
    // Syncing first makes sure all queued requests have reached the server before the wait starts.
    XSync(m_display, False);
    std::this_thread::sleep_for(time);
}
