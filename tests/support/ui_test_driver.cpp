/*
 * Drives the Qt-backed framework program from tests. A single ModalRunner, polled by a 15 ms timer
 * once the application exists, matches the active modal window against a queue of expected kinds.
 * It hands a match to its action from a separate zero-delay timer and closes any other modal that
 * stays up longer than 3000 ms. The remaining functions find the main window through
 * AfxGetMainWnd, menu actions by the command id kept in each action's data, and dialog controls by
 * the object names that widget_names::Control gives them. They then act on these through Qt
 * signals and QTest input events.
 */
#include "ui_test_driver.h"

#include "app.h"
#include "frame.h"
#include "widget_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>

namespace ui_test {

namespace {

// One expected modal window: the kind to wait for and what to do with it.
struct PendingModal {
    Modal kind;
    std::function<void(QWidget*)> action;
};

// Shared state of the poll: `waiting` is the modal currently seen without a matching entry,
// `waitingFor` times it, and `unexpected` counts the modals closed on timeout.
struct ModalRunner {
    std::deque<PendingModal> queue;
    QTimer* timer = nullptr;
    QPointer<QWidget> waiting;
    QSet<QWidget*> busy; // modal windows an action is working on
    QElapsedTimer waitingFor;
    int unexpected = 0;
};

ModalRunner& Runner()
{
    static ModalRunner runner;
    return runner;
}

// MessageBox and FileDialog go by class. Dialog goes by the name prefix, but excludes those two
// classes even if they carry the prefix.
bool IsKind(QWidget* widget, Modal kind)
{
    switch (kind) {
    case Modal::MessageBox: return qobject_cast<QMessageBox*>(widget) != nullptr;
    case Modal::FileDialog: return qobject_cast<QFileDialog*>(widget) != nullptr;
    case Modal::Dialog:
        return widget->objectName().startsWith(widget_names::kDialogPrefix) && !qobject_cast<QMessageBox*>(widget) &&
               !qobject_cast<QFileDialog*>(widget);
    }
    return false;
}

void Poll()
{
    ModalRunner& runner = Runner();
    QWidget* modal = QApplication::activeModalWidget();
    // If there is no modal, it is hidden, or an action is still working on it, waiting is cleared,
    // so the timeout starts again from zero.
    if (!modal || !modal->isVisible() || runner.busy.contains(modal)) {
        runner.waiting = nullptr;
        return;
    }
    // Only the front of the queue is tried. A modal of another kind goes to the timeout path, so
    // expectations must be queued in the order the windows open.
    if (!runner.queue.empty() && IsKind(modal, runner.queue.front().kind)) {
        auto next = std::make_shared<PendingModal>(std::move(runner.queue.front()));
        runner.queue.pop_front();
        runner.waiting = nullptr;
        runner.busy.insert(modal);
        // Run from a timer of its own: the action may open modal windows of its own, and
        // this poll must stay free to serve them.
        QPointer<QWidget> target(modal);
        // The QPointer skips the action if the window is already deleted; the raw pointer is still
        // needed to take it off the busy set.
        QTimer::singleShot(0, qApp, [next, target, modal] {
            if (target)
                next->action(target);
            Runner().busy.remove(modal);
        });
        return;
    }
    // The first sighting starts the clock. The same unmatched modal, still up after 3000 ms, is
    // counted and cancelled: a QDialog through done(IDCANCEL), anything else through close.
    if (runner.waiting != modal) {
        runner.waiting = modal;
        runner.waitingFor.start();
    } else if (runner.waitingFor.elapsed() > 3000) {
        ++runner.unexpected;
        runner.waiting = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(IDCANCEL);
        else
            modal->close();
    }
}

void StartRunner()
{
    ModalRunner& runner = Runner();
    // It starts only once; the timer is parented to qApp and runs for the rest of the process.
    if (runner.timer)
        return;
    runner.timer = new QTimer(qApp);
    runner.timer->setInterval(15);
    QObject::connect(runner.timer, &QTimer::timeout, &Poll);
    runner.timer->start();
}

CFrameWnd* MainFrame()
{
    return dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

QAction* FindAction(UINT id, QMenu** owner)
{
    auto* window = qobject_cast<QMainWindow*>(MainWindow());
    if (!window)
        return nullptr;
    // Searches every menu under the menu bar, skipping separators, and returns the first action
    // whose data equals the id.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->data().toUInt() == id) {
                if (owner)
                    *owner = menu;
                return action;
            }
    return nullptr;
}

} // namespace

void EnsureApplication(const std::string& screenConfig)
{
    // Only the first call creates the application; a screenConfig passed later is ignored.
    if (QApplication::instance())
        return;
    std::string platform = "offscreen";
    if (!screenConfig.empty())
        platform += ":configfile=" + screenConfig;
    // The platform must be set before QApplication is constructed to take effect.
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    // Static because QApplication keeps a reference to argc and uses argv for its whole life.
    static int argc = 1;
    static char name[] = "kivo-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    StartRunner();
    // Fonts and the rest that Qt opens on first use are opened now, before tests count
    // open files.
    QDialog warmUp;
    // The warm-up widgets are destroyed at the end of the scope, but what Qt loaded for them stays
    // open.
    QLabel text("Warm up", &warmUp);
    QPushButton button("OK", &warmUp);
    warmUp.show();
    (void)warmUp.grab();
    ProcessEvents(10);
}

void ProcessEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // It runs at least once, even for 0 ms. The DeferredDelete pass deletes objects queued by
    // deleteLater, which processEvents alone leaves pending here.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (timer.elapsed() < milliseconds);
}

