/*
 * CWnd binds itself to a Qt widget through a handle and records itself in a process-wide table
 * from handle to object, which FromHandle looks up. Attach and Detach keep that table consistent.
 * Text, enable, visibility and check calls dispatch on the widget's Qt type. The scroll calls act
 * only on scroll bar controls addressed with SB_CTL. SendMessage routes a message through
 * OnWndMsg, then DefWindowProc, and keeps the message being handled so Default can pass it on to
 * default handling.
 */
#include "window.h"

#include "widget_names.h"
#include "window_handles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <unordered_map>

namespace {

std::unordered_map<HWND, CWnd*>& WindowObjects()
{
    // A function-local static, created on first use. It holds at most one object per handle, and
    // an entry is removed only by Detach on the object it names.
    static std::unordered_map<HWND, CWnd*> objects;
    return objects;
}

QScrollBar* ScrollBarOf(QWidget* widget, int bar)
{
    // Only SB_CTL on a widget that is a QScrollBar counts. Any other bar gives null, so the scroll
    // calls do nothing and report 0.
    return bar == static_cast<int>(SB_CTL) ? qobject_cast<QScrollBar*>(widget) : nullptr;
}

} // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    Detach();
}

CWnd* CWnd::FromHandle(HWND window)
{
    const auto it = WindowObjects().find(window);
    // Also returns null when the table still holds the handle but no widget is found for it any
    // more.
    return it == WindowObjects().end() || !WidgetOfHandle(window) ? nullptr : it->second;
}

QWidget* CWnd::Widget() const
{
    return WidgetOfHandle(m_hWnd);
}

void CWnd::Attach(QWidget* widget)
{
    // Detaching first drops this object's old table entry when it is attached to a new widget.
    Detach();
    m_hWnd = HandleOfWidget(widget);
    // A null handle is never registered. Attaching a handle that is already in the table
    // overwrites the earlier owner.
    if (m_hWnd)
        WindowObjects()[m_hWnd] = this;
}

void CWnd::Detach()
{
    if (m_hWnd) {
        const auto it = WindowObjects().find(m_hWnd);
        // The entry is erased only while it still names this object, so another object attached
        // later to the same handle keeps its entry.
        if (it != WindowObjects().end() && it->second == this)
            WindowObjects().erase(it);
    }
    m_hWnd = nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    // When the call fails, a non-null rect is zeroed rather than left unset.
    if (!::GetClientRect(m_hWnd, rect) && rect)
        *rect = {0, 0, 0, 0};
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    ::InvalidateRect(m_hWnd, rect, erase);
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* widget = Widget();
    if (!widget)
        return FALSE;
    // The return value is the previous disabled state: TRUE means the window was disabled before
    // the call.
    const BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* widget = Widget();
    return widget && widget->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    QWidget* widget = Widget();
    return widget && widget->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int command)
{
    QWidget* widget = Widget();
    if (!widget)
        return FALSE;
    const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
    // Every command except SW_HIDE shows the widget; the return value is whether it was visible
    // before.
    widget->setVisible(command != SW_HIDE);
    return wasVisible;
}

void CWnd::SetFocus()
{
    if (QWidget* widget = Widget())
        widget->setFocus(Qt::OtherFocusReason);
}

std::vector<int> CWnd::GetRadioGroupIds(int) const
{
    // The base window has no radio groups; subclasses override this.
    return {};
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    // With the base GetDlgItem returning null, this reports BST_UNCHECKED, as it does for a
    // control that is not a button.
    CWnd* control = GetDlgItem(id);
    auto* button = control ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr;
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    CWnd* control = GetDlgItem(id);
    if (auto* button = control ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr)
        button->setChecked(check == BST_CHECKED);
}

int CWnd::GetDlgCtrlID() const
{
    QWidget* widget = Widget();
    // The control id is read from a widget property; a missing property or a missing widget gives
    // 0.
    return widget ? widget->property(widget_names::kControlIdProperty).toInt() : 0;
}

