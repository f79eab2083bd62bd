/*
 * End-to-end tests that drive the whole program through menus, keys and dialogs and check what a
 * user would see: the window title, status text, menu checks and view pixels. Handlers for any
 * dialog are registered with WhenModal before the command that raises it, and the document's DIB
 * handles and sizes are then read directly. Images come from MakeQuadrantImage, so pixel checks
 * name quadrant colours. The lossy preview is compared with Near, and the original is compared
 * exactly.
 */
#include "program_fixture.h"

#include "cursor.h"
#include "help_viewer.h"
#include "image_statistics.h"

#include <QScrollBar>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// These are the quadrant colours of MakeQuadrantImage, plus the white of an empty view's
// background.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

TEST_F(ProgramTest, StartsUntitledReadyWithBothViewMarksClear)
{
    EXPECT_EQ(ui_test::MainWindow()->windowTitle().toStdString(), "Untitled - Kivo Image Compressor");
    EXPECT_EQ(ui_test::StatusText(), "Ready");
    EXPECT_FALSE(ui_test::MenuItem(ID_VIEW_FITTOWINDOW).checked) << "although the resource marks it";
    EXPECT_FALSE(ui_test::MenuItem(ID_VIEW_COMPRESSED).checked);
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
    EXPECT_EQ(ui_test::MenuItem(ID_FILE_OPEN).text, "&Open...\tCtrl+O");
    EXPECT_EQ(ViewPixels().pixel(5, 5), kWhite) << "an empty view";
    // The settings were loaded, missing ones written back, under the sibling's key.
    EXPECT_EQ(GetProgramInt("QFactor", 0), 128);
    EXPECT_EQ(GetProgramInt("ColorRes", 0), 8);
}

TEST_F(ProgramTest, MenuPromptsAppearInTheStatusBar)
{
    ui_test::HoverMenuItem(ID_VIEW_FITTOWINDOW);
    EXPECT_EQ(ui_test::StatusText(), "Fit image to window or actual sze");
    // Closing the menu puts the idle text back.
    ui_test::CloseMenuOf(ID_VIEW_FITTOWINDOW);
    EXPECT_EQ(ui_test::StatusText(), "Ready");
}

struct OpenCase {
    const char* name;
    int bitCount;
};

class ProgramOpenTest : public ProgramTest, public ::testing::WithParamInterface<OpenCase> {};

// The view is checked in four states: the original at 1:1, the compressed preview, the preview
// fitted to the window, and the original with fitting still on.
TEST_P(ProgramOpenTest, ShowsOriginalThenPreviewThenFitted)
{
    const std::string file = std::string(GetParam().name) + ".bmp";
    Open(MakeQuadrantImage(file, GetParam().bitCount));
    EXPECT_EQ(ui_test::MainWindow()->windowTitle().toStdString(), file + " - Kivo Image Compressor");
    ASSERT_NE(Doc()->m_hOriginalDib, nullptr);
    ASSERT_NE(Doc()->m_hPreviewDib, nullptr);
    EXPECT_GT(Doc()->m_nCompressedSize, 0);

    QImage view = ViewPixels();
    // At 1:1 the 64x48 image covers x 0..63 and y 0..47. The point (40,5) is past the x 32 split,
    // (5,40) is below the y 24 split, and (63,47) is the last image pixel.
    EXPECT_EQ(view.pixel(5, 5), kRed) << "the original, 1:1 from the top-left corner";
    EXPECT_EQ(view.pixel(40, 5), kGreen);
    EXPECT_EQ(view.pixel(5, 40), kBlue);
    EXPECT_EQ(view.pixel(63, 47), kYellow);
    EXPECT_EQ(view.pixel(70, 50), kWhite) << "beyond the image: the background";

    // ID_VIEW_COMPRESSED toggles; this first send switches to the preview.
    ui_test::SendCommand(ID_VIEW_COMPRESSED);
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_COMPRESSED).checked);
    view = ViewPixels();
    // The probes (10,10) and (50,40) lie well inside their quadrants, away from the splits at x 32
    // and y 24.
    EXPECT_TRUE(Near(view.pixel(10, 10), kRed));
    EXPECT_TRUE(Near(view.pixel(50, 40), kYellow));

    ui_test::SendCommand(ID_VIEW_FITTOWINDOW);
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_FITTOWINDOW).checked);
    view = ViewPixels();
    // Stretched to the view's own client area, so its bottom row is the image's.
    EXPECT_TRUE(Near(view.pixel(view.width() * 3 / 4, view.height() / 4), kGreen));
    EXPECT_TRUE(Near(view.pixel(view.width() / 4, view.height() * 3 / 4), kBlue));
    EXPECT_TRUE(Near(view.pixel(view.width() - 1, view.height() - 1), kYellow));
    EXPECT_TRUE(Near(view.pixel(0, view.height() - 1), kBlue));
    ui_test::Capture(ui_test::MainWindow(), Screenshot(std::string("main-window-") + GetParam().name + ".png"));

    // The original, exact: the halves meet at the middle of the view, not of the frame.
    ui_test::SendCommand(ID_VIEW_COMPRESSED);
    view = ViewPixels();
    // The two probes sit 2 pixels either side of the view's middle line and so straddle the
    // green/yellow edge.
    EXPECT_EQ(view.pixel(view.width() * 3 / 4, view.height() / 2 - 2), kGreen);
    EXPECT_EQ(view.pixel(view.width() * 3 / 4, view.height() / 2 + 2), kYellow);
    EXPECT_EQ(view.pixel(view.width() - 1, view.height() - 1), kYellow);
}

