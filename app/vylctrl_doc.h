// The document: the image read from a file, its round-tripped preview, which of the
// two the view shows, and the commands on them.
#pragma once

#include "dib.h"
#include "document.h"

class CVylctrlDoc : public CDocument {
    DECLARE_DYNCREATE(CVylctrlDoc)
public:
    CVylctrlDoc();
    ~CVylctrlDoc() override;

    BOOL OnNewDocument() override;
    // The document has no stored form.
    void Serialize(CArchive& archive) override;
    // Rebuilds the preview from the original and asks for a repaint.
    void UpdatePreview();

    HDIB m_hOriginalDib = nullptr;
    HDIB m_hPreviewDib = nullptr;
    BOOL m_bShowCompressed = FALSE;
    LONG m_nCompressedSize = 0;

    afx_msg void OnEditSetCompression();
    afx_msg void OnFileOpen();
    afx_msg void OnViewCompressed();
    afx_msg void OnUpdateViewCompressed(CCmdUI* cmdUI);
    afx_msg void OnViewImageInfo();
    afx_msg void OnHelpContents();

protected:
    DECLARE_MESSAGE_MAP()

private:
    static void RepaintMainWindow();
};
