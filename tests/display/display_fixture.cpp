// Qt before Xlib: Xlib's macros (Status, None ...) break Qt's headers.
#include <QImage>

#include "display_fixture.h"

#include "program_resources.h"
#include "resource_table.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Colours are 0xRRGGBB with no alpha byte, the form grabbed pixels are compared in.
constexpr std::uint32_t kWhite = 0xFFFFFF;

} // namespace

// Checks the blue, green and red bytes in turn. With tolerance 40, 0xF03020 against pure red fails
// on green, because 0x30 is 48 away from 0.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

// Integer luma with weights of 299, 587 and 114 per thousand: white gives 255, pure red 76.
int Luminance(std::uint32_t pixel)
{
    return static_cast<int>((299 * ((pixel >> 16) & 0xFF) + 587 * ((pixel >> 8) & 0xFF) + 114 * (pixel & 0xFF)) / 1000);
}

void DisplayTest::SetUp()
{
    IsolatedConfigTest::SetUp();
    ASSERT_TRUE(m_x.Connected()) << "needs an X display: run it through scripts/with-display";
}

void DisplayTest::TearDown()
{
    m_program.reset();
    IsolatedConfigTest::TearDown();
}

void DisplayTest::Start(const std::vector<std::string>& arguments)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // gtest joins parameterised names with '/', as in Commands/RepaintTest and
    // ShowsTheNewStateAtOnce/Open. Each '/' becomes '_' so the log is a single file in the config
    // folder.
    std::string log = std::string(info->test_suite_name()) + "." + info->name() + ".log";
    std::replace(log.begin(), log.end(), '/', '_');
    m_program = std::make_unique<ProgramProcess>(KIVO_PROGRAM, arguments, (ConfigFolder() / log).string());
    m_main = WaitForWindow(kMainTitle);
    ASSERT_NE(m_main, 0u) << "the main window did not appear";
    // Mapped is not yet painted: wait until the view shows its white background.
    ASSERT_TRUE(WaitUntil([this] { return ViewArea().height > 0; })) << "the view was never painted";
}

Window DisplayTest::WaitForWindow(const std::string& title)
{
    Window found = 0;
    // On timeout, WaitUntil's result is dropped and found stays 0, which callers assert against.
    WaitUntil([&] {
        const auto window = m_x.WindowTitled(Pid(), title);
        found = window.value_or(0);
        return window.has_value();
    });
    m_x.Settle();
    return found;
}

bool DisplayTest::IsShown(const std::string& title) const
{
    return m_x.WindowTitled(m_program->Pid(), title).has_value();
}

Window DisplayTest::WaitForNewWindow(const std::vector<Window>& known)
{
    Window found = 0;
    WaitUntil([&] {
        // With an empty `known`, the first window other than the main one is returned, such as a
        // freshly opened dialog or menu.
        for (const Window window : m_x.WindowsOf(Pid()))
            if (window != m_main && std::find(known.begin(), known.end(), window) == known.end()) {
                found = window;
                return true;
            }
        return false;
    });
    m_x.Settle();
    return found;
}

void DisplayTest::OpenThroughDialog(const std::string& path)
{
    m_x.Key("ctrl+o");
    const Window dialog = WaitForNewWindow({});
    ASSERT_NE(dialog, 0u) << "no file dialog";
    // The file name box has the focus when the dialog opens.
    m_x.Type(path);
    m_x.Key("Return");
    // Done only once the dialog window is gone. The extra settle gives the program time to load
    // the file and repaint.
    ASSERT_TRUE(WaitUntil([&] {
        const auto windows = m_x.WindowsOf(Pid());
        return std::find(windows.begin(), windows.end(), dialog) == windows.end();
    })) << "the file dialog stayed open";
    m_x.Settle(std::chrono::milliseconds(600));
}

ScreenRect DisplayTest::ViewArea() const
{
    // The view is the white area under the menu bar; its middle column shows where it
    // starts and ends as long as no image covers it there.
    const ScreenRect client = m_x.ClientRect(m_main);
    // The column is one pixel wide, 3 pixels in from the client's right edge. If rows 0-19 are the
    // menu bar, rows 20-299 are white and the status bar follows, this gives top 20, bottom 299
    // and height 280. A column with no white at all gives an empty rectangle.
    const ScreenImage column = m_x.Grab({client.Right() - 3, client.y, 1, client.height});
    int top = 0;
    while (top < column.rect.height && column.At(0, top) != kWhite)
        ++top;
    if (top == column.rect.height)
        return {};
    int bottom = top;
    while (bottom + 1 < column.rect.height && column.At(0, bottom + 1) == kWhite)
        ++bottom;
    return {client.x, client.y + top, client.width, bottom - top + 1};
}

