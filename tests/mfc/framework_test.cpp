// A small document/view program inside the tests proves what the framework promises:
// command routing, update handlers, accelerators, dialogs from templates with data
// exchange, scroll bars, the status bar and standard commands.
#include "afx_ids.h"
#include "app.h"
#include "data_exchange.h"
#include "dialog.h"
#include "doc_template.h"
#include "document.h"
#include "frame.h"
#include "gui_test_support.h"
#include "message_box.h"
#include "status_bar.h"
#include "view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollBar>

#include <fstream>

namespace {

// The names of the routing ids list the classes whose message maps handle them. The tests check
// that only the first handler on the view, document, frame, application path runs. ID_RUN_DIALOG
// is handled only by the application and is not on any menu.
enum : UINT {
    IDR_TEST = 2,
    ID_VIEW_AND_DOC = 40001, // handled by view and document
    ID_DOC_AND_FRAME = 40002,
    ID_FRAME_AND_APP = 40003,
    ID_APP_ONLY = 40004,
    ID_TOGGLE = 40005, // a check mark kept by the view
    ID_NOBODY = 40006, // no handler anywhere
    ID_RUN_DIALOG = 40007,
    IDD_TEST = 200,
};

// Each routing handler appends the name of the class it lives in. SetUp clears the list, so a test
// sees only the calls its own command caused.
std::vector<std::string> g_calls;

// Builds the single resource table the framework reads: strings, the IDR_TEST menu and
// accelerators, and the IDD_TEST dialog. The IDR_TEST string holds \n-separated fields; the tests
// show its first field joined after the document title in the frame caption.
ResourceTable TestResources()
{
    ResourceTable table;
    table.strings = {{IDR_TEST, "Test Window\nUntitled\nTest Document\n\n\nTest.Document\nTest Document"},
                     {AFX_IDS_APP_TITLE, "Test App"},
                     {AFX_IDS_IDLEMESSAGE, "Ready"},
                     {ID_TOGGLE, "Toggle the thing\nToggle"},
                     {ID_APP_EXIT, "Quit the application"},
                     {ID_INDICATOR_CAPS, "CAP"},
                     {ID_INDICATOR_NUM, "NUM"},
                     {ID_INDICATOR_SCRL, "SCRL"}};
    MenuTemplate menu;
    // The Test popup lists every routing command plus the toggle. The toggle carries MF_CHECKED in
    // the resource so a test can show the update handler replacing that mark.
    menu.popups = {{"&File", 0, MF_POPUP, {{"&New", ID_FILE_NEW}, {"", 0, MF_SEPARATOR}, {"E&xit", ID_APP_EXIT}}},
                   {"&Test",
                    0,
                    MF_POPUP,
                    {{"View and doc", ID_VIEW_AND_DOC},
                     {"Doc and frame", ID_DOC_AND_FRAME},
                     {"Frame and app", ID_FRAME_AND_APP},
                     {"App only", ID_APP_ONLY},
                     {"&Toggle", ID_TOGGLE, MF_CHECKED},
                     {"Nobody", ID_NOBODY},
                     {"&Status Bar", ID_VIEW_STATUS_BAR}}}};
    table.menus[IDR_TEST] = menu;
    // Ctrl+Z maps to ID_EDIT_UNDO, which nothing handles, so the accelerator test can show an
    // unhandled key does nothing.
    table.accelerators[IDR_TEST] = {{FVIRTKEY | FCONTROL, 'T', ID_TOGGLE}, {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO}};
    // Position and size are dialog units, not pixels; the layout test converts them with the
    // font's base units.
    DialogTemplate dialog{"Test Dialog",   0, 0, 200, 120, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          "MS Sans Serif", 8, {}};
    // Controls are listed in tab order. Each WS_GROUP starts a new group, so 301-303 form one
    // radio group, 311-312 another, and 320 ends the second group.
    dialog.controls = {
        {300, ControlKind::AutoCheckBox, "Check", 10, 10, 60, 10, WS_TABSTOP},
        {301, ControlKind::AutoRadioButton, "One", 10, 24, 40, 10, WS_GROUP | WS_TABSTOP},
        {302, ControlKind::AutoRadioButton, "Two", 10, 36, 40, 10, WS_TABSTOP},
        {303, ControlKind::AutoRadioButton, "Three", 10, 48, 40, 10, WS_TABSTOP},
        {311, ControlKind::AutoRadioButton, "Left", 80, 24, 40, 10, WS_GROUP | WS_TABSTOP},
        {312, ControlKind::AutoRadioButton, "Right", 80, 36, 40, 10, WS_TABSTOP},
        {320, ControlKind::Edit, "", 80, 50, 40, 12, WS_GROUP | WS_TABSTOP | WS_BORDER},
        {321, ControlKind::Edit, "", 130, 50, 40, 12, WS_TABSTOP | WS_BORDER},
        {-1, ControlKind::RightText, "Number:", 10, 64, 60, 10, 0},
        {330, ControlKind::HScrollBar, "", 10, 80, 100, 9, WS_GROUP | WS_TABSTOP},
        {IDOK, ControlKind::DefPushButton, "OK", 40, 100, 50, 14, WS_GROUP | WS_TABSTOP},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 100, 100, 50, 14, WS_TABSTOP},
    };
    table.dialogs[IDD_TEST] = dialog;
    return table;
}