// The same test runs for a 24-bit image and an 8-bit palette image. The case name becomes the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(Depths, ProgramOpenTest, ::testing::Values(OpenCase{"rgb24", 24}, OpenCase{"pal8", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, UnreadableFileChangesNothing)
{
    Open(MakeQuadrantImage("first.bmp", 24));
    HDIB original = Doc()->m_hOriginalDib;
    HDIB preview = Doc()->m_hPreviewDib;
    // The file starts with BM but is only five bytes long.
    const auto bad = WriteTempFile("broken.bmp", Bytes{'B', 'M', 1, 2, 3}).string();
    Open(bad, Answer::MessageBox);
    EXPECT_EQ(LastMessageBox().text, "Unable to Read Image File");
    EXPECT_EQ(LastMessageBox().caption, "Kivo Control");
    EXPECT_EQ(LastMessageBox().helpId, 4u);
    EXPECT_EQ(LastMessageBox().type, MB_ICONINFORMATION);
    // A failed open keeps the same handles, so the earlier image stays loaded and shown.
    EXPECT_EQ(Doc()->m_hOriginalDib, original);
    EXPECT_EQ(Doc()->m_hPreviewDib, preview);
    EXPECT_EQ(ui_test::MainWindow()->windowTitle().toStdString(), "first.bmp - Kivo Image Compressor");
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "the wait cursor is gone";
}

TEST_F(ProgramTest, CancelledOpenLeavesEverythingAlone)
{
    // An empty path leaves the dialog without choosing a file.
    ui_test::WhenModal(ui_test::Modal::FileDialog, [](QWidget* dialog) { ui_test::ChooseFile(dialog, ""); });
    ui_test::SendCommand(ID_FILE_OPEN);
    EXPECT_EQ(Doc()->m_hOriginalDib, nullptr);
    EXPECT_EQ(ui_test::MainWindow()->windowTitle().toStdString(), "Untitled - Kivo Image Compressor");
}

TEST_F(ProgramTest, CompressionOffLeavesAnEmptyPreview)
{
    // The setting is written before Open, so loading sees compression off. The original still
    // loads, but no preview is built and a message box appears.
    WriteProgramInt("Compression On", 0);
    Open(MakeQuadrantImage("off.bmp", 24), Answer::MessageBox);
    EXPECT_EQ(LastMessageBox().text, "Unable to Compress Image.");
    EXPECT_EQ(LastMessageBox().helpId, 3u);
    EXPECT_NE(Doc()->m_hOriginalDib, nullptr);
    EXPECT_EQ(Doc()->m_hPreviewDib, nullptr);
    EXPECT_EQ(Doc()->m_nCompressedSize, 0);
    // With no preview, showing the compressed view paints only the background; toggling again
    // brings back the original.
    ui_test::SendCommand(ID_VIEW_COMPRESSED);
    EXPECT_EQ(ViewPixels().pixel(10, 10), kWhite) << "no preview: only the background";
    ui_test::SendCommand(ID_VIEW_COMPRESSED);
    EXPECT_EQ(ViewPixels().pixel(10, 10), kRed) << "the original again";
}