std::vector<ScreenRect> DisplayTest::MenuTitles() const
{
    const ScreenRect client = m_x.ClientRect(m_main);
    const ScreenRect view = ViewArea();
    const ScreenImage bar = m_x.Grab({client.x, client.y, client.width, view.y - client.y});
    std::vector<ScreenRect> titles;
    // Starting the gap above 8 makes the first inked column open a title. Inked columns 5-20, then
    // 4 blank columns, then inked columns 25-30 make one title starting at 5 and 26 wide. A run of
    // 9 or more blank columns would split them into two titles.
    int gap = 1000;
    for (int x = 0; x < bar.rect.width; ++x) {
        bool inked = false;
        for (int y = 0; y < bar.rect.height && !inked; ++y)
            inked = Luminance(bar.At(x, y)) < 110;
        if (!inked) {
            ++gap;
            continue;
        }
        // Letters of one title are closer than titles are to each other.
        if (gap > 8)
            titles.push_back({bar.rect.x + x, bar.rect.y, 1, bar.rect.height});
        else
            titles.back().width = bar.rect.x + x + 1 - titles.back().x;
        gap = 0;
    }
    return titles;
}

ScreenRect DisplayTest::ControlRect(Window dialog, UINT templateId, int id) const
{
    const DialogTemplate& layout = ApplicationResources().dialogs.at(templateId);
    const ScreenRect client = m_x.ClientRect(dialog);
    // The dialog manager's base units, from the size it gave the dialog.
    const int baseX = (4 * client.width + layout.cx / 2) / layout.cx;
    const int baseY = (8 * client.height + layout.cy / 2) / layout.cy;
    auto scaled = [](int value, int base, int divisor) { return (value * base + divisor / 2) / divisor; };
    for (const ControlTemplate& control : layout.controls)
        if (control.id == id)
            return {client.x + scaled(control.x, baseX, 4), client.y + scaled(control.y, baseY, 8),
                    scaled(control.cx, baseX, 4), scaled(control.cy, baseY, 8)};
    // An id missing from the template gives an empty rectangle; an unknown template makes at()
    // throw.
    return {};
}

int DisplayTest::MarkedRows(const ScreenImage& menu)
{
    // The check-mark column is left of the item texts; a row is marked when a pixel there
    // stands out from the menu's own background.
    const std::uint32_t background = menu.At(menu.rect.width - 4, menu.rect.height / 2);
    int runs = 0;
    bool inRun = false;
    for (int y = 3; y < menu.rect.height - 3; ++y) {
        bool marked = false;
        for (int x = 3; x < 18 && !marked; ++x)
            marked = std::abs(Luminance(menu.At(x, y)) - Luminance(background)) > 30;
        if (marked && !inRun)
            ++runs;
        inRun = marked;
    }
    return runs;
}

std::string DisplayTest::MakeQuadrantFile(const std::string& name)
{
    DibSpec spec;
    spec.width = 96;
    spec.height = 64;
    // 96*3 = 288 bytes, already a multiple of 4, so rows need no padding.
    const std::size_t stride = 96 * 3;
    spec.pixels.assign(stride * 64, 0);
    const std::uint32_t colours[4] = {kRed, kGreen, kBlue, kYellow};
    for (int row = 0; row < 64; ++row) {
        // Memory row 0 is image row 63. y < 32 picks red or green, and x >= 48 adds 1 to the
        // index, so x 60, y 10 is green.
        const int y = 63 - row; // bottom-up rows
        for (int x = 0; x < 96; ++x) {
            const std::uint32_t colour = colours[(y < 32 ? 0 : 2) + (x < 48 ? 0 : 1)];
            std::uint8_t* pixel = &spec.pixels[row * stride + 3 * x];
            // Bytes are written blue, green, red.
            pixel[0] = static_cast<std::uint8_t>(colour);
            pixel[1] = static_cast<std::uint8_t>(colour >> 8);
            pixel[2] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
    return WriteTempFile(name, MakeBmpFile(spec)).string();
}

void DisplayTest::Keep(const ScreenImage& image, const std::string& name)
{
    std::filesystem::create_directories(KIVO_SCREENSHOT_DIR);
    image.SavePpm(std::string(KIVO_SCREENSHOT_DIR) + "/" + name + ".ppm");
}

void DisplayTest::SaveScreenshot(const ScreenImage& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(KIVO_SCREENSHOT_DIR) / "display";
    std::filesystem::create_directories(folder);
    QImage picture(image.rect.width, image.rect.height, QImage::Format_RGB32);
    for (int y = 0; y < image.rect.height; ++y)
        for (int x = 0; x < image.rect.width; ++x)
            picture.setPixel(x, y, image.At(x, y));
    // Qt picks the file format from the name's extension.
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / name).string()))) << name;
}