// The public members are the values exchanged with the controls. Tests read them after DoModal
// returns to see what data exchange stored back.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(IDD_TEST) {}

    int m_check = 1;
    int m_radio = 1;
    // -1 means no button of the 311 group is checked when the dialog opens.
    int m_side = -1;
    int m_number = 5;
    // UINT so that exchanging "-3" from control 321 fails with the positive-integer message.
    UINT m_count = 3;
    int m_position = 10;
    std::vector<std::pair<UINT, UINT>> m_scrolls;
    int m_closes = 0;

protected:
    // The scroll range and position are set after the base call, so bar 330 opens at m_position
    // (10), as the scroll test expects.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        GetDlgItem(330)->SetScrollRange(SB_CTL, 0, 100);
        GetDlgItem(330)->SetScrollPos(SB_CTL, m_position);
        return TRUE;
    }

    // The range check sits right after the DDX_Text it checks, so "11" in 320 parses and is then
    // rejected with the 1..10 message.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Check(dx, 300, m_check);
        // Takes the first button of a group and exchanges a zero-based index: m_radio 1 checks
        // 302, and clicking 303 stores 2.
        DDX_Radio(dx, 301, m_radio);
        DDX_Radio(dx, 311, m_side);
        DDX_Text(dx, 320, m_number);
        DDV_MinMaxInt(dx, m_number, 1, 10);
        DDX_Text(dx, 321, m_count);
    }

    // Logs every notification. Only SB_LINERIGHT moves the thumb, by one step from m_position; for
    // other codes the thumb stays where the program last put it.
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar)
    {
        m_scrolls.emplace_back(code, position);
        if (code == SB_LINERIGHT)
            bar->SetScrollPos(SB_CTL, ++m_position);
    }

    // Counts only the close-box path; Enter, Escape and Cancel never come through here.
    afx_msg void OnClose()
    {
        ++m_closes;
        CDialog::OnClose();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_WM_HSCROLL()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class CTestDoc : public CDocument {
    // Document whose two routing handlers both record "doc". m_content is what Serialize writes
    // when storing.
    DECLARE_DYNCREATE(CTestDoc)
public:
    std::string m_content; // the stored form
    void Serialize(CArchive& archive) override
    {
        // Writes only when storing and reads nothing back. With empty content nothing is written,
        // and the save test expects the file to keep its old bytes.
        if (archive.IsStoring())
            archive.Write(m_content.data(), static_cast<UINT>(m_content.size()));
    }

protected:
    afx_msg void OnViewAndDoc() { g_calls.push_back("doc"); }
    afx_msg void OnDocAndFrame() { g_calls.push_back("doc"); }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_COMMAND(ID_VIEW_AND_DOC, OnViewAndDoc)
ON_COMMAND(ID_DOC_AND_FRAME, OnDocAndFrame)
END_MESSAGE_MAP()

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    // Flipped by ID_TOGGLE; starts at 0, so the menu shows no check mark until the first toggle.
    int m_toggle = 0;
    int m_paints = 0;
    void OnDraw(CDC*) override { ++m_paints; }

protected:
    afx_msg void OnViewAndDoc() { g_calls.push_back("view"); }
    afx_msg void OnToggle() { m_toggle = !m_toggle; }
    // Runs when the menu is about to show, setting the check from m_toggle rather than from the
    // resource's MF_CHECKED.
    afx_msg void OnUpdateToggle(CCmdUI* ui) { ui->SetCheck(m_toggle); }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(ID_VIEW_AND_DOC, OnViewAndDoc)
ON_COMMAND(ID_TOGGLE, OnToggle)
ON_UPDATE_COMMAND_UI(ID_TOGGLE, OnUpdateToggle)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// Main frame that sets its own outer geometry, adds a four-pane status bar on creation, and
// handles two routing commands.
class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    CStatusBar m_statusBar;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        // These are the outer frame's position and size; the title test checks frameGeometry
        // against exactly these numbers.
        cs.x = 10;
        cs.y = 20;
        cs.cx = 400;
        cs.cy = 300;
        return CFrameWnd::PreCreateWindow(cs);
    }
    afx_msg int OnCreate(CREATESTRUCT* cs)
    {
        // -1 from the base or from status bar setup fails frame creation.
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // kIndicators starts with ID_SEPARATOR, the message pane that shows "Ready" and menu
        // prompts. The other three panes take their text from the string table.
        if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
            !m_statusBar.SetIndicators(kIndicators, 4))
            return -1;
        return 0;
    }
    afx_msg void OnDocAndFrame() { g_calls.push_back("frame"); }
    afx_msg void OnFrameAndApp() { g_calls.push_back("frame"); }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_DOC_AND_FRAME, OnDocAndFrame)
