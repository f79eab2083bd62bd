/*
 * End-to-end tests of the Set Compression dialog. SetCompressionTest::Run registers a test's steps
 * as the dialog handler and then sends the command. Each control writes its setting as soon as it
 * is clicked or scrolled, so tests read the stored value inside the dialog or after it closes
 * without needing OK. OK rebuilds the preview and switches the view to it, while Cancel keeps the
 * stored changes and rebuilds nothing. The parameterised suites pin the scroll-code table, the
 * range used by format 20, and how stored factors out of range are brought into it.
 */
#include "program_fixture.h"

#include "help_viewer.h"

namespace {

class SetCompressionTest : public ProgramTest {
protected:
    // Runs Set Compression, doing `steps` while it is up.
    static void Run(std::function<void(QWidget*)> steps)
    {
        // The steps are registered before the command. Every caller's steps end by closing the
        // dialog.
        ui_test::WhenModal(ui_test::Modal::Dialog, std::move(steps));
        ui_test::SendCommand(ID_EDIT_SETCOMPRESSION);
    }
};

TEST_F(SetCompressionTest, EachButtonWritesItsValueAtOnce)
{
    Run([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Set Compression");
        // The dialog starts with OK disabled while no image is open; the default factor of 128
        // matches the setting written at start-up.
        EXPECT_FALSE(ui_test::IsEnabled(dialog, IDOK)) << "no image, no preview";
        EXPECT_TRUE(ui_test::IsChecked(dialog, IDC_COMPRESSION_ON));
        EXPECT_TRUE(ui_test::IsChecked(dialog, IDC_HIGH_QUALITY));
        EXPECT_TRUE(ui_test::IsChecked(dialog, IDC_COLOR_256));
        EXPECT_EQ(ui_test::Text(dialog, IDC_QFACTOR), "128");
        EXPECT_TRUE(ui_test::HasFocus(dialog, IDC_COMPRESSION_ON));
        ui_test::Capture(dialog, Screenshot("set-compression.png"));

        struct Step {
            int control;
            const char* entry;
            short value;
        };
        // Each row is a click and the value it must store straight away. The last two rows click
        // Compression On twice, storing 0 and then 1.
        for (const Step& step :
             {Step{IDC_COLOR_NONE, "ColorRes", 0}, Step{IDC_COLOR_16M, "ColorRes", 24},
              Step{IDC_COLOR_256, "ColorRes", 8}, Step{IDC_MEDIUM_QUALITY, "Format", 23},
              Step{IDC_LOW_QUALITY, "Format", 21}, Step{IDC_HIGH_QUALITY, "Format", 10},
              Step{IDC_COMPRESSION_ON, "Compression On", 0}, Step{IDC_COMPRESSION_ON, "Compression On", 1}}) {
            ui_test::Click(dialog, step.control);
            // The default of -99 makes a missing entry fail instead of matching.
            EXPECT_EQ(GetProgramInt(step.entry, -99), step.value) << step.entry;
            // Compression On is exempt because its first click leaves it unchecked.
            EXPECT_TRUE(ui_test::IsChecked(dialog, step.control) || step.control == IDC_COMPRESSION_ON);
        }
        ui_test::Click(dialog, IDCANCEL);
    });
}

struct ScrollCase {
    const char* name;
    int start;
    UINT code;
    int position;
    int expected;
};

class SetCompressionScrollTest : public SetCompressionTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(SetCompressionScrollTest, MovesTheQualityFactorByTheTable)
{
    const auto& c = GetParam();
    // The starting factor is stored before the dialog opens, so the dialog starts from it.
    WriteProgramInt("QFactor", static_cast<short>(c.start));
    Run([&c](QWidget* dialog) {
        ui_test::Scroll(dialog, IDC_QFACTOR_SCROLL, c.code, c.position);
        EXPECT_EQ(ui_test::Text(dialog, IDC_QFACTOR), std::to_string(c.expected));
        EXPECT_EQ(GetProgramInt("QFactor", 0), c.expected) << "stored at once";
        // During thumb tracking only the text and the stored value are checked, not the scroll
        // bar's position.
        if (c.code != SB_THUMBTRACK) {
            EXPECT_EQ(ui_test::ScrollBar(dialog, IDC_QFACTOR_SCROLL).position, c.expected);
        }
        ui_test::Click(dialog, IDCANCEL);
    });
}

// A page is 16 steps and the range is 2..255. So 30 pages left to 14, 17 clamps to 2, 100 pages
// right to 116 and 250 clamps to 255. A line is 1 step, clamped at both ends. Thumb position and
// end-scroll leave 40 alone. Left and right jump to the ends.
INSTANTIATE_TEST_SUITE_P(
    Codes, SetCompressionScrollTest,
    ::testing::Values(
        ScrollCase{"PageLeftToLow", 17, SB_PAGELEFT, 0, 2}, ScrollCase{"PageLeft", 30, SB_PAGELEFT, 0, 14},
        ScrollCase{"PageRightToHigh", 250, SB_PAGERIGHT, 0, 255}, ScrollCase{"PageRight", 100, SB_PAGERIGHT, 0, 116},
        ScrollCase{"LineLeftAtLow", 2, SB_LINELEFT, 0, 2}, ScrollCase{"LineRightAtHigh", 255, SB_LINERIGHT, 0, 255},
        ScrollCase{"LineRight", 40, SB_LINERIGHT, 0, 41}, ScrollCase{"Thumb", 40, SB_THUMBTRACK, 77, 77},
        ScrollCase{"ThumbPosition", 40, SB_THUMBPOSITION, 0, 40}, ScrollCase{"End", 40, SB_ENDSCROLL, 0, 40},
        ScrollCase{"Left", 40, SB_LEFT, 0, 2}, ScrollCase{"Right", 40, SB_RIGHT, 0, 255}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    short storedFactor;
    int shown;
};

class SetCompressionProgressiveTest : public SetCompressionTest, public ::testing::WithParamInterface<FormatCase> {};

// With format 20 no quality button is checked and the scale is 1..100. A stored factor of 100 or
// more is rewritten to 50 when the dialog opens, while 99 is kept.
TEST_P(SetCompressionProgressiveTest, FactorsOfOneHundredOrMoreBecomeFifty)
{
    WriteProgramInt("Format", 20);
    WriteProgramInt("QFactor", GetParam().storedFactor);
    Run([](QWidget* dialog) {
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_HIGH_QUALITY));
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_MEDIUM_QUALITY));
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_LOW_QUALITY));
        EXPECT_EQ(ui_test::ScrollBar(dialog, IDC_QFACTOR_SCROLL).minimum, 1);
        EXPECT_EQ(ui_test::ScrollBar(dialog, IDC_QFACTOR_SCROLL).maximum, 100);
        ui_test::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(GetProgramInt("QFactor", 0), GetParam().shown) << "stored as soon as the dialog opened";
}