void CWnd::SetWindowText(LPCSTR text)
{
    // A null text becomes empty. Line edits, buttons and labels take it as their text, and any
    // other widget takes it as its window title.
    const QString value = QString::fromLocal8Bit(text ? text : "");
    QWidget* widget = Widget();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (widget)
        widget->setWindowTitle(value);
}

std::string CWnd::GetWindowText() const
{
    QWidget* widget = Widget();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toLocal8Bit().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toLocal8Bit().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toLocal8Bit().toStdString();
    return widget ? widget->windowTitle().toLocal8Bit().toStdString() : std::string();
}

CWnd* CWnd::GetDlgItem(int) const
{
    return nullptr;
}

void CWnd::SetScrollRange(int bar, int minimum, int maximum, BOOL)
{
    if (QScrollBar* scrollBar = ScrollBarOf(Widget(), bar)) {
        // The blocker keeps a change made by the program from emitting Qt signals.
        // kProgramPosition is recorded after setRange has clamped the value.
        const QSignalBlocker quiet(scrollBar);
        scrollBar->setRange(minimum, maximum);
        scrollBar->setProperty(kProgramPosition, scrollBar->value());
    }
}

int CWnd::SetScrollPos(int bar, int position, BOOL)
{
    QScrollBar* scrollBar = ScrollBarOf(Widget(), bar);
    if (!scrollBar)
        return 0;
    const int previous = scrollBar->value();
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setValue(position);
    // setValue clamps to the range. For example, with range 0..10, SetScrollPos(15) leaves the
    // value at 10, moves the slider there, stores 10, and returns the earlier value.
    scrollBar->setSliderPosition(scrollBar->value());
    scrollBar->setProperty(kProgramPosition, scrollBar->value());
    return previous;
}

int CWnd::GetScrollPos(int bar) const
{
    QScrollBar* scrollBar = ScrollBarOf(Widget(), bar);
    return scrollBar ? scrollBar->value() : 0;
}

void CWnd::GetScrollRange(int bar, int* minimum, int* maximum) const
{
    QScrollBar* scrollBar = ScrollBarOf(Widget(), bar);
    if (minimum)
        *minimum = scrollBar ? scrollBar->minimum() : 0;
    if (maximum)
        *maximum = scrollBar ? scrollBar->maximum() : 0;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Saving and restoring lets a handler send a nested message while the outer handler's later
    // Default still sees its own message.
    const CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_current = saved;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // WM_COMMAND never looks in the message map; it goes through command routing with the id and
    // notification code.
    if (message == WM_COMMAND)
        return OnCommand(wParam, lParam);
    const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
    if (!entry)
        return FALSE;
    switch (entry->nSig) {
    // Each entry is called through the member pointer its signature names. An unknown signature
    // returns FALSE, so SendMessage falls back to DefWindowProc.
    case AfxSig_iCreate: *result = (this->*entry->pfn.iCreate)(reinterpret_cast<CREATESTRUCT*>(lParam)); return TRUE;
    case AfxSig_vwwScroll:
        (this->*entry->pfn.vwwScroll)(LOWORD(wParam), HIWORD(wParam),
                                      dynamic_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam))));
        return TRUE;
    case AfxSig_vv: (this->*entry->pfn.vv)(); return TRUE;
    default: return FALSE;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // The command id is the low word and the notification code is the high word; lParam is not
    // passed on.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    // WM_CLOSE destroys the window; every message returns 0 here.
    if (message == WM_CLOSE)
        DestroyWindow();
    return 0;
}

LRESULT CWnd::Default()
{
    // Outside SendMessage, m_current stays zero-initialised, so Default then passes message 0.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

BOOL CWnd::DestroyWindow()
{
    QWidget* widget = Widget();
    if (!widget)
        return FALSE;
    // Detaching first makes FromHandle stop returning this object at once; Qt deletes the widget
    // later, from its event loop.
    Detach();
    widget->deleteLater();
    return TRUE;
}

int CWnd::OnCreate(CREATESTRUCT*)
{
    // For a mapped WM_CREATE, Default reaches DefWindowProc, which returns 0.
    return static_cast<int>(Default());
}

void CWnd::OnClose()
{
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
    Default();
}