ON_COMMAND(ID_FRAME_AND_APP, OnFrameAndApp)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    // Registers the single-document template built from IDR_TEST's resources, then OnFileNew
    // creates the document, frame and view. SetUp calls this on the same global app for every
    // test.
    BOOL InitInstance() override
    {
        SetDialogBkColor();
        AddDocTemplate(new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                              RUNTIME_CLASS(CTestView)));
        OnFileNew();
        return TRUE;
    }
    // Set by RunDialog before ID_RUN_DIALOG is sent; OnRunDialog dereferences it.
    CTestDialog* m_dialog = nullptr;
    INT_PTR m_dialogResult = 0;
    void LoadProfileForTest() { LoadStdProfileSettings(4); }
    void SaveProfileForTest() { SaveStdProfileSettings(); }

protected:
    afx_msg void OnFrameAndApp() { g_calls.push_back("app"); }
    afx_msg void OnAppOnly() { g_calls.push_back("app"); }
    // DoModal blocks until the dialog ends, so the result is stored here and picked up by
    // RunDialog once SendCommand returns.
    afx_msg void OnRunDialog() { m_dialogResult = m_dialog->DoModal(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FRAME_AND_APP, OnFrameAndApp)
ON_COMMAND(ID_APP_ONLY, OnAppOnly)
ON_COMMAND(ID_RUN_DIALOG, OnRunDialog)
END_MESSAGE_MAP()

CTestApp g_app;
// A global so the pointer handed to SetResourceTable stays valid for the whole run.
const ResourceTable g_resources = TestResources();

class FrameworkTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The table must be set before InitInstance, which loads the template's menu, accelerators
        // and strings, and before the title string is read.
        SetResourceTable(&g_resources);
        // The application name comes from the string table; message boxes later show it as their
        // caption.
        g_app.m_appName = LoadResourceString(AFX_IDS_APP_TITLE);
        ASSERT_TRUE(g_app.InitInstance());
        ASSERT_NE(AfxGetMainWnd(), nullptr);
        ui_test::ProcessEvents();
        g_calls.clear();
    }

    void TearDown() override
    {
        // Exits only if a main window is left, since ExitDestroysFrameViewAndDocument has already
        // closed it.
        if (AfxGetMainWnd())
            ui_test::SendCommand(ID_APP_EXIT);
        ui_test::ProcessEvents();
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        // Every queued modal step must have run and no dialog or box may have appeared without
        // one.
        EXPECT_TRUE(ui_test::AllModalsHandled());
        EXPECT_EQ(ui_test::UnexpectedModals(), 0);
        GuiTest::TearDown();
    }

    // These return nullptr when the main window is missing or of another class. View and Doc call
    // through Frame, so they need a live frame.
    static CTestFrame* Frame() { return dynamic_cast<CTestFrame*>(AfxGetMainWnd()); }
    static CTestView* View() { return dynamic_cast<CTestView*>(Frame()->GetActiveView()); }
    static CTestDoc* Doc() { return dynamic_cast<CTestDoc*>(Frame()->GetActiveDocument()); }

    // Runs the test dialog, doing `steps` while it is up; further modal steps may have
    // been queued after it with `then`.
    INT_PTR RunDialog(CTestDialog& dialog, std::function<void(QWidget*)> steps,
                      std::vector<std::pair<ui_test::Modal, std::function<void(QWidget*)>>> then = {})
    {
        // Steps are queued before the command is sent because the command does not return until
        // the dialog has ended.
        g_app.m_dialog = &dialog;
        ui_test::WhenModal(ui_test::Modal::Dialog, std::move(steps));
        for (auto& [kind, action] : then)
            ui_test::WhenModal(kind, std::move(action));
        ui_test::SendCommand(ID_RUN_DIALOG);
        return g_app.m_dialogResult;
    }
};

