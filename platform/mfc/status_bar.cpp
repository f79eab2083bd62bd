/*
 * Builds a Qt status bar inside a frame's QMainWindow and fills it with label panes taken from a
 * list of ids. Create must succeed before SetIndicators, which reads the bar back through
 * Widget(). m_panes keeps the panes in list order, and both GetPaneText and SetMessageText index
 * into it. Lock-key panes carry the key they watch in a property. A single watcher per bar, found
 * again by its object name, rescans those panes and enables each one only while its key is toggled
 * on.
 */
#include "status_bar.h"

#include "afx_ids.h"
#include "frame.h"
#include "widget_names.h"

#include "keyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

// Holds the virtual-key code a pane watches; 0, the value stored on every non-lock pane, means the
// watcher skips it.
constexpr const char* kLockKeyProperty = "lockKey";
constexpr const char* kLockKeyWatcherName = "lockKeyWatcher";

int LockKeyOf(UINT indicatorId)
{
    // Indicator ids other than the three lock keys give 0, so those panes are never enabled by the
    // watcher.
    switch (indicatorId) {
    case ID_INDICATOR_CAPS: return VK_CAPITAL;
    case ID_INDICATOR_NUM: return VK_NUMLOCK;
    case ID_INDICATOR_SCRL: return VK_SCROLL;
    default: return 0;
    }
}

// Shows the lock keys' states in their panes: at once, and again whenever a key goes
// down or up or the program becomes active, since a lock may change in another program.
class LockKeyWatcher : public QObject {
public:
    // Parented to the bar, so it is deleted along with it. The filter is installed on the
    // application rather than the bar, so it sees key events aimed at any widget.
    explicit LockKeyWatcher(QStatusBar* bar) : QObject(bar), m_bar(bar)
    {
        setObjectName(kLockKeyWatcherName);
        QCoreApplication::instance()->installEventFilter(this);
        Refresh();
    }

    void Refresh()
    {
        // Bit 0 of GetKeyState is the key's toggle state, so a pane stays enabled for exactly as
        // long as its lock is on.
        for (QLabel* pane : m_bar->findChildren<QLabel*>())
            if (const int key = pane->property(kLockKeyProperty).toInt())
                pane->setEnabled((GetKeyState(key) & 1) != 0);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ApplicationActivate)
            Refresh();
        // Returning false lets every event continue on to its own target; the filter only
        // observes.
        return false;
    }

private:
    QStatusBar* m_bar;
};

} // namespace

CControlBar::~CControlBar()
{
    // Unregisters from the frame so the frame no longer holds a pointer to a destroyed bar.
    if (m_pFrame)
        m_pFrame->RemoveControlBar(this);
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // Returns FALSE unless parent is a CFrameWnd whose widget is a QMainWindow.
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    auto* window = frame ? qobject_cast<QMainWindow*>(frame->Widget()) : nullptr;
    if (!window)
        return FALSE;
    auto* bar = new QStatusBar(window);
    bar->setObjectName(widget_names::kStatusBar);
    bar->setSizeGripEnabled(false);
    window->setStatusBar(bar);
    bar->setVisible((style & WS_VISIBLE) != 0);
    Attach(bar);
    m_pFrame = frame;
    m_barId = id;
    frame->AddControlBar(this);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    auto* bar = qobject_cast<QStatusBar*>(Widget());
    if (!bar || !ids || count <= 0)
        return FALSE;
    // Deletes the previous panes first, so a repeated call replaces the old labels instead of
    // adding to them.
    for (QLabel* pane : m_panes)
        delete pane;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        auto* pane = new QLabel(bar);
        // A separator becomes the stretching message pane: stretch factor 1 gives it the width the
        // permanent panes leave, and it starts out showing the idle message.
        if (ids[i] == ID_SEPARATOR) {
            pane->setObjectName(widget_names::kMessagePane);
            pane->setText(QString::fromStdString(LoadResourceString(AFX_IDS_IDLEMESSAGE)));
            bar->addWidget(pane, 1);
        } else {
            // Lock-key panes keep their width and show their text greyed while the key is off.
            pane->setObjectName(widget_names::StatusPane(ids[i]));
            pane->setText(QString::fromStdString(LoadResourceString(ids[i])));
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setProperty(kLockKeyProperty, LockKeyOf(ids[i]));
            // Starts disabled; the new watcher's first Refresh sets the real state.
            pane->setEnabled(false);
            pane->setAlignment(Qt::AlignCenter);
            // The width is fixed from the size hint of the starting text, so the pane keeps that
            // width when it is greyed.
            pane->setMinimumWidth(pane->sizeHint().width() + 8);
            bar->addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
    // Deleting null is a no-op on the first call. Removing the old watcher keeps one filter per
    // bar, and the new watcher's constructor refreshes the panes just made.
    delete bar->findChild<QObject*>(kLockKeyWatcherName, Qt::FindDirectChildrenOnly);
    new LockKeyWatcher(bar);
    return TRUE;
}

void CStatusBar::SetMessageText(const std::string& text)
{
    if (!m_panes.empty())
        m_panes.front()->setText(QString::fromLocal8Bit(text.c_str()));
}

std::string CStatusBar::GetPaneText(int index) const
{
    // Any index outside 0..GetCount()-1 gives an empty string.
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return {};
    return m_panes[static_cast<std::size_t>(index)]->text().toLocal8Bit().toStdString();
}

int CStatusBar::GetCount() const
{
    return static_cast<int>(m_panes.size());
}
