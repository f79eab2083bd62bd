// Control bars of a frame: the status bar, and a tool bar class the program may hold.
#pragma once

#include "window.h"

class CFrameWnd;
class QLabel;

class CControlBar : public CWnd {
public:
    ~CControlBar() override;
    UINT GetBarId() const { return m_barId; }

protected:
    CFrameWnd* m_pFrame = nullptr;
    UINT m_barId = 0;
};

inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x00008000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x00000200;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

class CStatusBar : public CControlBar {
public:
    CStatusBar() = default;
    // Makes the bar at the bottom of `parent`.
    BOOL Create(CWnd* parent, DWORD style, UINT id = 0xE801);
    // Panes in order: id 0 is the message pane, any other id a pane showing string `id`.
    BOOL SetIndicators(const UINT* ids, int count);
    void SetMessageText(const std::string& text);
    std::string GetPaneText(int index) const;
    int GetCount() const;

private:
    std::vector<QLabel*> m_panes;
};

// Constructed with its frame; the program never creates it.
class CToolBar : public CControlBar {};
