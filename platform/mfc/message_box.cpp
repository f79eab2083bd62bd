/*
 * Shows a modal Qt message box driven by Win32-style type flags and returns a Win32-style button
 * id. Each call first overwrites a file-scope record with its text, caption, type and help id and
 * bumps its counter, so LastMessageBox reports the most recent box. The type bits then choose the
 * icon, the buttons and the Escape button. The box is parented to the current modal widget or the
 * main window, coloured, and run with a cursor scope held. The id-based overload loads the prompt
 * string and passes the call to the text overload.
 */
#include "message_box.h"

#include "app.h"
#include "cursor.h"
#include "dialog_colours.h"
#include "mfc_test_hooks.h"
#include "resource_table.h"
#include "widget_names.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Overwritten by every AfxMessageBox call before its box opens; only count accumulates across
// calls.
MessageBoxRecord g_last;

QMessageBox::Icon IconOf(UINT type)
{
    // The low four bits of type pick the buttons and the next four bits pick the icon; an icon
    // value not listed here shows no icon.
    switch (type & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

ButtonSet ButtonsOf(UINT type)
{
    // escape is the button Escape answers with: Cancel where one is shown, otherwise No, otherwise
    // Ok. For example, MB_YESNO answers Escape with IDNO.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNOCANCEL: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int ResultOf(int button)
{
    // Any button not listed here, Ok included, maps to IDOK.
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

QWidget* OwnerWidget()
{
    // An open modal dialog takes priority so the box stacks above it; with neither a modal widget
    // nor a main window, the box has no parent.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    CWnd* main = AfxGetMainWnd();
    return main ? main->Widget() : nullptr;
}

} // namespace

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId)
{
    // A null text is recorded, and shown, as an empty string.
    g_last.text = text ? text : "";
    g_last.caption = AfxGetAppName();
    g_last.type = type;
    g_last.helpId = helpId;
    ++g_last.count;

    const ButtonSet buttons = ButtonsOf(type);
    QMessageBox box(IconOf(type), QString::fromLocal8Bit(g_last.caption.c_str()),
                    QString::fromLocal8Bit(g_last.text.c_str()), buttons.buttons, OwnerWidget());
    box.setObjectName(widget_names::kMessageBox);
    box.setEscapeButton(buttons.escape);
    ApplyDialogColours(&box);
    // The scope object is destroyed only after ResultOf(box.exec()) has been computed, so it stays
    // held for the whole time the box is open.
    const ArrowCursorScope arrow;
    return ResultOf(box.exec());
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    const std::string text = LoadResourceString(promptId);
    return AfxMessageBox(text.c_str(), type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}

const MessageBoxRecord& LastMessageBox()
{
    return g_last;
}
