// Windows: a CWnd wraps one Qt widget and dispatches window messages through its
// message map.
#pragma once

#include "cmd_target.h"

#include <string>
#include <vector>

class QWidget;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND window);
    QWidget* Widget() const;

    void GetClientRect(LPRECT rect) const;
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void Invalidate(BOOL erase = TRUE);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL ShowWindow(int command);
    void SetFocus();
    int GetDlgCtrlID() const;
    void SetWindowText(LPCSTR text);
    std::string GetWindowText() const;
    virtual CWnd* GetDlgItem(int id) const;
    // The ids of the radio buttons in the group that starts with control `firstId`, in
    // order; none for a window without such a group.
    virtual std::vector<int> GetRadioGroupIds(int firstId) const;
    // Buttons among this window's controls: BST_CHECKED or BST_UNCHECKED.
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);

    // Scroll bars: SB_CTL addresses a scroll bar control itself.
    void SetScrollRange(int bar, int minimum, int maximum, BOOL redraw = TRUE);
    int SetScrollPos(int bar, int position, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void GetScrollRange(int bar, int* minimum, int* maximum) const;

    // Delivers a window message: the message map first, then the default handling.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual BOOL DestroyWindow();

    HWND m_hWnd = nullptr;

protected:
    // Takes `widget` as this window (not owned unless the subclass says so).
    void Attach(QWidget* widget);
    void Detach();

    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();

    afx_msg int OnCreate(CREATESTRUCT* createStruct);
    afx_msg void OnClose();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);

    DECLARE_MESSAGE_MAP()

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{};
};

class CScrollBar : public CWnd {
public:
    explicit CScrollBar(QWidget* widget) { Attach(widget); }
};

// The property of a scroll bar control holding the position the program set.
inline constexpr const char* kProgramPosition = "programPosition";
