// Runs the real program inside the test process, offscreen, and drives it through its
// menus, keys and dialogs.
#pragma once

#include "afx_ids.h"
#include "bmp_builder.h"
#include "gdi.h"
#include "gui_test_support.h"
#include "main_frame.h"
#include "message_box.h"
#include "program_resources.h"
#include "resource.h"
#include "settings_store.h"
#include "vylctrl_app.h"
#include "vylctrl_doc.h"
#include "vylctrl_view.h"

#include <QImage>
#include <QWidget>

// Boots the real application object in the test process for each test. TearDown then shuts it down
// and checks that the main window is gone, that every WhenModal handler was used, that no
// unregistered modal appeared and that no drawing objects are still alive.
class ProgramTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The order is resource table, then framework init, then the application's InitInstance.
        // The ASSERTs stop the test if no main window came out of it.
        SetResourceTable(&ApplicationResources());
        AfxWinInit();
        ASSERT_TRUE(theApp.InitInstance());
        ASSERT_NE(AfxGetMainWnd(), nullptr);
        // Pending events are drained so the frame and view are shown before any test reads titles,
        // menus or pixels.
        ui_test::ProcessEvents(20);
    }

    void TearDown() override
    {
        // Exit is sent only while a main window exists, so a test that already closed it does not
        // send a command to nothing.
        if (AfxGetMainWnd())
            ui_test::SendCommand(ID_APP_EXIT);
        ui_test::ProcessEvents(10);
        theApp.ExitInstance();
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_TRUE(ui_test::AllModalsHandled());
        EXPECT_EQ(ui_test::UnexpectedModals(), 0);
        EXPECT_EQ(GdiLiveObjectCount(), 0u) << "drawing objects left behind";
        GuiTest::TearDown();
    }

    // dynamic_cast yields nullptr for any other type. Doc, View and ViewWidget dereference Frame()
    // without a check, so they need the main window alive.
    static CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }
    static CVylctrlDoc* Doc() { return dynamic_cast<CVylctrlDoc*>(Frame()->GetActiveDocument()); }
    static CVylctrlView* View() { return dynamic_cast<CVylctrlView*>(Frame()->GetActiveView()); }
    static QWidget* ViewWidget() { return View()->Widget(); }

    // The view as it looks now.
    static QImage ViewPixels()
    {
        // Queued paints are processed first, so the grab shows the effect of the last command.
        ui_test::ProcessEvents(10);
        return ViewWidget()->grab().toImage();
    }

    // A 64x48 image of four solid quadrants: red, green (top), blue, yellow (bottom).
    std::string MakeQuadrantImage(const std::string& name, int bitCount)
    {
        DibSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.bitCount = static_cast<std::uint16_t>(bitCount);
        // At 24 bits each row is 192 bytes; the image-information test's expected size of 40 +
        // 64*3*48 depends on that.
        const std::size_t stride = DibRowStride(bitCount, 64);
        spec.pixels.assign(stride * 48, 0);
        Bytes palette;
        if (bitCount == 8) {
            // The 8-bit palette is 1024 bytes, which is 256 four-byte entries. Only the first four
            // are filled, in BGR order: entry 0 {0,0,255} is red and entry 3 {0,255,255} is
            // yellow.
            spec.paletteEntries = 0;
            palette.assign(1024, 0);
            const std::uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}}; // BGR
            for (int i = 0; i < 4; ++i)
                std::copy(colours[i], colours[i] + 3, palette.begin() + 4 * i);
        }
        for (int row = 0; row < 48; ++row) {
            // Rows are written bottom-up, so buffer row 0 is image line y 47, which lies in the
            // bottom half.
            const int y = 47 - row;
            for (int x = 0; x < 64; ++x) {
                // Quadrant 0 is top-left red, 1 is top-right green, 2 is bottom-left blue and 3 is
                // bottom-right yellow. For example, x 40 and y 5 give 0 + 1 = 1, which is green.
                const int quadrant = (y < 24 ? 0 : 2) + (x < 32 ? 0 : 1);
                std::uint8_t* p = &spec.pixels[row * stride];
                if (bitCount == 8) {
                    // At 8 bits the pixel is the palette index, which equals the quadrant number.
                    p[x] = static_cast<std::uint8_t>(quadrant);
                } else {
                    const std::uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
                    std::copy(colours[quadrant], colours[quadrant] + 3, p + 3 * x);
                }
            }
        }
        Bytes dib = MakeDib(spec);
        // The palette goes right after the 40-byte info header. At 24 bits the palette is empty
        // and nothing is inserted.
        dib.insert(dib.begin() + 40, palette.begin(), palette.end());
        // The pixel-data offset is the 14-byte file header plus the 40-byte header plus the
        // palette: 54 at 24 bits and 1078 at 8 bits.
        return WriteTempFile(name, MakeBmpFile(dib, static_cast<std::uint32_t>(54 + palette.size()))).string();
    }

    enum class Answer { Nothing, MessageBox };

    // File > Open of `path`; with Answer::MessageBox a message box is expected and closed.
    static void Open(const std::string& path, Answer answer = Answer::Nothing)
    {
        // The handler is registered before the command that raises the dialog.
        ui_test::WhenModal(ui_test::Modal::FileDialog, [path](QWidget* dialog) { ui_test::ChooseFile(dialog, path); });
        // The message-box handler is registered only when a box is expected. An unregistered box
        // would count in UnexpectedModals and fail TearDown.
        if (answer == Answer::MessageBox)
            ui_test::WhenModal(ui_test::Modal::MessageBox, [](QWidget* box) { ui_test::Answer(box, IDOK); });
        ui_test::SendCommand(ID_FILE_OPEN);
    }

    static std::string Screenshot(const std::string& name) { return std::string(KIVO_SCREENSHOT_DIR) + "/" + name; }
};

// Colours compared loosely: the preview has been through JPEG.
inline bool Near(QRgb actual, QRgb expected, int tolerance = 40)
{
    // Each channel is compared on its own; all three must be within the tolerance.
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}
