/*
 * Tests the WinHelpA viewer. An HTML help file is shown for HELP_CONTENTS, HELP_CONTEXT n looks
 * for the anchor context-n, HELP_QUIT closes the viewer, and CurrentHelpViewer reports what the
 * viewer holds. The viewer is a top-level window that closes with its owner.
 */
#include "gui_test_support.h"
#include "help_viewer.h"
#include "widget_names.h"
#include "window_handles.h"

#include <QApplication>
#include <QWidget>

#include <fstream>

namespace {

class HelpViewerTest : public GuiTest {
protected:
    void TearDown() override
    {
        // Closes any viewer a failed test left open, so the next test starts without one.
        WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
        GuiTest::TearDown();
    }
};

TEST_F(HelpViewerTest, ShowsContentsAndTopicsAndSaysWhenTheFileIsMissing)
{
    const auto file = (ConfigFolder() / "test.hlp").string();
    // The temporary stream is flushed and closed at the end of the statement, before WinHelpA
    // reads the file.
    std::ofstream(file)
        << "<html><head><title>Test Help</title></head><body><h1>Contents</h1>"
           "<p>Start here.</p><a name=\"context-77\"></a><h2>Seventy-seven</h2><p>Topic text.</p></body></html>";
    EXPECT_TRUE(WinHelpA(nullptr, file.c_str(), HELP_CONTENTS, 0));
    HelpViewerStatus status = CurrentHelpViewer();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(status.context, 0u);
    EXPECT_NE(status.text.find("Start here."), std::string::npos);

    EXPECT_TRUE(WinHelpA(nullptr, file.c_str(), HELP_CONTEXT, 77));
    EXPECT_EQ(CurrentHelpViewer().context, 77u);
    EXPECT_TRUE(CurrentHelpViewer().topicFound);
    // A missing topic returns false, but the viewer stays open with a message naming the number.
    EXPECT_FALSE(WinHelpA(nullptr, file.c_str(), HELP_CONTEXT, 78));
    EXPECT_NE(CurrentHelpViewer().text.find("Topic 78 is not in this help file."), std::string::npos);

    const auto missing = (ConfigFolder() / "missing.hlp").string();
    // A missing file also returns false yet opens the viewer, whose text names the file.
    EXPECT_FALSE(WinHelpA(nullptr, missing.c_str(), HELP_CONTENTS, 0));
    status = CurrentHelpViewer();
    EXPECT_TRUE(status.open);
    EXPECT_FALSE(status.fileFound);
    EXPECT_NE(status.text.find("could not be opened"), std::string::npos);
    EXPECT_NE(status.text.find("missing.hlp"), std::string::npos);

    EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
    EXPECT_FALSE(CurrentHelpViewer().open);
}

TEST_F(HelpViewerTest, IsAWindowOfItsOwnThatClosesWithItsOwner)
{
    const auto file = (ConfigFolder() / "owned.hlp").string();
    std::ofstream(file) << "<html><body><p>Owned.</p></body></html>";
    // Owned by the test and deleted explicitly below to show the viewer closes with it.
    auto* owner = new QWidget;
    const HWND ownerHandle = HandleOfWidget(owner);
    EXPECT_TRUE(WinHelpA(ownerHandle, file.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(CurrentHelpViewer().owner, ownerHandle);
    // Not the owner's child: a modal dialog of the owner must not block the help window.
    const QWidget* viewer = nullptr;
    // The viewer is found by object name among the top-level windows.
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == widget_names::kHelpViewer)
            viewer = window;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    delete owner;
    EXPECT_FALSE(CurrentHelpViewer().open) << "the help window goes with its owner";
}

} // namespace
