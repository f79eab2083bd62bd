// Runs the built program on a real X server (with a window manager), drives it with
// real input events and judges what the server shows.
#pragma once

#include "bmp_builder.h"
#include "program_process.h"
#include "x_session.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlue = 0x0000FF;
inline constexpr std::uint32_t kYellow = 0xFFFF00;

inline constexpr const char* kMainTitle = "Untitled - Kivo Image Compressor";

class DisplayTest : public IsolatedConfigTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits for its main window.
    void Start(const std::vector<std::string>& arguments = {});
    Window Main() const { return m_main; }
    int Pid() const { return m_program->Pid(); }
    // Waits for a window of the program with this title.
    Window WaitForWindow(const std::string& title);
    bool IsShown(const std::string& title) const;
    // A window of the program that is neither the main window nor in `known`.
    Window WaitForNewWindow(const std::vector<Window>& known);

    // File > Open through the file dialog, typing the path as a person would.
    void OpenThroughDialog(const std::string& path);

    // The main window's area below the menu bar: the view, then the status bar.
    ScreenRect ViewArea() const;
    // Where the left menu bar titles are: one rectangle per title, from the inked pixels.
    std::vector<ScreenRect> MenuTitles() const;

    // Where control `id` of dialog template `templateId` is on the screen, worked out from
    // the dialog's client area as the server reports it.
    ScreenRect ControlRect(Window dialog, UINT templateId, int id) const;
    // Runs of rows, top to bottom, that carry a mark in the check-mark column of a menu.
    static int MarkedRows(const ScreenImage& menu);

    // A 96x64 24-bit bitmap of solid quadrants: red, green (top), blue, yellow (bottom).
    static std::string MakeQuadrantFile(const std::string& name);

    // Saves a grab beside the other screenshots, to look at after a failure.
    static void Keep(const ScreenImage& image, const std::string& name);
    // Saves a grab as a PNG screenshot under display/ in the screenshot folder.
    static void SaveScreenshot(const ScreenImage& image, const std::string& name);

    XSession m_x;

private:
    std::unique_ptr<ProgramProcess> m_program;
    Window m_main = 0;
};

// Per-channel distance of two colours.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 40);
int Luminance(std::uint32_t pixel);