QWidget* MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->Widget() : nullptr;
}

void SendCommand(UINT id)
{
    // The id goes in the low word with notification code 0, as a menu command would send it.
    // Nothing is sent without a frame, but events are still processed.
    if (CFrameWnd* frame = MainFrame())
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0));
    ProcessEvents();
}

MenuItemState MenuItem(UINT id)
{
    QMenu* menu = nullptr;
    QAction* action = FindAction(id, &menu);
    if (!action)
        return {};
    // Emitting aboutToShow runs the update handlers without showing the menu; aboutToHide is
    // emitted after the read so the menu ends closed. An unknown id returns found = false.
    emit menu->aboutToShow();
    MenuItemState state{true, action->isEnabled(), action->isChecked(), action->text().toStdString()};
    emit menu->aboutToHide();
    return state;
}

void HoverMenuItem(UINT id)
{
    QMenu* menu = nullptr;
    if (QAction* action = FindAction(id, &menu)) {
        emit menu->aboutToShow();
        // The menu stays logically open until CloseMenuOf emits aboutToHide.
        emit action->hovered();
    }
}

void CloseMenuOf(UINT id)
{
    QMenu* menu = nullptr;
    if (FindAction(id, &menu))
        emit menu->aboutToHide();
}

void PressKeys(const QKeySequence& keys)
{
    QWidget* window = MainWindow();
    if (!window || keys.isEmpty())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // Only the first key combination is pressed, so "Ctrl+K, Ctrl+S" presses only Ctrl+K.
    const QKeyCombination key = keys[0];
    QTest::keyClick(window, key.key(), key.keyboardModifiers());
    ProcessEvents();
}

std::string StatusText()
{
    QWidget* window = MainWindow();
    // Empty when there is no main window or no message pane.
    auto* pane = window ? window->findChild<QLabel*>(widget_names::kMessagePane) : nullptr;
    return pane ? pane->text().toStdString() : std::string();
}

void WhenModal(Modal kind, std::function<void(QWidget*)> action)
{
    StartRunner();
    Runner().queue.push_back({kind, std::move(action)});
}

bool AllModalsHandled()
{
    // True once every queued action has been taken off the queue, even if it has not finished
    // running.
    return Runner().queue.empty();
}

int UnexpectedModals()
{
    return Runner().unexpected;
}

