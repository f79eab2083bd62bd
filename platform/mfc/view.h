// Views: the window that shows a document, painted through OnDraw.
#pragma once

#include "window.h"

class CDC;
class CDocument;
class CFrameWnd;
struct CCreateContext;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);

    // Makes the view's window inside `frame` and joins the context's document.
    BOOL Create(CFrameWnd* frame, CCreateContext* context);
    // Routes to the view, then to its document.
    BOOL OnCmdMsg(UINT id, int code, void* extra, bool probeOnly = false) override;

protected:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;

    DECLARE_MESSAGE_MAP()
};
