/*
 * Runs the Set Compression dialog over the stored program settings. The constructor reads the
 * stored values and maps them to radio-button indices through the two choice tables. Each click or
 * scroll handler writes its change to the store straight away and then refreshes the controls with
 * UpdateData(FALSE). Choosing a scheme sets the scroll range, and choosing the progressive scheme
 * can lower the quality factor. RunModal must set the Preview flag before the dialog opens.
 */
#include "set_compression_dlg.h"

#include "app.h"
#include "compression_settings.h"
#include "data_exchange.h"
#include "help_viewer.h"
#include "resource.h"
#include "settings_store.h"

#include <algorithm>
#include <iterator>

namespace {

// Quality factors of the progressive scheme stop below 100; larger ones become 50.
constexpr int kProgressiveFactorLimit = 100;
constexpr int kProgressiveFactorReplacement = 50;
// Scroll bar steps: arrows move the quality factor by one, and page clicks move it by sixteen.
constexpr int kLineStep = 1;
constexpr int kPageStep = 16;

// The radio buttons in order: High, Medium, Low, progressive; each stores its scheme code
// and sets the scroll bar's range.
struct SchemeChoice {
    short format;
    short scrollMin;
    short scrollMax;
    bool progressive;
};
// All three non-progressive schemes share the range 2 to 255, while the progressive scheme allows
// only 1 to 100. The row order must match the order of the radio buttons.
constexpr SchemeChoice kSchemeChoices[] = {
    {10, 2, 255, false}, {23, 2, 255, false}, {21, 2, 255, false}, {20, 1, 100, true}};

// The radio buttons in order: None, 256 Color, 16 Million Color.
constexpr short kColorChoices[] = {0, 8, 24};

// Returns the first index whose entry satisfies `matches`, or -1 when no entry does; std::size
// counts the built-in array.
template <typename Choices, typename Match>
int IndexOf(const Choices& choices, Match matches)
{
    for (std::size_t index = 0; index < std::size(choices); ++index)
        if (matches(choices[index]))
            return static_cast<int>(index);
    return -1;
}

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
    // 128 is passed as the default quality factor.
    m_nQFactor = ReadQFactorForDialog(128);
    m_bCompressionOn = GetProgramInt("Compression On", 0);
    const int colorRes = GetProgramInt("ColorRes", 8);
    // A stored ColorRes other than 0, 8 or 24 gives -1, so no colour radio button is checked.
    m_nColorConversion = IndexOf(kColorChoices, [colorRes](short choice) { return choice == colorRes; });
    const int format = GetProgramInt("Format", 10);
    // A stored format missing from the table gives -1; the scroll range then stays at its 2 to 255
    // defaults and the factor is not clamped.
    m_nQuality = IndexOf(kSchemeChoices, [format](const SchemeChoice& choice) { return choice.format == format; });
    if (m_nQuality >= 0) {
        const SchemeChoice& scheme = kSchemeChoices[m_nQuality];
        m_nScrollMin = scheme.scrollMin;
        m_nScrollMax = scheme.scrollMax;
        // For example, a stored format of 20 with a factor of 128 opens with a factor of 50, the
        // same result as SelectScheme.
        if (scheme.progressive && m_nQFactor >= kProgressiveFactorLimit)
            m_nQFactor = kProgressiveFactorReplacement;
    }
}

// The flag is set before DoModal because OnInitDialog reads it to enable or disable the Preview
// button.
int CSetCompressionDlg::RunModal(BOOL previewEnabled)
{
    m_bPreviewEnabled = previewEnabled;
    return static_cast<int>(DoModal());
}

void CSetCompressionDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // DDX_Radio takes the first button of each group, so the button order in the template must
    // match the index order of the tables.
    DDX_Radio(dx, IDC_COLOR_NONE, m_nColorConversion);
    DDX_Radio(dx, IDC_HIGH_QUALITY, m_nQuality);
    DDX_Check(dx, IDC_COMPRESSION_ON, m_bCompressionOn);
    DDX_Text(dx, IDC_QFACTOR, m_nQFactor);
    DDV_MinMaxInt(dx, m_nQFactor, kQFactorMin, kQFactorMax);
}

