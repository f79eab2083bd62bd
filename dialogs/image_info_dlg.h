// The Image Information dialog: colour resolution, original and compressed size, and
// the compressed size as a whole percentage of the original.
#pragma once

#include "dialog.h"

class CImageInfoDlg : public CDialog {
public:
    CImageInfoDlg(LONG originalSize, LONG compressedSize, LONG colors, CWnd* parent = nullptr);
    ~CImageInfoDlg() override = default;

    UINT m_nPercent = 0;
    LONG m_lCompressedSize = 0;
    LONG m_lOriginalSize = 0;
    LONG m_lColors = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()
};
