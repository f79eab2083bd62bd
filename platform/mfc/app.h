// The application object: one global instance of a CWinApp subclass, constructed
// before main runs; AfxWinMain runs its InitInstance, the event loop and ExitInstance.
#pragma once

#include "window.h"

#include <memory>
#include <string>
#include <vector>

class CDocTemplate;

class CWinApp : public CCmdTarget {
public:
    // A null name takes the application's name from string AFX_IDS_APP_TITLE.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The event loop; returns when the main window is gone.
    virtual int Run();

    void AddDocTemplate(CDocTemplate* docTemplate);
    CDocTemplate* GetFirstDocTemplate() const;

    std::string m_appName;
    std::string m_profileName;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nNumPreviewPages = 0;
    std::vector<std::string> m_recentFiles;

    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();

protected:
    // Background and text colour of every dialog and message box.
    void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
    // Reads the recent-file list (`maxRecent` entries) and "PreviewPages" from the
    // profile file named after the program; ExitInstance writes them back.
    void LoadStdProfileSettings(UINT maxRecent = 4);
    void SaveStdProfileSettings();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    UINT m_maxRecent = 0;
    bool m_profileLoaded = false;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
LPCSTR AfxGetAppName();
COLORREF AfxDialogBackground();
COLORREF AfxDialogTextColor();

// Names the application (from string AFX_IDS_APP_TITLE unless given) and its profile
// file (after the program file); resources must be set first.
void AfxWinInit();
// Runs the application object: AfxWinInit, InitInstance, the event loop, ExitInstance.
// Returns the exit code.
int AfxWinMain();
