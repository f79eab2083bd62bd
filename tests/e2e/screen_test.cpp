// The frame's outer rectangle opens centred at half the screen: one child process per
// screen size, each with its own offscreen screen.
#include "program_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <fstream>

namespace {

struct ScreenCase {
    int width;
    int height;
    QRect frame;
};

// The fixture is IsolatedConfigTest, not ProgramTest, because the program runs only in the forked
// child.
class FrameRectangleTest : public IsolatedConfigTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FrameRectangleTest, CentredAtHalfTheScreen)
{
    // The child must create its own application object with the screen file written below, so a
    // process that already has one cannot run this test.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "needs a process without an application object; ctest runs it alone";
    const auto& c = GetParam();
    const auto config = ConfigFolder() / "screen.json";
    // The file describes one screen of the case's size at 96 dpi and a device pixel ratio of 1.
    std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " << c.width
                          << ", \"height\": " << c.height << ", \"dpi\": 96, \"dpr\": 1}]}";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child boots the program, writes the frame's x, y, width and height to the pipe, and
    // exits with 0 only on a full write. _exit skips the child's destructors and test teardown.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ui_test::EnsureApplication(config.string());
        SetResourceTable(&ApplicationResources());
        AfxWinInit();
        theApp.InitInstance();
        QWidget* window = ui_test::MainWindow();
        const QRect outer = window->frameGeometry();
        const int values[4] = {outer.x(), outer.y(), outer.width(), outer.height()};
        _exit(write(pipeEnds[1], values, sizeof values) == sizeof values ? 0 : 1);
    }
    // The parent closes its write end, so read returns early if the child dies without writing.
    close(pipeEnds[1]);
    int values[4] = {};
    const auto got = read(pipeEnds[0], values, sizeof values);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The size check comes after waitpid, so the child is reaped even when the check fails.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof values));
    EXPECT_EQ(QRect(values[0], values[1], values[2], values[3]), c.frame);
}

// The frame is half the screen with integer division, then centred. For example, 1025x769 gives
// 512x384 at ((1025-512)/2, (769-384)/2), which is (256, 192).
INSTANTIATE_TEST_SUITE_P(Screens, FrameRectangleTest,
                         ::testing::Values(ScreenCase{640, 480, QRect(160, 120, 320, 240)},
                                           ScreenCase{1024, 768, QRect(256, 192, 512, 384)},
                                           ScreenCase{1025, 769, QRect(256, 192, 512, 384)}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
