/*
 * Implements the application object over Qt. The constructor records the newest CWinApp in a
 * file-level pointer that the Afx accessors read. AfxWinMain drives it through AfxWinInit,
 * InitInstance, Run (Qt's event loop) and ExitInstance. Recent files and the preview-page count
 * move between the object and an .ini profile named after the program: LoadStdProfileSettings
 * reads them, and ExitInstance writes them back only after a load. Document templates belong to
 * the object and are freed in ExitInstance.
 */
#include "app.h"

#include "afx_ids.h"
#include "doc_template.h"
#include "file_dialog.h"

#include <QApplication>

#include <filesystem>

namespace {

CWinApp* g_app = nullptr;
// Shared by every dialog; SetDialogBkColor changes them for the whole program.
COLORREF g_dialogBackground = RGB(240, 240, 240);
COLORREF g_dialogText = RGB(0, 0, 0);
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));

constexpr const char* kRecentFileSection = "Recent File List";
constexpr const char* kSettingsSection = "Settings";

} // namespace

// Only ID_APP_EXIT is bound here; OnFileNew and OnFileOpen run only where another map binds them.
BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
{
    if (appName)
        m_appName = appName;
    m_hInstance = kInstance;
    // The most recently constructed object wins; the destructor clears the pointer only if it
    // still names this object.
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    // Saved before the templates go; SaveStdProfileSettings does nothing unless settings were
    // loaded.
    SaveStdProfileSettings();
    m_templates.clear();
    return 0;
}

int CWinApp::Run()
{
    return QApplication::exec();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    // Takes ownership: the template is deleted when the list is cleared or the application
    // destroyed.
    m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

void CWinApp::OnFileNew()
{
    // Only the first template is used; with none registered the command does nothing.
    if (CDocTemplate* docTemplate = GetFirstDocTemplate())
        docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK)
        return;
    if (CDocTemplate* docTemplate = GetFirstDocTemplate())
        docTemplate->OpenDocumentFile(dialog.GetPathName().c_str());
}

void CWinApp::OnAppExit()
{
    // Closes the main window through WM_CLOSE rather than stopping the loop directly; with no main
    // window nothing happens.
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text)
{
    g_dialogBackground = background;
    g_dialogText = text;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent)
{
    m_maxRecent = maxRecent;
    m_profileLoaded = true;
    m_recentFiles.clear();
    // Keys run File1 to FileN; missing or empty keys are skipped, so the list closes up: with only
    // File1 and File3 set, File3's path becomes the second entry.
    for (UINT i = 1; i <= maxRecent; ++i) {
        char path[4096];
        const std::string entry = "File" + std::to_string(i);
        if (GetPrivateProfileStringA(kRecentFileSection, entry.c_str(), "", path, sizeof path, m_profileName.c_str()) >
            0)
            m_recentFiles.emplace_back(path);
    }
    m_nNumPreviewPages =
        static_cast<int>(GetPrivateProfileIntA(kSettingsSection, "PreviewPages", 0, m_profileName.c_str()));
}

void CWinApp::SaveStdProfileSettings()
{
    if (!m_profileLoaded)
        return;
    // Writes at most m_maxRecent entries, renumbered from File1 in list order.
    for (UINT i = 0; i < m_maxRecent && i < m_recentFiles.size(); ++i) {
        const std::string entry = "File" + std::to_string(i + 1);
        WritePrivateProfileStringA(kRecentFileSection, entry.c_str(), m_recentFiles[i].c_str(), m_profileName.c_str());
    }
    // Zero is never written, so a stored nonzero value survives.
    if (m_nNumPreviewPages != 0) {
        const std::string pages = std::to_string(m_nNumPreviewPages);
        WritePrivateProfileStringA(kSettingsSection, "PreviewPages", pages.c_str(), m_profileName.c_str());
    }
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return kInstance;
}

LPCSTR AfxGetAppName()
{
    return g_app ? g_app->m_appName.c_str() : "";
}

COLORREF AfxDialogBackground()
{
    return g_dialogBackground;
}

COLORREF AfxDialogTextColor()
{
    return g_dialogText;
}

void AfxWinInit()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    if (app->m_appName.empty())
        app->m_appName = LoadResourceString(AFX_IDS_APP_TITLE);
    // The profile file is named after the program file.
    app->m_profileName = std::filesystem::path(ModuleFilePath()).stem().string() + ".ini";
}

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    AfxWinInit();
    int result = 0;
    // Run starts only when InitInstance succeeds and has set a main window; otherwise control goes
    // straight to ExitInstance.
    if (app->InitInstance() && app->m_pMainWnd)
        result = app->Run();
    // Windows closed during the loop are deleted before the program ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int exitCode = app->ExitInstance();
    // A nonzero result from the event loop takes precedence over ExitInstance's code.
    return result != 0 ? result : exitCode;
}
