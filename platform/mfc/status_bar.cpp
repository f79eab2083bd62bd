#include "status_bar.h"

#include "afx_ids.h"
#include "frame.h"
#include "widget_names.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

CControlBar::~CControlBar()
{
    if (m_pFrame)
        m_pFrame->RemoveControlBar(this);
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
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
    for (QLabel* pane : m_panes)
        delete pane;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        auto* pane = new QLabel(bar);
        if (ids[i] == ID_SEPARATOR) {
            pane->setObjectName(widget_names::kMessagePane);
            pane->setText(QString::fromStdString(LoadResourceString(AFX_IDS_IDLEMESSAGE)));
            bar->addWidget(pane, 1);
        } else {
            // Lock-key panes keep their width and show their text greyed while the key is off.
            pane->setObjectName(widget_names::StatusPane(ids[i]));
            pane->setText(QString::fromStdString(LoadResourceString(ids[i])));
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setEnabled(false);
            pane->setAlignment(Qt::AlignCenter);
            pane->setMinimumWidth(pane->sizeHint().width() + 8);
            bar->addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
    return TRUE;
}

void CStatusBar::SetMessageText(const std::string& text)
{
    if (!m_panes.empty())
        m_panes.front()->setText(QString::fromLocal8Bit(text.c_str()));
}

std::string CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return {};
    return m_panes[static_cast<std::size_t>(index)]->text().toLocal8Bit().toStdString();
}

int CStatusBar::GetCount() const
{
    return static_cast<int>(m_panes.size());
}