INSTANTIATE_TEST_SUITE_P(Factors, SetCompressionProgressiveTest,
                         ::testing::Values(FormatCase{"Hundred", 100, 50}, FormatCase{"Above", 200, 50},
                                           FormatCase{"Below", 99, 99}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetCompressionTest, UnknownStoredValuesCheckNothingUntilPicked)
{
    // 16 matches none of the colour values 0, 8 and 24, so no button is checked. Clicking None
    // still stores 0 when the dialog is closed by its window.
    WriteProgramInt("ColorRes", 16);
    Run([](QWidget* dialog) {
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_COLOR_NONE));
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_COLOR_256));
        EXPECT_FALSE(ui_test::IsChecked(dialog, IDC_COLOR_16M));
        ui_test::Click(dialog, IDC_COLOR_NONE);
        ui_test::CloseWindow(dialog);
    });
    EXPECT_EQ(GetProgramInt("ColorRes", -1), 0);
}

TEST_F(SetCompressionTest, PreviewRebuildsAndShowsThePreview)
{
    Open(MakeQuadrantImage("preview.bmp", 24));
    const LONG before = Doc()->m_nCompressedSize;
    Run([](QWidget* dialog) {
        EXPECT_TRUE(ui_test::IsEnabled(dialog, IDOK));
        // These steps choose 16M colours, jump the factor to 255 and press OK, which rebuilds the
        // preview.
        ui_test::Click(dialog, IDC_COLOR_16M);
        ui_test::Scroll(dialog, IDC_QFACTOR_SCROLL, SB_RIGHT);
        ui_test::Click(dialog, IDOK);
    });
    EXPECT_TRUE(Doc()->m_bShowCompressed);
    EXPECT_NE(Doc()->m_hPreviewDib, nullptr);
    EXPECT_LT(Doc()->m_nCompressedSize, before) << "the worst quality compresses more";
    EXPECT_TRUE(ui_test::MenuItem(ID_VIEW_COMPRESSED).checked);
}

