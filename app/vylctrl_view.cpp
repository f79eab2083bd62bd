/*
 * Draws the document's original or preview image, as the document selects, into the view's own
 * client area. It draws at actual size or stretched to fit. The fit choice belongs to the view,
 * and toggling it repaints only the view.
 */
#include "vylctrl_view.h"

#include "dc.h"
#include "dib_render.h"
#include "resource.h"
#include "vylctrl_doc.h"

IMPLEMENT_DYNCREATE(CVylctrlView, CView)

BEGIN_MESSAGE_MAP(CVylctrlView, CView)
ON_COMMAND(ID_VIEW_FITTOWINDOW, OnViewFitToWindow)
ON_UPDATE_COMMAND_UI(ID_VIEW_FITTOWINDOW, OnUpdateViewFitToWindow)
END_MESSAGE_MAP()

CVylctrlDoc* CVylctrlView::GetDocument() const
{
    return dynamic_cast<CVylctrlDoc*>(CView::GetDocument());
}

void CVylctrlView::OnDraw(CDC* dc)
{
    const CVylctrlDoc* document = GetDocument();
    if (!document)
        return;
    // Nothing is drawn when no image is loaded or when the preview could not be built.
    HDIB dib = document->m_bShowCompressed ? document->m_hPreviewDib : document->m_hOriginalDib;
    if (!dib)
        return;
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    // The view's own client area: the frame's also holds the status bar, which would
    // hide the bottom of a fitted image.
    RECT rect{};
    GetClientRect(&rect);
    if (m_bFitToWindow)
        PaintDibStretched(hdc, &rect, dib);
    else
        PaintDibActual(hdc, &rect, dib);
}

void CVylctrlView::OnViewFitToWindow()
{
    m_bFitToWindow = m_bFitToWindow ? FALSE : TRUE;
    InvalidateRect(nullptr, TRUE);
}

void CVylctrlView::OnUpdateViewFitToWindow(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_bFitToWindow);
}