struct RouteCase {
    const char* name;
    UINT id;
    std::vector<std::string> calls;
};

class FrameworkRoutingTest : public FrameworkTest, public ::testing::WithParamInterface<RouteCase> {};

// Each command must run exactly one handler, the first along view, document, frame, application.
// ID_NOBODY runs none.
TEST_P(FrameworkRoutingTest, FirstHandlerFromViewToApplicationWins)
{
    ui_test::SendCommand(GetParam().id);
    EXPECT_EQ(g_calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Commands, FrameworkRoutingTest,
                         ::testing::Values(RouteCase{"ViewBeforeDocument", ID_VIEW_AND_DOC, {"view"}},
                                           RouteCase{"DocumentBeforeFrame", ID_DOC_AND_FRAME, {"doc"}},
                                           RouteCase{"FrameBeforeApplication", ID_FRAME_AND_APP, {"frame"}},
                                           RouteCase{"ApplicationLast", ID_APP_ONLY, {"app"}},
                                           RouteCase{"Nobody", ID_NOBODY, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caption is the document title, " - ", then the template's window name; changing the title
// updates it.
TEST_F(FrameworkTest, FrameShowsTitleGeometryAndReady)
{
    QWidget* window = ui_test::MainWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Untitled - Test Window");
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(10, 20));
    EXPECT_EQ(window->frameGeometry().size(), QSize(400, 300)) << "the outer size, frame included";
    EXPECT_EQ(ui_test::StatusText(), "Ready");
    RECT client{};
    Frame()->GetClientRect(&client);
    EXPECT_EQ(client.right, window->width());
    // The client area excludes the menu bar but, by this check, still includes the status bar
    // height.
    EXPECT_EQ(client.bottom, window->height() - qobject_cast<QMainWindow*>(window)->menuBar()->height());
    Doc()->SetTitle("picture.bmp");
    EXPECT_EQ(window->windowTitle().toStdString(), "picture.bmp - Test Window");
}

TEST_F(FrameworkTest, UpdateHandlersSetMenuStateWhenTheMenuOpens)
{
    // The resource marks the item checked, but opening the menu runs OnUpdateToggle with m_toggle
    // 0.
    EXPECT_FALSE(ui_test::MenuItem(ID_TOGGLE).checked) << "the handler replaces the resource's mark";
    ui_test::SendCommand(ID_TOGGLE);
    EXPECT_TRUE(ui_test::MenuItem(ID_TOGGLE).checked);
    // An item with no command handler anywhere on the route is shown disabled.
    EXPECT_FALSE(ui_test::MenuItem(ID_NOBODY).enabled) << "no handler, no command";
    EXPECT_TRUE(ui_test::MenuItem(ID_APP_ONLY).enabled);

    // The standard status bar command hides and shows the bar and keeps its check mark in step.
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
    ui_test::SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Frame()->m_statusBar.IsWindowVisible());
    EXPECT_FALSE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
    ui_test::SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
}

TEST_F(FrameworkTest, AcceleratorsSendTheirCommands)
{
    // Ctrl+T reaches the view's toggle through the accelerator table.
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(View()->m_toggle, 1);
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_Z)); // no handler: nothing happens
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(View()->m_toggle, 0);
}

