/*
 * CView places a ViewWidget inside its frame's widget, and the widget's paint events reach the
 * view's OnDraw through a CPaintDC. Create joins the document named by the creation context.
 * Commands go first to the view's own map and then to its document. The destructor cuts both
 * links, leaving the document without the view and the widget without a view to paint.
 */
#include "view.h"

#include "dc.h"
#include "doc_template.h"
#include "document.h"
#include "frame.h"
#include "widget_names.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

// The view's window: erased to the window colour, then painted by the view.
class ViewWidget : public QWidget {
public:
    ViewWidget(CView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        setObjectName(widget_names::kView);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Called by ~CView. The widget belongs to its Qt parent and can outlive the view, and after
    // this call its paint events draw nothing.
    void Forget() { m_view = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_view)
            return;
        QPainter painter(this);
        CPaintDC dc(this, &painter);
        m_view->OnDraw(&dc);
    }

private:
    CView* m_view;
};

} // namespace

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    // dynamic_cast yields null when no widget is attached, or when the widget is not a ViewWidget.
    if (auto* widget = dynamic_cast<ViewWidget*>(Widget()))
        widget->Forget();
}

BOOL CView::Create(CFrameWnd* frame, CCreateContext* context)
{
    m_pFrame = frame;
    // The widget's Qt parent is the frame's widget, so it is deleted along with the frame.
    Attach(new ViewWidget(this, frame->Widget()));
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return TRUE;
}

void CView::OnInitialUpdate()
{
    // With no sender and no hint, the base OnUpdate invalidates and erases the whole view.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, bool probeOnly)
{
    if (CWnd::OnCmdMsg(id, code, extra, probeOnly))
        return TRUE;
    // The document is asked only when the view's own routing did not handle the command; a view
    // without a document returns FALSE.
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, probeOnly);
}