TEST_F(ProgramTest, ImageInfoShowsTheNumbers)
{
    Open(MakeQuadrantImage("info.bmp", 24));
    // The expected percentage uses the block size of the original handle as its denominator.
    const LONG original = static_cast<LONG>(GlobalSize(Doc()->m_hOriginalDib));
    const LONG compressed = Doc()->m_nCompressedSize;
    ui_test::WhenModal(ui_test::Modal::Dialog, [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Image Information");
        // 16777216 is 2^24, the colour count of a 24-bit image.
        EXPECT_EQ(ui_test::Text(dialog, IDC_COLORS), "16777216");
        // The expected original size is the 40-byte header plus 9216 pixel bytes, which gives
        // 9256.
        EXPECT_EQ(ui_test::Text(dialog, IDC_ORIGINAL_SIZE), std::to_string(40 + 64 * 3 * 48));
        EXPECT_EQ(ui_test::Text(dialog, IDC_COMPRESSED_SIZE), std::to_string(compressed));
        // The cast truncates. For example, 1000 compressed bytes of 9256 is 10.8 percent and shows
        // as "10".
        EXPECT_EQ(ui_test::Text(dialog, IDC_PERCENT),
                  std::to_string(static_cast<long long>(static_cast<double>(compressed) / original * 100.0)));
        ui_test::Capture(dialog, Screenshot("image-information.png"));
        ui_test::Click(dialog, IDOK);
    });
    ui_test::SendCommand(ID_VIEW_IMAGEINFO);
}

TEST_F(ProgramTest, ImageInfoWithoutAnImageDoesNothing)
{
    // Without an image no dialog may appear; TearDown repeats the same check.
    ui_test::SendCommand(ID_VIEW_IMAGEINFO);
    EXPECT_EQ(ui_test::UnexpectedModals(), 0);
}

TEST_F(ProgramTest, AboutBoxHasNoCaptionAndClosesWithOk)
{
    ui_test::WhenModal(ui_test::Modal::Dialog, [](QWidget* dialog) {
        // The box has no title bar, and Escape closes it.
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowTitleHint);
        EXPECT_EQ(ui_test::Text(dialog, IDOK), "OK");
        ui_test::Capture(dialog, Screenshot("about.png"));
        ui_test::PressKey(dialog, Qt::Key_Escape);
    });
    ui_test::SendCommand(ID_APP_ABOUT);
}

TEST_F(ProgramTest, HelpOpensTheFileBesideTheProgram)
{
    ui_test::SendCommand(ID_HELP_CONTENTS);
    const HelpViewerStatus status = CurrentHelpViewer();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(fs::path(status.file).filename(), "ruvari.hlp");
    EXPECT_EQ(fs::path(status.file).parent_path(), fs::path(ModuleFilePath()).parent_path());
    EXPECT_EQ(status.owner, AfxGetMainWnd()->GetSafeHwnd());
}

TEST_F(ProgramTest, SaveWritesNothing)
{
    // The number of entries in the test home is compared before and after Ctrl+S.
    const std::size_t files = std::distance(fs::directory_iterator(TestHome()), fs::directory_iterator());
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(TestHome()), fs::directory_iterator())),
              files);
    // These keys only have to pass without raising a dialog; TearDown's UnexpectedModals check
    // would catch one.
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_C)); // no handler
    ui_test::PressKeys(QKeySequence(Qt::Key_F6));
}

TEST_F(ProgramTest, AcceleratorOpens)
{
    const std::string path = MakeQuadrantImage("keys.bmp", 24);
    // The dialog handler is registered before the accelerator, just as Open does for the menu
    // command.
    ui_test::WhenModal(ui_test::Modal::FileDialog, [path](QWidget* dialog) { ui_test::ChooseFile(dialog, path); });
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_NE(Doc()->m_hOriginalDib, nullptr);
}

TEST_F(ProgramTest, StatusBarToggles)
{
    ui_test::SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
    ui_test::SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_STATUS_BAR).checked);
}

TEST_F(ProgramTest, NewKeepsTheImages)
{
    Open(MakeQuadrantImage("kept.bmp", 24));
    HDIB original = Doc()->m_hOriginalDib;
    // Ctrl+N keeps the same original handle and the same picture in the view.
    ui_test::PressKeys(QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Doc()->m_hOriginalDib, original);
    EXPECT_EQ(ViewPixels().pixel(5, 5), kRed);
}

} // namespace
