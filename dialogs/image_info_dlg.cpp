/*
 * Shows figures the caller passes in: the compressed size as a whole percentage of the original,
 * both sizes and the colour count. The constructor fixes every value, and dialog data exchange
 * only moves them to and from the controls.
 */
#include "image_info_dlg.h"

#include "data_exchange.h"
#include "image_statistics.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CImageInfoDlg, CDialog)
END_MESSAGE_MAP()

CImageInfoDlg::CImageInfoDlg(LONG originalSize, LONG compressedSize, LONG colors, CWnd* parent)
    : CDialog(IDD_IMAGEINFO, parent), m_nPercent(CompressedPercentage(originalSize, compressedSize)),
      m_lCompressedSize(compressedSize), m_lOriginalSize(originalSize), m_lColors(colors)
{}

// Each DDX_Text pairs a control with its member; nothing is worked out here, so changing a figure
// means changing what the constructor is given.
void CImageInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_PERCENT, m_nPercent);
    DDX_Text(dx, IDC_COMPRESSED_SIZE, m_lCompressedSize);
    DDX_Text(dx, IDC_ORIGINAL_SIZE, m_lOriginalSize);
    DDX_Text(dx, IDC_COLORS, m_lColors);
    // Only the colour count is range-checked, and MFC runs this check only when values are read
    // back from the controls, not when they are shown.
    DDV_MinMaxLong(dx, m_lColors, 0, 17000000);
}
