// Qt before Xlib: Xlib's macros (Status, None ...) break Qt's headers.
#include <QImage>

#include "display_fixture.h"
#include "layout_cases.h"

#include "resource.h"
#include "settings_store.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Points this process's own settings store at the company and product names the program uses, so
// it reads the program's stored value, or -1 when none is stored. The call changes the test
// process's global settingsStore.
short StoredQFactor()
{
    SetSettingsKeys("Halvern", "Kivo Verbolt 1.95");
    return GetProgramInt("QFactor", -1);
}

// The window manager may place the frame after mapping, so the rectangle is polled for up to 3
// seconds. On a 1920x1080 screen, the frame must be 960x540 at 480,270.
TEST_F(DisplayTest, OuterFrameIsCentredAtHalfTheScreen)
{
    Start();
    const ScreenRect screen = m_x.Screen();
    const ScreenRect expected{screen.width / 4, screen.height / 4, screen.width / 2, screen.height / 2};
    EXPECT_EQ(m_x.Title(Main()), kMainTitle);
    const bool placed = WaitUntil([&] { return m_x.OuterRect(Main()) == expected; }, std::chrono::seconds(3));
    const ScreenRect outer = m_x.OuterRect(Main());
    EXPECT_TRUE(placed) << "outer rectangle " << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height;
    EXPECT_LT(m_x.ClientRect(Main()).height, expected.height) << "the title bar is part of the half screen";
}

// After each command that asks for a repaint, the screen shows the new state with no
// further help: no other command, no mouse movement.
struct RepaintCase {
    const char* name;
    std::vector<std::string> keys;
    bool fitted;    // the image fills the view
    bool jpegLike;  // the preview: colours only near the original's
    bool statusBar; // the status bar is still shown
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RepaintCase& c, std::ostream* out)
{
    *out << c.name;
}

class RepaintTest : public DisplayTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(RepaintTest, ShowsTheNewStateAtOnce)
{
    const RepaintCase& c = GetParam();
    Start();
    // The empty view's rectangle, taken before any image is shown. Its top and height stay the
    // reference for the grab and for the fitted sample points.
    const ScreenRect before = ViewArea();
    OpenThroughDialog(MakeQuadrantFile("repaint.bmp"));
    for (const std::string& key : c.keys) {
        m_x.Key(key);
        // Each key gets 200 ms, so a menu opened by Alt+V is up before its letter arrives.
        m_x.Settle(std::chrono::milliseconds(200));
    }
    m_x.Settle(std::chrono::milliseconds(600));
    const ScreenRect client = m_x.ClientRect(Main());
    // Covers the view's top down to the client's bottom: the view, plus the status bar if it is
    // shown.
    const ScreenImage shown = m_x.Grab({client.x, before.y, client.width, client.Bottom() - before.y});
    Keep(shown, std::string("repaint-") + c.name);
    const int tolerance = c.jpegLike ? 40 : 0;
    // Quadrant centres at actual size; with the image fitted, points well inside each.
    const int right = c.fitted ? shown.rect.width * 3 / 4 : 72;
    const int left = c.fitted ? 20 : 24;
    const int top = c.fitted ? before.height * 3 / 10 : 16;
    const int bottom = c.fitted ? before.height * 6 / 10 : 48;
    EXPECT_TRUE(Near(shown.At(left, top), kRed, tolerance)) << std::hex << shown.At(left, top);
    EXPECT_TRUE(Near(shown.At(right, top), kGreen, tolerance)) << std::hex << shown.At(right, top);
    EXPECT_TRUE(Near(shown.At(left, bottom), kBlue, tolerance)) << std::hex << shown.At(left, bottom);
    if (!c.fitted) {
        EXPECT_TRUE(Near(shown.At(right, bottom), kYellow, tolerance)) << std::hex << shown.At(right, bottom);
        // x 100 is past the image's 96 columns, and y 68 is past its 64 rows.
        EXPECT_EQ(shown.At(100, 10), kWhite) << "the background beside the image";
        EXPECT_EQ(shown.At(10, 68), kWhite) << "the background below the image";
    }
    // The bottom row of the main window's client area: the status bar, or the view.
    const std::uint32_t lowest = shown.At(left, shown.rect.height - 2);
    // Without a status bar, this row belongs to the view: white background, or the fitted image's
    // blue quadrant. With a status bar, the row is neither.
    EXPECT_EQ(lowest == kWhite || Near(lowest, kBlue, tolerance), !c.statusBar) << std::hex << lowest;
}

