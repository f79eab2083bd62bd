#include "set_compression_dlg.h"

#include "app.h"
#include "data_exchange.h"
#include "help_viewer.h"
#include "resource.h"
#include "settings_store.h"

#include <algorithm>

namespace {

// Quality factors of the progressive scheme stop below 100; larger ones become 50.
constexpr int kProgressiveFactorLimit = 100;
constexpr int kProgressiveFactorReplacement = 50;
constexpr int kLineStep = 1;
constexpr int kPageStep = 16;

} // namespace

BEGIN_MESSAGE_MAP(CSetCompressionDlg, CDialog)
ON_BN_CLICKED(IDC_COLOR_16M, OnColor16Million)
ON_BN_CLICKED(IDC_COLOR_256, OnColor256)
ON_BN_CLICKED(IDC_COLOR_NONE, OnColorNone)
ON_BN_CLICKED(IDC_COMPRESSION_ON, OnCompressionOn)
ON_BN_CLICKED(IDC_HIGH_QUALITY, OnHighQuality)
ON_BN_CLICKED(IDC_LOW_QUALITY, OnLowQuality)
ON_BN_CLICKED(IDC_MEDIUM_QUALITY, OnMediumQuality)
ON_BN_CLICKED(IDC_PROGRESSIVE, OnProgressive)
ON_WM_HSCROLL()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelp)
END_MESSAGE_MAP()

CSetCompressionDlg::CSetCompressionDlg(CWnd* parent) : CDialog(IDD_SETCOMPRESSION, parent)
{
    m_nQFactor = GetProgramInt("QFactor", 128);
    m_bCompressionOn = GetProgramInt("Compression On", 0);
    switch (GetProgramInt("ColorRes", 8)) {
    case 0: m_nColorConversion = 0; break;
    case 8: m_nColorConversion = 1; break;
    case 24: m_nColorConversion = 2; break;
    default: break;
    }
    m_nScrollMin = 2;
    m_nScrollMax = 255;
    switch (GetProgramInt("Format", 10)) {
    case 10: m_nQuality = 0; break;
    case 23: m_nQuality = 1; break;
    case 21: m_nQuality = 2; break;
    case 20:
        m_nScrollMin = 1;
        if (m_nQFactor >= kProgressiveFactorLimit)
            m_nQFactor = kProgressiveFactorReplacement;
        m_nScrollMax = 100;
        m_nQuality = 3;
        break;
    default: break;
    }
}

int CSetCompressionDlg::RunModal(BOOL previewEnabled)
{
    m_bPreviewEnabled = previewEnabled;
    return static_cast<int>(DoModal());
}

void CSetCompressionDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_COLOR_NONE, m_nColorConversion);
    DDX_Radio(dx, IDC_HIGH_QUALITY, m_nQuality);
    DDX_Check(dx, IDC_COMPRESSION_ON, m_bCompressionOn);
    DDX_Text(dx, IDC_QFACTOR, m_nQFactor);
    DDV_MinMaxInt(dx, m_nQFactor, 1, 255);
}

BOOL CSetCompressionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetQFactorScroll();
    UpdateData(FALSE);
    GetDlgItem(IDOK)->EnableWindow(m_bPreviewEnabled ? TRUE : FALSE);
    return TRUE;
}

void CSetCompressionDlg::SetQFactorScroll()
{
    CWnd* scrollBar = GetDlgItem(IDC_QFACTOR_SCROLL);
    scrollBar->SetScrollRange(SB_CTL, m_nScrollMin, m_nScrollMax, TRUE);
    scrollBar->SetScrollPos(SB_CTL, m_nQFactor, TRUE);
    WriteProgramInt("QFactor", static_cast<short>(m_nQFactor));
}

void CSetCompressionDlg::SetColorConversion(short colorRes, int index)
{
    WriteProgramInt("ColorRes", colorRes);
    m_nColorConversion = index;
    UpdateData(FALSE);
}

void CSetCompressionDlg::SetScheme(short format, int quality, short scrollMin, short scrollMax)
{
    WriteProgramInt("Format", format);
    m_nQuality = quality;
    m_nScrollMin = scrollMin;
    m_nScrollMax = scrollMax;
    SetQFactorScroll();
    UpdateData(FALSE);
}

void CSetCompressionDlg::OnColor16Million()
{
    SetColorConversion(24, 2);
}

void CSetCompressionDlg::OnColor256()
{
    SetColorConversion(8, 1);
}

void CSetCompressionDlg::OnColorNone()
{
    SetColorConversion(0, 0);
}

void CSetCompressionDlg::OnCompressionOn()
{
    const int on = m_bCompressionOn == 0 ? 1 : 0;
    WriteProgramInt("Compression On", static_cast<short>(on));
    m_bCompressionOn = on;
    UpdateData(FALSE);
}

void CSetCompressionDlg::OnHighQuality()
{
    SetScheme(10, 0, 2, 255);
}

void CSetCompressionDlg::OnMediumQuality()
{
    SetScheme(23, 1, 2, 255);
}

void CSetCompressionDlg::OnLowQuality()
{
    SetScheme(21, 2, 2, 255);
}

void CSetCompressionDlg::OnProgressive()
{
    if (m_nQFactor >= kProgressiveFactorLimit)
        m_nQFactor = kProgressiveFactorReplacement;
    SetScheme(20, 3, 1, 100);
}

void CSetCompressionDlg::OnHScroll(UINT code, UINT position, CScrollBar* scrollBar)
{
    const int low = m_nScrollMin;
    const int high = m_nScrollMax;
    int& q = m_nQFactor;
    switch (code) {
    case SB_LINELEFT:
        if (q > low)
            q -= kLineStep;
        break;
    case SB_LINERIGHT:
        if (q < high)
            q += kLineStep;
        break;
    case SB_PAGELEFT:
        if (q > low)
            q = std::max(q - kPageStep, low);
        break;
    case SB_PAGERIGHT:
        if (q < high)
            q = q < high - kPageStep ? q + kPageStep : high;
        break;
    case SB_THUMBTRACK: q = static_cast<int>(position); break;
    case SB_LEFT: q = low; break;
    case SB_RIGHT: q = high; break;
    default: break; // SB_THUMBPOSITION, SB_ENDSCROLL
    }
    SetQFactorScroll();
    UpdateData(FALSE);
    CDialog::OnHScroll(code, position, scrollBar);
}

void CSetCompressionDlg::OnClose()
{
    CDialog::OnClose();
}

void CSetCompressionDlg::OnHelp()
{
    const std::string path = SiblingFilePath(ModuleFilePath(), kHelpFileName);
    WinHelpA(AfxGetMainWnd()->GetSafeHwnd(), path.c_str(), HELP_CONTEXT, kSetCompressionHelpContext);
}