TEST_F(FrameworkTest, StatusBarShowsPromptsAndIndicators)
{
    // Hovering shows the first \n-separated part of the item's string as the prompt; closing the
    // menu restores the idle text.
    ui_test::HoverMenuItem(ID_TOGGLE);
    EXPECT_EQ(ui_test::StatusText(), "Toggle the thing");
    ui_test::CloseMenuOf(ID_TOGGLE);
    EXPECT_EQ(ui_test::StatusText(), "Ready");
    EXPECT_EQ(Frame()->m_statusBar.GetCount(), 4);
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(1), "CAP");
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(3), "SCRL");
}

TEST_F(FrameworkTest, DialogLaysOutTheTemplateInDialogUnits)
{
    CTestDialog dialog;
    RunDialog(dialog, [](QWidget* window) {
        const QFontMetrics metrics(window->font());
        // The average width of the 52 letters, halved with rounding: a width of 312 gives 312/26 =
        // 12, then (12+1)/2 = 6.
        const int baseX =
            (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
        const int baseY = metrics.height();
        EXPECT_GE(baseX, 5);
        EXPECT_LE(baseX, 7);
        EXPECT_GE(baseY, 12);
        EXPECT_LE(baseY, 15);
        // Rounds to nearest: with baseX 6, 80 horizontal units give (480+2)/4 = 120 px; with baseY
        // 13, 50 vertical units give (650+4)/8 = 81 px.
        auto px = [](int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; };
        EXPECT_EQ(ui_test::Control(window, 320)->geometry(),
                  QRect(px(80, baseX, 4), px(50, baseY, 8), px(40, baseX, 4), px(12, baseY, 8)));
        EXPECT_EQ(window->size(), QSize(px(200, baseX, 4), px(120, baseY, 8)));
        EXPECT_EQ(window->windowTitle().toStdString(), "Test Dialog");
        EXPECT_TRUE(ui_test::HasFocus(window, 300)) << "the first tab stop";
        // Tab order is template order.
        std::vector<int> order;
        QWidget* first = ui_test::Control(window, 300);
        QWidget* at = first;
        // Walks the focus chain from 300 and collects only widgets that have a control id and
        // accept tab focus, so the static label is skipped. The 20-entry limit ends the loop if
        // the chain never returns to the start.
        do {
            if (at->property(widget_names::kControlIdProperty).isValid() && (at->focusPolicy() & Qt::TabFocus))
                order.push_back(at->property(widget_names::kControlIdProperty).toInt());
            at = at->nextInFocusChain();
        } while (at != first && order.size() < 20);
        EXPECT_EQ(order, (std::vector<int>{300, 301, 302, 303, 311, 312, 320, 321, 330, IDOK, IDCANCEL}));
        ui_test::Click(window, IDCANCEL);
    });
}

TEST_F(FrameworkTest, DataExchangeBothWaysWithRadioGroups)
{
    CTestDialog dialog;
    // On entry the controls show the initial members: check 1, radio index 1 (302), side -1
    // (none), number 5.
    const INT_PTR result = RunDialog(dialog, [](QWidget* window) {
        EXPECT_TRUE(ui_test::IsChecked(window, 300));
        EXPECT_TRUE(ui_test::IsChecked(window, 302)) << "index 1 of the first group";
        EXPECT_FALSE(ui_test::IsChecked(window, 311)) << "-1 checks nothing";
        EXPECT_FALSE(ui_test::IsChecked(window, 312));
        EXPECT_EQ(ui_test::Text(window, 320), "5");
        ui_test::Click(window, 303);
        EXPECT_TRUE(ui_test::IsChecked(window, 303));
        EXPECT_FALSE(ui_test::IsChecked(window, 302)) << "the group's other buttons clear";
        ui_test::Click(window, 312);
        EXPECT_TRUE(ui_test::IsChecked(window, 303)) << "another group is left alone";
        ui_test::Click(window, 300);
        // Spaces around the number are accepted; Return ends through the default OK button, which
        // stores the values.
        ui_test::SetText(window, 320, " 7 ");
        ui_test::PressKey(window, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_check, 0);
    // 303 is index 2 of the first group and 312 is index 1 of the second; clicking the box turned
    // 1 into 0.
    EXPECT_EQ(dialog.m_radio, 2);
    EXPECT_EQ(dialog.m_side, 1);
    EXPECT_EQ(dialog.m_number, 7);
}

struct InvalidCase {
    const char* name;
    int control;
    const char* text;
    const char* message;
};

class FrameworkValidationTest : public FrameworkTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(FrameworkValidationTest, BadValuesKeepTheDialogOpenWithTheStandardMessage)
{
    CTestDialog dialog;
    const auto& c = GetParam();
    // The failed OK shows a message box, which is answered. The dialog stays up and gets the
    // second dialog step, which checks focus and then enters valid values so OK finally succeeds.
    const INT_PTR result = RunDialog(dialog,
                                     [&c](QWidget* window) {
                                         ui_test::SetText(window, c.control, c.text);
                                         ui_test::Click(window, IDOK);
                                     },
                                     {{ui_test::Modal::MessageBox, [](QWidget* box) { ui_test::Answer(box, IDOK); }},
                                      {ui_test::Modal::Dialog, [&c](QWidget* window) {
                                           EXPECT_TRUE(ui_test::HasFocus(window, c.control))
                                               << "focus on the offending control";
                                           ui_test::SetText(window, 320, "5");
                                           ui_test::SetText(window, 321, "3");
                                           ui_test::Click(window, IDOK);
                                       }}});
    EXPECT_EQ(result, IDOK);
    // The box text is the standard message for the failure, and its caption is the application
    // name.
    EXPECT_EQ(LastMessageBox().text, c.message);
    EXPECT_EQ(LastMessageBox().caption, "Test App");
}

// "11" parses but fails the 1..10 range check. "4x" and "" fail parsing. "-3" in the UINT field
// 321 fails as not positive.
INSTANTIATE_TEST_SUITE_P(
    Values, FrameworkValidationTest,
    ::testing::Values(InvalidCase{"OutOfRange", 320, "11", "Please enter an integer between 1 and 10."},
                      InvalidCase{"NotAnInteger", 320, "4x", "Please enter an integer."},
                      InvalidCase{"Empty", 320, "", "Please enter an integer."},
                      InvalidCase{"NegativeUnsigned", 321, "-3", "Please enter a positive integer."}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    std::function<void(QWidget*)> end;
    INT_PTR result;
    int closes;
};

class FrameworkEndTest : public FrameworkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FrameworkEndTest, EnterEscapeAndTheCloseBox)
{
    CTestDialog dialog;
    EXPECT_EQ(RunDialog(dialog, GetParam().end), GetParam().result);
    EXPECT_EQ(dialog.m_closes, GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FrameworkEndTest,
    ::testing::Values(EndCase{"Enter", [](QWidget* w) { ui_test::PressKey(w, Qt::Key_Return); }, IDOK, 0},
                      EndCase{"Escape", [](QWidget* w) { ui_test::PressKey(w, Qt::Key_Escape); }, IDCANCEL, 0},
                      EndCase{"CloseBox", [](QWidget* w) { ui_test::CloseWindow(w); }, IDCANCEL, 1},
                      EndCase{"CancelButton", [](QWidget* w) { ui_test::Click(w, IDCANCEL); }, IDCANCEL, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameworkTest, ScrollBarsNotifyAndMoveOnlyWhereTheProgramSays)
{
    CTestDialog dialog;
    RunDialog(dialog, [](QWidget* window) {
        // 10 is the m_position set in OnInitDialog.
        EXPECT_EQ(ui_test::ScrollBar(window, 330).position, 10);
        ui_test::Scroll(window, 330, SB_LINERIGHT);
        EXPECT_EQ(ui_test::ScrollBar(window, 330).position, 11) << "moved by the program";
        ui_test::Scroll(window, 330, SB_LINELEFT);
        EXPECT_EQ(ui_test::ScrollBar(window, 330).position, 11) << "the program ignored it, the thumb stays";
        ui_test::Scroll(window, 330, SB_PAGERIGHT);
        ui_test::Scroll(window, 330, SB_LEFT);
        ui_test::Scroll(window, 330, SB_THUMBTRACK, 42);
        ui_test::Scroll(window, 330, SB_ENDSCROLL);
        EXPECT_EQ(ui_test::ScrollBar(window, 330).position, 11);
        ui_test::Click(window, IDCANCEL);
    });
    // For line, page and end codes the position passed is the thumb's current one (10 before the
    // first move, 11 after). For SB_THUMBTRACK it is the tracked 42.
    const std::vector<std::pair<UINT, UINT>> expected = {
        {SB_LINERIGHT, 10}, {SB_LINELEFT, 11}, {SB_PAGERIGHT, 11}, {SB_LEFT, 11}, {SB_THUMBTRACK, 42}};
    // At least these entries, ending with SB_ENDSCROLL; the check compares only the leading five.
    ASSERT_GE(dialog.m_scrolls.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dialog.m_scrolls.begin()));
    EXPECT_EQ(dialog.m_scrolls.back().first, SB_ENDSCROLL);
}

// New on a single-document template reuses the same document object and resets its title to
// "Untitled".
TEST_F(FrameworkTest, NewKeepsTheOneDocumentAndViewAndRetitles)
{
    CTestDoc* document = Doc();
    Doc()->SetTitle("changed");
    ui_test::SendCommand(ID_FILE_NEW);
    EXPECT_EQ(Doc(), document);
    EXPECT_EQ(ui_test::MainWindow()->windowTitle().toStdString(), "Untitled - Test Window");
}

TEST_F(FrameworkTest, SaveNeverWritesAnEmptyFileOverAnExistingOne)
{
    const auto path = ConfigFolder() / "kept.txt";
    // The first save runs with empty m_content; Serialize writes nothing, and the file must still
    // hold "precious". Only the second save, with "new", replaces it.
    std::ofstream(path) << "precious";
    Doc()->SetPathName(path.c_str());
    ui_test::SendCommand(ID_FILE_SAVE);
    EXPECT_EQ(ReadWholeFile(path), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    Doc()->m_content = "new";
    ui_test::SendCommand(ID_FILE_SAVE);
    EXPECT_EQ(ReadWholeFile(path), (Bytes{'n', 'e', 'w'}));
}

// The queued step checks that the caption is the application name and answers No, which
// AfxMessageBox returns.
TEST_F(FrameworkTest, MessageBoxesCarryTheApplicationName)
{
    ui_test::WhenModal(ui_test::Modal::MessageBox, [](QWidget* box) {
        EXPECT_EQ(box->windowTitle().toStdString(), "Test App");
        ui_test::Answer(box, IDNO);
    });
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(LastMessageBox().text, "Sure?");
    EXPECT_EQ(LastMessageBox().type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(FrameworkTest, ExitDestroysFrameViewAndDocument)
{
    ui_test::SendCommand(ID_APP_EXIT);
    ui_test::ProcessEvents();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    // No top-level widget with the main frame's object name may remain after exit.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->objectName() == widget_names::kMainFrame; }));
}

TEST_F(FrameworkTest, StandardProfileSettingsAreReadAndWrittenBack)
{
    g_app.m_profileName = (ConfigFolder() / "test.ini").string();
    std::ofstream(g_app.m_profileName) << "[Recent File List]\nFile1=/pictures/a.bmp\nFile2=/pictures/b.bmp\n"
                                          "[Settings]\nPreviewPages=2\n";
    // 4 is passed as the recent-file count; the two files and PreviewPages=2 are read from the
    // ini.
    g_app.LoadProfileForTest();
    EXPECT_EQ(g_app.m_recentFiles, (std::vector<std::string>{"/pictures/a.bmp", "/pictures/b.bmp"}));
    EXPECT_EQ(g_app.m_nNumPreviewPages, 2);
    // The file is removed so the values checked afterwards can only come from the save.
    std::filesystem::remove(g_app.m_profileName);
    g_app.SaveProfileForTest();
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "PreviewPages", 0, g_app.m_profileName.c_str()), 2u);
    char file[64];
    GetPrivateProfileStringA("Recent File List", "File2", "", file, sizeof file, g_app.m_profileName.c_str());
    EXPECT_STREQ(file, "/pictures/b.bmp");
}

} // namespace