// CompressedTwice toggles back to the original, so exact colours return. In SetCompressionPreview,
// Return goes to the dialog's default push button, Preview. The last argument names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Commands, RepaintTest,
    ::testing::Values(RepaintCase{"Open", {}, false, false, true},
                      RepaintCase{"Compressed", {"alt+v", "c"}, false, true, true},
                      RepaintCase{"CompressedTwice", {"alt+v", "c", "alt+v", "c"}, false, false, true},
                      RepaintCase{"FitToWindow", {"alt+v", "f"}, true, false, true},
                      RepaintCase{"StatusBarOff", {"alt+v", "s"}, false, false, false},
                      RepaintCase{"StatusBarOffFitted", {"alt+v", "f", "alt+v", "s"}, true, false, false},
                      RepaintCase{"SetCompressionPreview", {"alt+e", "s", "Return"}, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, PhotographShowsPixelForPixel)
{
    Start();
    const std::string photo = TestDataFile("coffee.bmp").string();
    const QImage expected = QImage(QString::fromStdString(photo)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull());
    OpenThroughDialog(photo);
    EXPECT_EQ(m_x.Title(Main()), "coffee.bmp - Kivo Image Compressor");
    const ScreenRect view = ViewArea();
    const ScreenImage shown = m_x.Grab({view.x, view.y, expected.width(), expected.height()});
    // QImage::pixel gives 0xAARRGGBB, so the mask drops the alpha before the comparison with
    // grabbed pixels.
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            differing += shown.At(x, y) != (expected.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "pixels unlike the file's";
    SaveScreenshot(m_x.Grab(m_x.OuterRect(Main())), "main-window.png");

    m_x.Key("alt+e");
    m_x.Settle();
    m_x.Key("s");
    const Window dialog = WaitForWindow("Set Compression");
    ASSERT_NE(dialog, 0u);
    // The pointer is moved away so no control is drawn hovered in the screenshot.
    m_x.MoveTo(0, 0);
    m_x.Settle();
    SaveScreenshot(m_x.Grab(m_x.OuterRect(dialog)), "set-compression.png");
    // Escape reaches IDCANCEL, the Close button.
    m_x.Key("Escape");
}

std::uint32_t Rgb(const Bgr& bgr)
{
    // Bgr holds blue at index 0, so {0x10,0x20,0x30} packs to 0x302010.
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// The layouts whose original view once showed garbage, opened one after another in one
// session: each shows the file's own pixels at actual size, and a picture of them (not
// the empty background) when fitted.
TEST_F(DisplayTest, BitmapLayoutsShowTheirOwnPixels)
{
    // Only LayoutCases entries named here are opened; the others are skipped by name.
    const std::vector<std::string> shown{"Core8",       "Info8Used20",      "Info16x565",     "Info16x555Masks",
                                         "Info32Masks", "Info32AlphaMasks", "Rle4",           "Rle8",
                                         "TopDown24",   "Header108Pal8",    "Header124Rgb24", "Header124Rle8",
                                         "GapRgb24",    "GapBitFields16"};
    // One program run serves every file, so each open must fully replace the previous image.
    Start();
    const ScreenRect view = ViewArea();
    ASSERT_GT(view.height, 0);
    for (const LayoutCase& c : LayoutCases()) {
        if (std::find(shown.begin(), shown.end(), c.name) == shown.end())
            continue;
        SCOPED_TRACE(c.name);
        OpenThroughDialog(WriteTempFile(c.name + ".bmp", c.file).string());
        // One column and one row more than the image, to see the background past its corner.
        const ScreenImage actual = m_x.Grab({view.x, view.y, c.width + 1, c.height + 1});
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                differing += actual.At(x, y) != Rgb(c.expected[static_cast<std::size_t>(y * c.width + x)]);
        EXPECT_EQ(differing, 0) << "pixels unlike the file's";
        EXPECT_EQ(actual.At(c.width, c.height), kWhite) << "the background past the image's corner";

        // Switches Fit to Window on, after which the centre pixel must be one of the file's
        // colours. The second toggle restores actual size for the next file.
        m_x.Key("alt+v");
        m_x.Settle();
        m_x.Key("f");
        m_x.Settle(std::chrono::milliseconds(400));
        const std::uint32_t centre = m_x.Grab({view.x + view.width / 2, view.y + view.height / 2, 1, 1}).At(0, 0);
        EXPECT_TRUE(std::any_of(c.expected.begin(), c.expected.end(), [&](const Bgr& p) { return Rgb(p) == centre; }))
            << "fitted, the view's centre shows " << std::hex << centre;
        m_x.Key("alt+v");
        m_x.Settle();
        m_x.Key("f");
        m_x.Settle();
    }
}

TEST_F(DisplayTest, CommandLineIsIgnored)
{
    // A file to open and a toolkit option that would mirror the whole interface.
    Start({"-reverse", MakeQuadrantFile("argument.bmp")});
    EXPECT_EQ(m_x.Title(Main()), kMainTitle) << "no file is opened";
    // There must still be exactly four titles, and File must start within 30 pixels of the left
    // edge, which a mirrored layout would move.
    const std::vector<ScreenRect> titles = MenuTitles();
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_LT(titles.front().x - m_x.ClientRect(Main()).x, 30) << "File stays at the left";
    const ScreenRect view = ViewArea();
    // A pixel 5 in from the view's corner, which the argument's file would have covered.
    EXPECT_EQ(m_x.Grab({view.x + 5, view.y + 5, 1, 1}).At(0, 0), kWhite) << "an empty view";
}

struct MenuCase {
    const char* name;
    int title;        // 0 File ... 3 Help
    bool fitToWindow; // switched on before the menu is looked at
    int expectedMarks;
};

void PrintTo(const MenuCase& c, std::ostream* out)
{
    *out << c.name;
}

class MenuMarkTest : public DisplayTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuMarkTest, OnlyCheckedItemsCarryAMark)
{
    const MenuCase& c = GetParam();
    Start();
    if (c.fitToWindow) {
        m_x.Key("alt+v");
        m_x.Settle();
        m_x.Key("f");
        m_x.Settle();
    }
    const std::vector<ScreenRect> titles = MenuTitles();
    ASSERT_EQ(titles.size(), 4u);
    const ScreenRect title = titles[static_cast<std::size_t>(c.title)];
    // Clicks the middle of the title; the popup then appears as a new window of the program.
    m_x.Click(title.x + title.width / 2, title.y + title.height / 2);
    const Window menu = WaitForNewWindow({});
    ASSERT_NE(menu, 0u) << "the menu did not open";
    const ScreenImage shown = m_x.Grab(m_x.ClientRect(menu));
    Keep(shown, std::string("menu-") + c.name);
    EXPECT_EQ(MarkedRows(shown), c.expectedMarks);
    m_x.Key("Escape");
}

// View shows one mark at the start and two once Fit to Window is switched on; Help shows none.
INSTANTIATE_TEST_SUITE_P(Menus, MenuMarkTest,
                         ::testing::Values(MenuCase{"ViewAtStart", 2, false, 1}, MenuCase{"ViewFitted", 2, true, 2},
                                           MenuCase{"Help", 3, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a person can move the quality scroll bar, and how.
struct ScrollCase {
    const char* name;
    std::function<void(XSession&, const ScreenRect&)> gesture;
    short expected = 0; // the stored factor afterwards, where the gesture fixes it; else 0
};

class ScrollGestureTest : public DisplayTest, public ::testing::WithParamInterface<ScrollCase> {
protected:
    // Uses the Edit mnemonic and S; returns 0 when no such window appears.
    Window OpenSetCompression()
    {
        m_x.Key("alt+e");
        m_x.Settle();
        m_x.Key("s");
        return WaitForWindow("Set Compression");
    }

    // The scroll bar and the edit box beside it, as the screen shows them.
    ScreenImage QualityControls(Window dialog)
    {
        const ScreenRect bar = ControlRect(dialog, IDD_SETCOMPRESSION, IDC_QFACTOR_SCROLL);
        const ScreenRect edit = ControlRect(dialog, IDD_SETCOMPRESSION, IDC_QFACTOR);
        m_x.MoveTo(0, 0); // no part of the scroll bar drawn as hovered
        m_x.Settle();
        // Spans from the bar's left and top to the box's right edge and to whichever of the two
        // reaches lower.
        return m_x.Grab({bar.x, bar.y, edit.Right() - bar.x, std::max(bar.Bottom(), edit.Bottom()) - bar.y});
    }
};

TEST_P(ScrollGestureTest, ThumbNumberAndStoredValueAgree)
{
    Start();
    Window dialog = OpenSetCompression();
    ASSERT_NE(dialog, 0u);
    const short before = StoredQFactor();
    // 128 is the default CompressionSettings gives QFactor.
    ASSERT_EQ(before, 128);

    GetParam().gesture(m_x, ControlRect(dialog, IDD_SETCOMPRESSION, IDC_QFACTOR_SCROLL));
    // 500 ms for the program to handle the gesture and store the value before either is read.
    m_x.Settle(std::chrono::milliseconds(500));
    const ScreenImage moved = QualityControls(dialog);
    const short stored = StoredQFactor();
    EXPECT_NE(stored, before) << "the move reached the program";
    if (GetParam().expected) {
        EXPECT_EQ(stored, GetParam().expected);
    }
    m_x.Key("Escape");
    // Waits for the dialog to close, so the reopened window is a new one.
    ASSERT_TRUE(WaitUntil([&] { return !IsShown("Set Compression"); }));

    // A dialog opened afresh shows the stored value: the same thumb and number.
    dialog = OpenSetCompression();
    ASSERT_NE(dialog, 0u);
    const ScreenImage reopened = QualityControls(dialog);
    Keep(moved, std::string("scroll-") + GetParam().name + "-moved");
    Keep(reopened, std::string("scroll-") + GetParam().name + "-reopened");
    // Compared pixel for pixel: after reopening from the store, the thumb and number must look as
    // they did after the move, and reopening must leave the stored value unchanged.
    EXPECT_TRUE(moved == reopened) << "the thumb or the number disagree with the stored " << stored;
    EXPECT_EQ(StoredQFactor(), stored);
    m_x.Key("Escape");
}

void PrintTo(const ScrollCase& c, std::ostream* out)
{
    *out << c.name;
}

// Two notches of the wheel over the middle of the bar (buttons 4 and 5 are up and down).
void Wheel(XSession& x, const ScreenRect& bar, unsigned button)
{
    // Each click of button 4 or 5 is one wheel notch.
    for (int notch = 0; notch < 2; ++notch)
        x.Click(bar.x + bar.width / 2, bar.y + bar.height / 2, button);
}

// At one per line step, two notches down give 128+2 = 130 and two up give 128-2 = 126. The other
// gestures give no fixed value, only a change.
INSTANTIATE_TEST_SUITE_P(
    Gestures, ScrollGestureTest,
    // A notch of the wheel is a line step.
    ::testing::Values(ScrollCase{"WheelDown", [](XSession& x, const ScreenRect& bar) { Wheel(x, bar, 5); }, 130},
                      ScrollCase{"WheelUp", [](XSession& x, const ScreenRect& bar) { Wheel(x, bar, 4); }, 126},
                      ScrollCase{"MiddleClick",
                                 [](XSession& x, const ScreenRect& bar) {
                                     // Button 2 is the middle button; three quarters along lies
                                     // right of the thumb at 128.
                                     x.Click(bar.x + bar.width * 3 / 4, bar.y + bar.height / 2, 2);
                                 }},
                      ScrollCase{"ShiftClick",
                                 [](XSession& x, const ScreenRect& bar) {
                                     // Shift with the left button at one quarter along, left of
                                     // the thumb.
                                     x.Click(bar.x + bar.width / 4, bar.y + bar.height / 2, 1, {"shift"});
                                 }},
                      ScrollCase{"ScrollHere",
                                 [](XSession& x, const ScreenRect& bar) {
                                     // Button 3, at four fifths along, opens the scroll bar's
                                     // context menu.
                                     x.Click(bar.x + bar.width * 4 / 5, bar.y + bar.height / 2, 3);
                                     x.Settle();
                                     x.Key("Down"); // the context menu's first item
                                     x.Key("Return");
                                 }},
                      ScrollCase{"ThumbDrag",
                                 [](XSession& x, const ScreenRect& bar) {
                                     // The thumb of 128 sits mid-way; drag it a quarter to the right.
                                     x.MoveTo(bar.x + bar.width / 2, bar.y + bar.height / 2);
                                     x.Settle(std::chrono::milliseconds(100));
                                     x.Press(1);
                                     for (int step = 1; step <= 5; ++step) {
                                         // Five moves of a twentieth of the width each add up to
                                         // the quarter. The 50 ms pauses let each motion arrive
                                         // separately.
                                         x.MoveTo(bar.x + bar.width / 2 + step * bar.width / 20,
                                                  bar.y + bar.height / 2);
                                         x.Settle(std::chrono::milliseconds(50));
                                     }
                                     x.Release(1);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, HelpStaysUsableWhileSetCompressionIsOpen)
{
    Start();
    m_x.Key("alt+e");
    m_x.Settle();
    m_x.Key("s");
    const Window dialog = WaitForWindow("Set Compression");
    ASSERT_NE(dialog, 0u);
    // Located from the template through ControlRect.
    const ScreenRect help = ControlRect(dialog, IDD_SETCOMPRESSION, IDC_HELP_BUTTON);
    m_x.Click(help.x + help.width / 2, help.y + help.height / 2);
    // Any new window other than the main window and the dialog counts as the help viewer.
    const Window viewer = WaitForNewWindow({dialog});
    ASSERT_NE(viewer, 0u) << "no help window";

    // Click where the help window is not covered by the dialog, then scroll it.
    const ScreenRect area = m_x.ClientRect(viewer);
    const ScreenRect covered = m_x.OuterRect(dialog);
    int clickX = area.x + area.width / 2;
    // If the viewer's middle column lies under the dialog, click 10 pixels right of the dialog
    // when that point is still inside the viewer, else 10 pixels in from the viewer's left.
    if (clickX >= covered.x && clickX < covered.Right())
        clickX = covered.Right() + 10 < area.Right() ? covered.Right() + 10 : area.x + 10;
    m_x.Click(clickX, area.y + area.height / 2);
    m_x.Settle();
    EXPECT_TRUE(m_x.Contains(viewer, m_x.FocusWindow())) << "the help window takes the focus";
    const ScreenImage before = m_x.Grab(area);
    // Select-all repaints the text as selected, so a changed grab shows the keys reached the
    // viewer.
    m_x.Key("ctrl+a");
    m_x.Settle();
    EXPECT_FALSE(m_x.Grab(area) == before) << "the help window takes keys: its text is selected";

    m_x.Key("alt+F4");
    EXPECT_TRUE(WaitUntil([&] {
        const auto windows = m_x.WindowsOf(Pid());
        return std::find(windows.begin(), windows.end(), viewer) == windows.end();
    })) << "the help window closes";
    EXPECT_TRUE(IsShown("Set Compression")) << "the dialog stays";

    // The dialog is still modal to the main window: its menus do not open.
    const ScreenRect file = MenuTitles().front();
    m_x.Click(file.x + file.width / 2, file.y + file.height / 2);
    m_x.Settle(std::chrono::milliseconds(800));
    // A File menu that opened would be a third window.
    EXPECT_EQ(m_x.WindowsOf(Pid()).size(), 2u) << "only the main window and the dialog";
    m_x.Key("Escape");
}

TEST_F(DisplayTest, ReadFailureBoxShowsTheArrow)
{
    Start();
    const ScreenRect view = ViewArea();
    m_x.MoveTo(view.x + view.width / 2, view.y + view.height / 2);
    m_x.Settle();
    // The pointer image over the idle view is taken as the reference arrow.
    const std::vector<std::uint32_t> arrow = m_x.CursorImage();
    ASSERT_FALSE(arrow.empty());

    m_x.Key("ctrl+o");
    const Window fileDialog = WaitForNewWindow({});
    ASSERT_NE(fileDialog, 0u);
    // A file holding only the bitmap signature and three bytes, too short to read as a bitmap. The
    // message box's title is the application title string, AFX_IDS_APP_TITLE.
    m_x.Type(WriteTempFile("broken.bmp", Bytes{'B', 'M', 1, 2, 3}).string());
    m_x.Key("Return");
    const Window box = WaitForWindow("Kivo Control");
    ASSERT_NE(box, 0u) << "no message box";
    const ScreenRect boxArea = m_x.ClientRect(box);
    m_x.MoveTo(boxArea.x + boxArea.width / 2, boxArea.y + boxArea.height / 2);
    m_x.Settle();
    EXPECT_TRUE(m_x.CursorImage() == arrow) << "the wait cursor belongs to the work, not to the box";
    m_x.Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return !IsShown("Kivo Control"); }));
    // Nothing was opened, so the title stays untitled.
    EXPECT_EQ(m_x.Title(Main()), kMainTitle);
}

class LockIndicatorTest : public DisplayTest {
protected:
    // Dark pixels of the lock-key panes at the right of the status bar: black text is a
    // lock that is on, grey text one that is off. Gives their count and mean column.
    std::pair<int, int> DarkText() const
    {
        const ScreenRect client = m_x.ClientRect(Main());
        const ScreenRect view = ViewArea();
        // Grabs the 200 pixels at the right of the strip between the view's bottom and the
        // client's bottom, where the lock panes are.
        const ScreenImage bar = m_x.Grab({client.Right() - 200, view.Bottom(), 200, client.Bottom() - view.Bottom()});
        int count = 0;
        long columns = 0;
        for (int y = 0; y < bar.rect.height; ++y)
            for (int x = 0; x < bar.rect.width; ++x)
                if (Luminance(bar.At(x, y)) < 70) {
                    ++count;
                    columns += x;
                }
        // The mean column is -1 when nothing is dark, which avoids a division by zero.
        return {count, count ? static_cast<int>(columns / count) : -1};
    }
};

TEST_F(LockIndicatorTest, FollowTheLockKeys)
{
    Start();
    // Relies on the X server starting with all locks off.
    EXPECT_EQ(DarkText().first, 0) << "all locks off at the start";
    m_x.Key("Caps_Lock");
    m_x.Settle();
    const auto caps = DarkText();
    EXPECT_GT(caps.first, 0) << "CAP shows Caps Lock on";
    m_x.Key("Caps_Lock");
    m_x.Settle();
    EXPECT_EQ(DarkText().first, 0) << "and off again";

    m_x.Key("Num_Lock");
    m_x.Settle();
    const auto num = DarkText();
    EXPECT_GT(num.first, 0) << "NUM shows Num Lock on";
    // NUM's pane lies right of CAP's, so its dark pixels average further right.
    EXPECT_GT(num.second, caps.second) << "NUM is right of CAP";
    m_x.Key("Num_Lock");
    m_x.Settle();
    EXPECT_EQ(DarkText().first, 0);
}

} // namespace
