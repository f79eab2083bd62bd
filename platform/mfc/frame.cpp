/*
 * Builds a frame's Qt main window from its resources and ties it into command routing. LoadFrame
 * creates the FrameWindow and adds the menu, accelerators and icon, then sends WM_CREATE, whose
 * handler creates the view from the create context. Menu items and shortcuts send WM_COMMAND, and
 * before a menu shows, each item's state comes from the update handlers through
 * UpdateCommandState. DestroyWindow deletes the view, then a document left with no views, and
 * deletes the frame itself once the Qt window is destroyed.
 */
#include "frame.h"

#include "afx_ids.h"
#include "app.h"
#include "doc_template.h"
#include "document.h"
#include "help_viewer.h"
#include "status_bar.h"
#include "toolkit_conversions.h"
#include "view.h"
#include "widget_names.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <optional>

// The frame's Qt window: closing it is the frame's WM_CLOSE.
class FrameWindow : public QMainWindow {
public:
    explicit FrameWindow(CFrameWnd* frame) : m_frame(frame) { setObjectName(widget_names::kMainFrame); }
    // After Forget, the window no longer forwards a close to the frame.
    void Forget() { m_frame = nullptr; }

    // The size is the outer one, frame and title bar included. The window manager's
    // decorations are known only once it has framed the window; the size is corrected then.
    void ResizeOuter(const QSize& outer)
    {
        m_outerSize = outer;
        resize(outer);
    }

protected:
    bool event(QEvent* event) override
    {
        // Each move or resize retries the correction until the decorations are known.
        if (m_outerSize && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            FitOuterSize();
        return QMainWindow::event(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Qt never closes the window itself; the frame's WM_CLOSE handling decides, and
        // DestroyWindow hides it.
        event->ignore();
        if (m_frame)
            m_frame->SendMessage(WM_CLOSE);
    }

private:
    void FitOuterSize()
    {
        const QSize decorations = frameGeometry().size() - size();
        // No decorations yet, so the size stays pending for a later event.
        if (decorations == QSize(0, 0))
            return;
        const QSize outer = *m_outerSize;
        m_outerSize.reset();
        // An 800x600 outer size with decorations of 2x30 gives a window of 798x570; the pending
        // size is cleared first so this resize does not correct again.
        resize(outer - decorations);
    }

    CFrameWnd* m_frame;
    std::optional<QSize> m_outerSize;
};

namespace {

QKeySequence KeyOf(const AcceleratorEntry& entry)
{
    int key = 0;
    // VK_F1 to VK_F1+11 map onto F1 to F12 by offset, VK_F1+4 giving F5; a key in none of the
    // cases stays 0, and only the modifiers remain.
    if ((entry.key >= 'A' && entry.key <= 'Z') || (entry.key >= '0' && entry.key <= '9'))
        key = entry.key; // Qt's letter and digit keys share these codes
    else if (entry.key >= VK_F1 && entry.key <= VK_F1 + 11)
        key = Qt::Key_F1 + (entry.key - VK_F1);
    else if (entry.key == VK_BACK)
        key = Qt::Key_Backspace;
    else if (entry.key == VK_INSERT)
        key = Qt::Key_Insert;
    else if (entry.key == VK_DELETE)
        key = Qt::Key_Delete;
    else if (entry.key == VK_RETURN)
        key = Qt::Key_Return;
    else if (entry.key == VK_ESCAPE)
        key = Qt::Key_Escape;
    if (entry.flags & FCONTROL)
        key |= Qt::CTRL;
    if (entry.flags & FSHIFT)
        key |= Qt::SHIFT;
    if (entry.flags & FALT)
        key |= Qt::ALT;
    return QKeySequence(key);
}

QIcon IconOf(UINT id)
{
    QIcon icon;
    const auto& icons = Resources().icons;
    const auto it = icons.find(id);
    if (it == icons.end())
        return icon;
    // Every image of the icon resource becomes one size of the QIcon; an unknown id gives an empty
    // icon.
    for (const IconImage& image : it->second.images)
        icon.addPixmap(QPixmap::fromImage(ToQImage(image)));
    return icon;
}

// Only a checked item is checkable: a plain command or an unchecked one shows no box.
void ShowCheck(QAction* action, bool checked)
{
    action->setCheckable(checked);
    action->setChecked(checked);
}

std::string PromptOf(UINT id)
{
    const std::string text = LoadResourceString(id);
    // The prompt is the part of the string before its first newline, or all of it when there is
    // none.
    return text.substr(0, text.find('\n'));
}

} // namespace

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_NEXT_PANE, OnNextPaneCmd)
ON_COMMAND_EX(ID_PREV_PANE, OnNextPaneCmd)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // A frame deleted with its window still open tears it down through DestroyWindow, after the
    // window is told to forget it.
    if (m_window) {
        m_window->Forget();
        DestroyWindow();
    }
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, CCreateContext* context)
{
    // The template's window-title field becomes the frame title; without a template the title
    // stays as it was.
    if (context && context->m_pNewDocTemplate)
        context->m_pNewDocTemplate->GetDocString(m_strTitle, CDocTemplate::windowTitle);
    CREATESTRUCT cs;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpszName = m_strTitle.c_str();
    cs.lpCreateParams = context;
    // PreCreateWindow can set cs.x, cs.y, cs.cx and cs.cy, which otherwise stay CW_USEDEFAULT.
    if (!PreCreateWindow(cs))
        return FALSE;

    m_window = new FrameWindow(this);
    Attach(m_window);
    m_window->setWindowTitle(QString::fromLocal8Bit(m_strTitle.c_str()));
    m_window->setWindowIcon(IconOf(resourceId));
    BuildMenu(resourceId);
    InstallAccelerators(resourceId);
    // Position and size are the window's outer rectangle.
    if (cs.cx != CW_USEDEFAULT && cs.cy != CW_USEDEFAULT)
        m_window->ResizeOuter(QSize(cs.cx, cs.cy));
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
        m_window->move(cs.x, cs.y);

    // OnCreate can see the context only while WM_CREATE is being sent.
    m_pCreateContext = context;
    const LRESULT created = SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    m_pCreateContext = nullptr;
    // A -1 from OnCreate fails the creation and undoes the window, leaving the frame object to its
    // creator.
    if (created == -1) {
        DiscardWindow();
        return FALSE;
    }
    return TRUE;
}

