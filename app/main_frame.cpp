/*
 * Sizes the main frame before it is created to half the screen's width and height, centred. When
 * the window is created, it adds a bottom status bar with one separator pane and the caps, num and
 * scroll lock indicators. The framework calls PreCreateWindow before OnCreate, and a failing step
 * in OnCreate returns -1, which stops the frame.
 */
#include "main_frame.h"

#include "afx_ids.h"
#include "gdi.h"

#include <iterator>

namespace {

constexpr DWORD kStatusBarStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM;

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(desktop, screen);
    // On a 1920 x 1080 screen the frame is 960 x 540 at (480, 270), which leaves a quarter of each
    // dimension on every side.
    cs.cy = height / 2;
    cs.cx = width / 2;
    cs.x = width / 4;
    cs.y = height / 4;
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CREATESTRUCT* createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1)
        return -1;
    if (!m_wndStatusBar.Create(this, kStatusBarStyle, AFX_IDW_STATUS_BAR))
        return -1;
    if (!m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    return 0;
}
