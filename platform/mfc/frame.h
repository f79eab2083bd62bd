// Frame windows: a top-level window with the menu, accelerators and icon of its
// resource id, control bars, and the one view in its client area. Commands reach the
// active view, its document, the frame and the application, in that order.
#pragma once

#include "window.h"

#include <string>
#include <vector>

class CView;
class CDocument;
class CControlBar;
struct CCreateContext;
class FrameWindow;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    void* hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = CW_USEDEFAULT;
    int cx = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int x = CW_USEDEFAULT;
    LONG style = 0;
    LPCSTR lpszName = nullptr;
    LPCSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // May change the position and size the frame is created with.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Creates the window with the menu, accelerators, icon and title of `resourceId`.
    BOOL LoadFrame(UINT resourceId, CCreateContext* context);
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    virtual void OnUpdateFrameTitle();

    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view) { m_pActiveView = view; }
    CDocument* GetActiveDocument() const;
    // The client rectangle below the menu, status bar included.
    void GetClientRect(LPRECT rect) const;

    void SetMessageText(LPCSTR text);
    void SetMessageText(UINT stringId);
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    CControlBar* GetControlBar(UINT id) const;

    BOOL OnCmdMsg(UINT id, int code, void* extra, bool probeOnly = false) override;
    BOOL DestroyWindow() override;

    // Runs the update handlers of `ids`; returns enabled and checked states.
    struct ItemState {
        bool enabled;
        bool checkChanged;
        bool checked;
    };
    ItemState UpdateCommandState(UINT id);

protected:
    afx_msg int OnCreate(CREATESTRUCT* createStruct);
    afx_msg void OnClose();
    afx_msg BOOL OnBarCheck(UINT id);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* cmdUI);
    afx_msg BOOL OnNextPaneCmd(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    friend class FrameWindow;
    void BuildMenu(UINT resourceId);
    void InstallAccelerators(UINT resourceId);
    // Undoes a creation that failed; the object stays for its creator to delete.
    void DiscardWindow();

    FrameWindow* m_window = nullptr;
    CView* m_pActiveView = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    std::string m_strTitle;
    std::vector<CControlBar*> m_controlBars;
    bool m_destroying = false;
};