void CFrameWnd::DiscardWindow()
{
    CView* view = m_pActiveView;
    m_pActiveView = nullptr;
    delete view;
    m_window->Forget();
    Detach();
    delete m_window;
    m_window = nullptr;
}

int CFrameWnd::OnCreate(CREATESTRUCT*)
{
    // The client area holds the one view of the document being created.
    CCreateContext* context = m_pCreateContext;
    // Without a view class the frame is created empty, and creation still succeeds.
    if (!context || !context->m_pNewViewClass)
        return 0;
    auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
    // A class that is not a CView, or a view whose Create fails, makes WM_CREATE return -1.
    if (!view || !view->Create(this, context)) {
        delete view;
        return -1;
    }
    m_window->setCentralWidget(view->Widget());
    SetActiveView(view);
    return 0;
}

void CFrameWnd::BuildMenu(UINT resourceId)
{
    const auto& menus = Resources().menus;
    const auto it = menus.find(resourceId);
    if (it == menus.end())
        return;
    QMenuBar* bar = m_window->menuBar();
    for (const MenuItemTemplate& popup : it->second.popups) {
        QMenu* menu = bar->addMenu(QString::fromLocal8Bit(popup.text.c_str()));
        for (const MenuItemTemplate& item : popup.items) {
            if (item.flags & MF_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLocal8Bit(item.text.c_str()));
            action->setData(item.id);
            ShowCheck(action, (item.flags & MF_CHECKED) != 0);
            action->setEnabled((item.flags & MF_GRAYED) == 0);
            // Qt flips a checkable action when it is triggered; setting checked back to checkable
            // undoes that flip before the command is sent.
            QObject::connect(action, &QAction::triggered, m_window, [this, action, id = item.id] {
                ShowCheck(action, action->isCheckable()); // the mark is the update handlers' to set
                SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0));
            });
            // Hovering an item shows its prompt in the status bar; hiding the menu goes back to
            // the idle prompt.
            QObject::connect(action, &QAction::hovered, m_window, [this, id = item.id] { SetMessageText(id); });
        }
        QObject::connect(menu, &QMenu::aboutToShow, m_window, [this, menu] {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // Each opening asks about every item again, so enabled states follow the handlers,
                // and the check mark is touched only when a handler set it.
                const ItemState state = UpdateCommandState(action->data().toUInt());
                action->setEnabled(state.enabled);
                if (state.checkChanged)
                    ShowCheck(action, state.checked);
            }
        });
        QObject::connect(menu, &QMenu::aboutToHide, m_window, [this] { SetMessageText(AFX_IDS_IDLEMESSAGE); });
    }
}

void CFrameWnd::InstallAccelerators(UINT resourceId)
{
    const auto& tables = Resources().accelerators;
    const auto it = tables.find(resourceId);
    if (it == tables.end())
        return;
    for (const AcceleratorEntry& entry : it->second) {
        auto* shortcut = new QShortcut(KeyOf(entry), m_window);
        // With window context, the key works only while this frame's window is active.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(widget_names::Accelerator(entry.command));
        QObject::connect(shortcut, &QShortcut::activated, m_window, [this, id = entry.command] {
            // A shortcut for a disabled command does nothing, as a grayed menu item would.
            if (UpdateCommandState(id).enabled)
                SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
        });
    }
}

