// A test's connection to the X server: finds a program's windows, asks the server for
// their geometry, grabs what the screen shows and sends real input through XTEST.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool operator==(const ScreenRect&) const = default;
};

// Pixels as the server holds them, 0xRRGGBB, row by row.
struct ScreenImage {
    ScreenRect rect;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * rect.width + x]; }
    bool operator==(const ScreenImage&) const = default;
    // Writes the pixels as a binary PPM file, to look at after a failure.
    void SavePpm(const std::string& path) const;
};

// Polls `done` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Connected() const { return m_display != nullptr; }
    ScreenRect Screen() const;

    // Mapped top-level client windows of process `pid`, newest last.
    std::vector<Window> WindowsOf(int pid) const;
    std::optional<Window> WindowTitled(int pid, const std::string& title) const;
    std::string Title(Window window) const;
    // The window's own area, in screen coordinates.
    ScreenRect ClientRect(Window window) const;
    // The area with the window manager's frame and title bar.
    ScreenRect OuterRect(Window window) const;
    // The window that has the keyboard focus, as the server sees it.
    Window FocusWindow() const;
    bool Contains(Window outer, Window inner) const;

    ScreenImage Grab(const ScreenRect& rect) const;
    // The pixels of the pointer's current image.
    std::vector<std::uint32_t> CursorImage() const;

    void MoveTo(int x, int y);
    void Click(int x, int y, unsigned button = 1, const std::vector<std::string>& modifiers = {});
    void Press(unsigned button);
    void Release(unsigned button);
    // Presses the keys of `chord` ("ctrl+o", "Escape", "alt+F4") and releases them.
    void Key(const std::string& chord);
    void Type(const std::string& text);
    // Lets the program react: input reaches it and it repaints.
    void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(300));

private:
    void PressKeysym(unsigned long keysym, bool press);
    Window ParentOf(Window window) const; // 0 for the root or a window that has gone
    Window TopLevelOf(Window window) const;

    Display* m_display = nullptr;
};
