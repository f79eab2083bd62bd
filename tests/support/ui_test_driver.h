// Drives a running framework program from tests, as a person would: menu commands,
// menu item states, accelerator keys, the controls of the active dialog, message boxes
// and file dialogs, and window captures.
//
// Modal windows run their own event loop, so tests queue what to do with each one
// before the command that opens it: WhenModal(kind, action). An action runs once a
// modal window of that kind is active. A modal window that nobody expected is closed
// after a few seconds and counted in UnexpectedModals(), so a test fails instead of
// hanging.
#pragma once

#include "win32_types.h"

#include <QKeySequence>

#include <functional>
#include <string>

class QWidget;

namespace ui_test {

// Creates the offscreen application object once per process; `screenConfig`, a file
// of the offscreen platform's screen configuration, may set the screen size.
void EnsureApplication(const std::string& screenConfig = {});
// Lets queued events run for at least `milliseconds`.
void ProcessEvents(int milliseconds = 0);

QWidget* MainWindow();
void SendCommand(UINT id);

struct MenuItemState {
    bool found = false;
    bool enabled = false;
    bool checked = false;
    std::string text;
};
// Opens the item's menu (running the update handlers) and reads the item.
MenuItemState MenuItem(UINT id);
// Points at the item, as the mouse does, so the status bar shows its prompt.
void HoverMenuItem(UINT id);
// Closes the menu the item belongs to.
void CloseMenuOf(UINT id);
// Presses keys on the main window, where accelerators live.
void PressKeys(const QKeySequence& keys);
std::string StatusText();

enum class Modal { Dialog, MessageBox, FileDialog };
void WhenModal(Modal kind, std::function<void(QWidget*)> action);
bool AllModalsHandled();
int UnexpectedModals();

// The active dialog's controls, by control id.
QWidget* Control(QWidget* dialog, int id);
void Click(QWidget* dialog, int id);
bool IsChecked(QWidget* dialog, int id);
bool IsEnabled(QWidget* dialog, int id);
bool HasFocus(QWidget* dialog, int id);
std::string Text(QWidget* dialog, int id);
// Replaces an edit box's text, as typing would.
void SetText(QWidget* dialog, int id, const std::string& text);
void Scroll(QWidget* dialog, int id, UINT code, int position = 0);
struct ScrollState {
    int minimum;
    int maximum;
    int position;
};
ScrollState ScrollBar(QWidget* dialog, int id);
void PressKey(QWidget* dialog, int key);
// The close box of the window's title bar.
void CloseWindow(QWidget* window);

// Message boxes: the button that answers it (IDOK, IDCANCEL, IDYES, IDNO).
void Answer(QWidget* messageBox, int button);
// File dialogs: choose `path`, or cancel with an empty path.
void ChooseFile(QWidget* fileDialog, const std::string& path);

// Saves the window as it looks into a PNG file; creates the folder.
bool Capture(QWidget* window, const std::string& pngPath);

} // namespace ui_test
