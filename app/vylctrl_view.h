// The view: the original or the preview, at actual size or fitted.
#pragma once

#include "view.h"

class CVylctrlDoc;

class CVylctrlView : public CView {
    DECLARE_DYNCREATE(CVylctrlView)
public:
    CVylctrlView() = default;
    ~CVylctrlView() override = default;

    CVylctrlDoc* GetDocument() const;
    void OnDraw(CDC* dc) override;

    BOOL m_bFitToWindow = FALSE;

    afx_msg void OnViewFitToWindow();
    afx_msg void OnUpdateViewFitToWindow(CCmdUI* cmdUI);

protected:
    DECLARE_MESSAGE_MAP()
};
