// The main frame: centred at half the screen, with the status bar.
#pragma once

#include "frame.h"
#include "status_bar.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;
    ~CMainFrame() override = default;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar; // never created: the frame has no tool bar

protected:
    afx_msg int OnCreate(CREATESTRUCT* createStruct);

    DECLARE_MESSAGE_MAP()
};