TEST_F(SetCompressionTest, CloseKeepsStoredChangesAndRebuildsNothing)
{
    Open(MakeQuadrantImage("close.bmp", 24));
    HDIB preview = Doc()->m_hPreviewDib;
    Run([](QWidget* dialog) {
        ui_test::Click(dialog, IDC_LOW_QUALITY);
        ui_test::Click(dialog, IDCANCEL);
    });
    // The 21 stored by Low Quality survives Cancel, while the preview handle and the view stay as
    // they were.
    EXPECT_EQ(GetProgramInt("Format", 0), 21);
    EXPECT_EQ(Doc()->m_hPreviewDib, preview);
    EXPECT_FALSE(Doc()->m_bShowCompressed);
}

struct StoredFactorCase {
    const char* name;
    DWORD stored; // as the sibling product may have written it
    DWORD format;
    int shown;
    int scrollPosition; // the scale of schemes 10, 23 and 21 starts at 2
};

class SetCompressionStoredFactorTest : public SetCompressionTest,
                                       public ::testing::WithParamInterface<StoredFactorCase> {};

// The whole 32-bit value is read and brought into the dialog's range; the low 16 bits of
// 70000 (4464) or 65541 (5) would be a different setting.
TEST_P(SetCompressionStoredFactorTest, ShowsAndStoresTheFactorClampedIntoRange)
{
    const auto& c = GetParam();
    Open(MakeQuadrantImage("factor.bmp", 24));
    // The settings are written after Open, so loading used the defaults and only the dialog sees
    // these values. LONG keeps all 32 bits.
    ASSERT_TRUE(WriteSettingInt(kProgramSection, "Format", static_cast<LONG>(c.format)));
    ASSERT_TRUE(WriteSettingInt(kProgramSection, "QFactor", static_cast<LONG>(c.stored)));
    Run([&c](QWidget* dialog) {
        EXPECT_EQ(ui_test::Text(dialog, IDC_QFACTOR), std::to_string(c.shown));
        EXPECT_EQ(ui_test::ScrollBar(dialog, IDC_QFACTOR_SCROLL).position, c.scrollPosition);
        ui_test::Click(dialog, IDOK);
    });
    // After OK the stored factor is the value the dialog showed.
    EXPECT_EQ(GetSettingInt(kProgramSection, "QFactor", -1), c.shown) << "the value the dialog showed";
    EXPECT_NE(Doc()->m_hPreviewDib, nullptr) << "previewed with the shown factor, without a range message";
}

// The factor is clamped to 1..255, or to 1..100 for format 20 where anything of 100 or more
// becomes 50. So 70000 and 65541 give 255, while 0 and 0xFFFFFFFB, which is -5 as a LONG, give 1.
// With format 20, 0 gives 1 and the scroll position is 1.
INSTANTIATE_TEST_SUITE_P(Stored, SetCompressionStoredFactorTest,
                         ::testing::Values(StoredFactorCase{"Above16Bits", 70000, 10, 255, 255},
                                           StoredFactorCase{"LowBitsFive", 65541, 10, 255, 255},
                                           StoredFactorCase{"Zero", 0, 10, 1, 2},
                                           StoredFactorCase{"JustAbove", 256, 21, 255, 255},
                                           StoredFactorCase{"Negative", 0xFFFFFFFB, 23, 1, 2},
                                           StoredFactorCase{"InRange", 40, 10, 40, 40},
                                           StoredFactorCase{"ProgressiveAbove16Bits", 70000, 20, 50, 50},
                                           StoredFactorCase{"ProgressiveZero", 0, 20, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetCompressionTest, HelpOpensTopic10001)
{
    Run([](QWidget* dialog) {
        // The help button opens help while the dialog is still up; the dialog is then cancelled.
        ui_test::Click(dialog, IDC_HELP_BUTTON);
        ui_test::Click(dialog, IDCANCEL);
    });
    const HelpViewerStatus status = CurrentHelpViewer();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(status.context, 10001u);
    EXPECT_TRUE(status.topicFound);
    EXPECT_EQ(status.owner, AfxGetMainWnd()->GetSafeHwnd()) << "owned by the main window, not the dialog";
}

} // namespace