CFrameWnd::ItemState CFrameWnd::UpdateCommandState(UINT id)
{
    CCmdUI ui(id);
    // For example, an update handler calling Enable(FALSE) grays the item even when a command
    // handler exists; with no such call, the probe with probeOnly set decides.
    const bool updated = OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui) != FALSE;
    // Without an update handler that says otherwise, an item is enabled when it has a handler.
    const bool enabled =
        updated && ui.m_enableChanged ? ui.m_enabled : OnCmdMsg(id, CN_COMMAND, nullptr, true) != FALSE;
    // checkChanged tells callers whether any handler set the check at all.
    return {enabled, ui.m_checkChanged, ui.m_check != 0};
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    // The view gets its initial update before the title is built from its document.
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    if (document)
        OnUpdateFrameTitle();
    if (makeVisible && m_window) {
        m_window->show();
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
}

void CFrameWnd::OnUpdateFrameTitle()
{
    if (!m_window)
        return;
    std::string title = m_strTitle;
    // With a document the title reads "report.txt - Title"; without one it is just the frame
    // title.
    if (CDocument* document = GetActiveDocument())
        title = document->GetTitle() + " - " + m_strTitle;
    m_window->setWindowTitle(QString::fromLocal8Bit(title.c_str()));
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CFrameWnd::GetClientRect(LPRECT rect) const
{
    if (!rect)
        return;
    *rect = {0, 0, 0, 0};
    if (!m_window)
        return;
    // A 640x480 window with a visible 24-pixel menu bar gives {0, 0, 640, 456}.
    const int menuHeight =
        m_window->menuWidget() && m_window->menuWidget()->isVisible() ? m_window->menuWidget()->height() : 0;
    *rect = {0, 0, m_window->width(), m_window->height() - menuHeight};
}

void CFrameWnd::SetMessageText(LPCSTR text)
{
    if (auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        bar->SetMessageText(text ? text : "");
}

void CFrameWnd::SetMessageText(UINT stringId)
{
    SetMessageText(PromptOf(stringId).c_str());
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    m_controlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), bar), m_controlBars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    for (CControlBar* bar : m_controlBars)
        if (bar->GetBarId() == id)
            return bar;
    return nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, bool probeOnly)
{
    // The view is asked first, then the frame's own map, then the application.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, extra, probeOnly))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, probeOnly))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, probeOnly);
}

void CFrameWnd::OnClose()
{
    CDocument* document = GetActiveDocument();
    // A document whose SaveModified refuses keeps the frame open.
    if (document && !document->SaveModified())
        return;
    DestroyWindow();
}

BOOL CFrameWnd::OnBarCheck(UINT id)
{
    CControlBar* bar = GetControlBar(id);
    // Without the bar, the command is reported as not handled.
    if (!bar)
        return FALSE;
    bar->ShowWindow(bar->IsWindowVisible() ? SW_HIDE : SW_SHOW);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* cmdUI)
{
    CControlBar* bar = GetControlBar(cmdUI->m_nID);
    // With no bar the item is grayed; its check follows the bar's visibility.
    cmdUI->Enable(bar != nullptr);
    cmdUI->SetCheck(bar && bar->IsWindowVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnNextPaneCmd(UINT)
{
    return TRUE; // one pane: nowhere to go
}

BOOL CFrameWnd::DestroyWindow()
{
    // m_destroying makes any second call, nested or later, return FALSE.
    if (m_destroying || !m_window)
        return FALSE;
    m_destroying = true;
    // Asks the help viewer to quit for this window.
    WinHelpA(m_hWnd, nullptr, HELP_QUIT, 0);
    CDocument* document = GetActiveDocument();
    CView* view = m_pActiveView;
    m_pActiveView = nullptr;
    delete view;
    // A document is deleted only once the view's deletion leaves it without views.
    if (document && document->Views().empty()) {
        document->DeleteContents();
        delete document;
    }
    CWinApp* app = AfxGetApp();
    const bool mainWindow = app && app->m_pMainWnd == this;
    // The main frame leaves the application without a main window and quits the event loop below.
    if (mainWindow)
        app->m_pMainWnd = nullptr;
    FrameWindow* window = m_window;
    // m_window is cleared first, so the destructor that runs later skips DestroyWindow.
    m_window = nullptr;
    window->Forget();
    window->hide();
    CWnd::DestroyWindow();
    // The frame object goes with its window, as frames delete themselves.
    QObject::connect(window, &QObject::destroyed, [this] { delete this; });
    if (mainWindow)
        QCoreApplication::quit();
    return TRUE;
}
