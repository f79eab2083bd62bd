/*
 * Keeps a single help viewer in a function-local static and drives it from WinHelpA. Each showing
 * call goes through OpenWindow, which reuses the live window for the same owner or replaces it,
 * then loads the HTML file into the window's QTextBrowser and records what was shown in the
 * viewer's status. CloseViewer deletes the window and resets all state; it runs on HELP_QUIT and
 * when the owner widget is destroyed. CurrentHelpViewer reports that status only while the window
 * still exists.
 */
#include "help_viewer.h"

#include "gui_test_hooks.h"
#include "widget_names.h"
#include "window_handles.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A file larger than 8 MiB counts as not found, so readAll never loads more than this.
constexpr qint64 kMaxHelpBytes = 8 * 1024 * 1024;

struct Viewer {
    // QPointer fields turn null when their widget is deleted, which is how a window the user
    // closed is noticed.
    QPointer<QWidget> window;
    QPointer<QWidget> owner;
    QTextBrowser* browser = nullptr;
    HelpViewerStatus status;
};

Viewer& TheViewer()
{
    static Viewer viewer;
    return viewer;
}

void CloseViewer()
{
    Viewer& viewer = TheViewer();
    // Deleting a null pointer does nothing, so closing an already closed viewer is harmless.
    delete viewer.window.data();
    viewer.window = nullptr;
    viewer.owner = nullptr;
    viewer.browser = nullptr;
    viewer.status = {};
}

void OpenWindow(HWND owner)
{
    Viewer& viewer = TheViewer();
    QWidget* ownerWidget = WidgetOfHandle(owner);
    // Same owner and the window is still alive: it is kept and only its content is replaced by the
    // caller.
    if (viewer.window && viewer.owner == ownerWidget)
        return;
    CloseViewer();
    // A window of its own, not a child of the owner: a modal dialog of the owner must not
    // block it. It goes when its owner goes.
    auto* window = new QWidget(nullptr, Qt::Window);
    if (ownerWidget)
        QObject::connect(ownerWidget, &QObject::destroyed, window, [] { CloseViewer(); });
    viewer.owner = ownerWidget;
    window->setObjectName(widget_names::kHelpViewer);
    // Closing by the user deletes the window; the QPointer then reads null and CurrentHelpViewer
    // returns an empty status.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(560, 480);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    viewer.browser = new QTextBrowser(window);
    viewer.browser->setOpenExternalLinks(false);
    layout->addWidget(viewer.browser);
    viewer.window = window;
}

QString Escaped(const std::string& text)
{
    // The file name is shown inside HTML, so it is escaped to appear literally.
    return QString::fromStdString(text).toHtmlEscaped();
}

} // namespace

BOOL WinHelpA(HWND owner, LPCSTR file, UINT command, std::uintptr_t data)
{
    if (command == HELP_QUIT) {
        CloseViewer();
        return TRUE;
    }
    // HELP_INDEX has the same value as HELP_CONTENTS, so it passes this check and shows the
    // contents page.
    if (!file || (command != HELP_CONTENTS && command != HELP_CONTEXT))
        return FALSE;
    OpenWindow(owner);
    Viewer& viewer = TheViewer();
    HelpViewerStatus& status = viewer.status;
    status.open = true;
    status.owner = owner;
    status.file = file;
    // Context 0 marks the contents page in the status.
    status.context = command == HELP_CONTEXT ? data : 0;

    QFile input(QString::fromStdString(file));
    status.fileFound = input.size() <= kMaxHelpBytes && input.open(QIODevice::ReadOnly);
    // For context 42 the anchor is "context-42"; for the contents page it is "context-0" and goes
    // unused.
    const QString anchor = QString("context-%1").arg(static_cast<qulonglong>(status.context));
    if (!status.fileFound) {
        viewer.window->setWindowTitle("Help");
        viewer.browser->setHtml("<h3>Help is not available</h3><p>The help file <b>" + Escaped(file) +
                                "</b> could not be opened. It belongs in the program's folder.</p>");
        status.topicFound = false;
    } else {
        const QString html = QString::fromUtf8(input.readAll());
        viewer.browser->setHtml(html);
        viewer.window->setWindowTitle(viewer.browser->documentTitle().isEmpty() ? "Help"
                                                                                : viewer.browser->documentTitle());
        // Only the exact source text name="context-N" in double quotes counts as the topic being
        // present.
        status.topicFound = command == HELP_CONTENTS || html.contains("name=\"" + anchor + "\"");
        if (command == HELP_CONTEXT && status.topicFound)
            viewer.browser->scrollToAnchor(anchor);
        else if (command == HELP_CONTEXT)
            viewer.browser->append("<p><b>Topic " + QString::number(static_cast<qulonglong>(data)) +
                                   " is not in this help file.</b></p>");
    }
    // Read after any appended notice, so the recorded text includes it.
    status.text = viewer.browser->toPlainText().toStdString();
    viewer.window->show();
    viewer.window->raise();
    // TRUE only when the file opened and the topic exists; the contents page always counts as
    // found.
    return status.fileFound && status.topicFound ? TRUE : FALSE;
}

HelpViewerStatus CurrentHelpViewer()
{
    Viewer& viewer = TheViewer();
    // Window gone, closed by the user or with its owner: a default status with open false.
    if (!viewer.window)
        return {};
    return viewer.status;
}