BOOL CSetCompressionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The scroll bar is set before UpdateData. Setting it also stores the factor on opening,
    // including any progressive clamp from the constructor.
    SetQFactorScroll();
    UpdateData(FALSE);
    GetDlgItem(IDOK)->EnableWindow(m_bPreviewEnabled ? TRUE : FALSE);
    return TRUE;
}

void CSetCompressionDlg::SetQFactorScroll()
{
    CWnd* scrollBar = GetDlgItem(IDC_QFACTOR_SCROLL);
    // The range is set before the position so the position falls inside the new range.
    scrollBar->SetScrollRange(SB_CTL, m_nScrollMin, m_nScrollMax, TRUE);
    scrollBar->SetScrollPos(SB_CTL, m_nQFactor, TRUE);
    WriteProgramInt("QFactor", static_cast<short>(m_nQFactor));
}

void CSetCompressionDlg::SelectColorConversion(int index)
{
    // Stores the colour resolution (0, 8 or 24), not the index of the button.
    WriteProgramInt("ColorRes", kColorChoices[index]);
    m_nColorConversion = index;
    UpdateData(FALSE);
}

void CSetCompressionDlg::SelectScheme(int index)
{
    const SchemeChoice& scheme = kSchemeChoices[index];
    // The clamp runs before SetQFactorScroll so the position fits the new 1 to 100 range; for
    // example, 128 becomes 50. A non-progressive scheme keeps the factor as it is.
    if (scheme.progressive && m_nQFactor >= kProgressiveFactorLimit)
        m_nQFactor = kProgressiveFactorReplacement;
    WriteProgramInt("Format", scheme.format);
    m_nQuality = index;
    m_nScrollMin = scheme.scrollMin;
    m_nScrollMax = scheme.scrollMax;
    SetQFactorScroll();
    UpdateData(FALSE);
}

void CSetCompressionDlg::OnColorNone()
{
    SelectColorConversion(0);
}

void CSetCompressionDlg::OnColor256()
{
    SelectColorConversion(1);
}

void CSetCompressionDlg::OnColor16Million()
{
    SelectColorConversion(2);
}

void CSetCompressionDlg::OnCompressionOn()
{
    // Toggles the member's own value rather than reading the checkbox, so any nonzero value
    // becomes 0.
    const int on = m_bCompressionOn == 0 ? 1 : 0;
    WriteProgramInt("Compression On", static_cast<short>(on));
    m_bCompressionOn = on;
    UpdateData(FALSE);
}

void CSetCompressionDlg::OnHighQuality()
{
    SelectScheme(0);
}

void CSetCompressionDlg::OnMediumQuality()
{
    SelectScheme(1);
}

void CSetCompressionDlg::OnLowQuality()
{
    SelectScheme(2);
}

void CSetCompressionDlg::OnProgressive()
{
    SelectScheme(3);
}

// Moves the factor within the current scheme's range. For example, with a range of 2 to 255, a
// page right from 245 goes to 255 because 245 is not below 239, and a page left from 10 goes to 2.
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
    // The thumb position is taken as it is; the scroll bar's own range keeps it within bounds.
    case SB_THUMBTRACK: q = static_cast<int>(position); break;
    case SB_LEFT: q = low; break;
    case SB_RIGHT: q = high; break;
    default: break; // SB_THUMBPOSITION, SB_ENDSCROLL
    }
    // Runs on every scroll message, including SB_ENDSCROLL, so the factor is stored again each
    // time.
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
    // The help file is looked for beside the running module.
    const std::string path = SiblingFilePath(ModuleFilePath(), kHelpFileName);
    WinHelpA(AfxGetMainWnd()->GetSafeHwnd(), path.c_str(), HELP_CONTEXT, kSetCompressionHelpContext);
}