QWidget* Control(QWidget* dialog, int id)
{
    return dialog ? dialog->findChild<QWidget*>(widget_names::Control(static_cast<int>(id))) : nullptr;
}

void Click(QWidget* dialog, int id)
{
    if (QWidget* control = Control(dialog, id))
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(6, control->height() / 2));
}

bool IsChecked(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    return button && button->isChecked();
}

bool IsEnabled(QWidget* dialog, int id)
{
    QWidget* control = Control(dialog, id);
    return control && control->isEnabled();
}

bool HasFocus(QWidget* dialog, int id)
{
    QWidget* control = Control(dialog, id);
    // Compares with the dialog's own focus widget, not the application's focus.
    return control && dialog->focusWidget() == control;
}

std::string Text(QWidget* dialog, int id)
{
    QWidget* control = Control(dialog, id);
    // Line edit, then button, then label; any other control, or a missing one, gives an empty
    // string.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    return {};
}

void SetText(QWidget* dialog, int id, const std::string& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Control(dialog, id))) {
        // Selecting everything first makes the insertion replace the old text. A control that is
        // not a line edit is left alone.
        edit->selectAll();
        edit->insert(QString::fromStdString(text));
    }
}

void Scroll(QWidget* dialog, int id, UINT code, int position)
{
    auto* bar = qobject_cast<QScrollBar*>(Control(dialog, id));
    if (!bar)
        return;
    // Each Win32 scroll code becomes a slider action. THUMBTRACK holds the slider down and moves
    // it to `position`, THUMBPOSITION lets it go, and any other code, SB_ENDSCROLL among them,
    // sends a mouse release.
    switch (code) {
    case SB_LINELEFT: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINERIGHT: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGELEFT: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGERIGHT: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_LEFT: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case SB_RIGHT: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case SB_THUMBTRACK:
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->triggerAction(QAbstractSlider::SliderMove);
        break;
    case SB_THUMBPOSITION: bar->setSliderDown(false); break;
    default: {
        // The end of a scroll comes with the mouse button's release.
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        break;
    }
    }
}

ScrollState ScrollBar(QWidget* dialog, int id)
{
    auto* bar = qobject_cast<QScrollBar*>(Control(dialog, id));
    // A missing or non-scroll-bar control reads as 0, 0, 0.
    return bar ? ScrollState{bar->minimum(), bar->maximum(), bar->sliderPosition()} : ScrollState{0, 0, 0};
}

void PressKey(QWidget* dialog, int key)
{
    // The key goes to the focused control if there is one, otherwise to the dialog itself; the
    // dialog must not be null.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

void CloseWindow(QWidget* window)
{
    window->close();
}

void Answer(QWidget* messageBox, int button)
{
    auto* box = qobject_cast<QMessageBox*>(messageBox);
    if (!box)
        return;
    // IDCANCEL, IDYES and IDNO map to their buttons, and every other id, IDOK included, maps to
    // Ok. If the box has no such button, nothing is clicked.
    const QMessageBox::StandardButton standard = button == IDCANCEL ? QMessageBox::Cancel
                                                 : button == IDYES  ? QMessageBox::Yes
                                                 : button == IDNO   ? QMessageBox::No
                                                                    : QMessageBox::Ok;
    if (QAbstractButton* target = box->button(standard))
        target->click();
}

void ChooseFile(QWidget* fileDialog, const std::string& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(fileDialog);
    if (!dialog)
        return;
    if (path.empty()) {
        dialog->reject();
        return;
    }
    // Typed into the file name box, then Enter, as a person would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name)
        return;
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
}

bool Capture(QWidget* window, const std::string& pngPath)
{
    if (!window)
        return false;
    std::error_code ignored;
    // A folder that cannot be created is ignored here; save then fails and returns false.
    std::filesystem::create_directories(std::filesystem::path(pngPath).parent_path(), ignored);
    return window->grab().save(QString::fromStdString(pngPath), "PNG");
}

} // namespace ui_test
