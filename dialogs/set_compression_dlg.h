// The Set Compression dialog: every click and scroll step is written to the shared
// settings at once; Preview ends it with IDOK, Close with IDCANCEL.
#pragma once

#include "dialog.h"

class CSetCompressionDlg : public CDialog {
public:
    explicit CSetCompressionDlg(CWnd* parent = nullptr);
    ~CSetCompressionDlg() override = default;

    // Runs the dialog with its Preview button enabled or not.
    int RunModal(BOOL previewEnabled);

    int m_nColorConversion = -1; // 0 None, 1 256 Color, 2 16 Million Color
    int m_nQuality = -1;         // 0 High, 1 Medium, 2 Low, 3 the progressive scheme
    int m_bCompressionOn = 0;
    int m_nQFactor = 0;
    BOOL m_bPreviewEnabled = FALSE;
    short m_nScrollMin = 2;
    short m_nScrollMax = 255;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Shows the scale and the quality factor on the scroll bar and stores the factor.
    void SetQFactorScroll();

    afx_msg void OnColor16Million();
    afx_msg void OnColor256();
    afx_msg void OnColorNone();
    afx_msg void OnCompressionOn();
    afx_msg void OnHighQuality();
    afx_msg void OnLowQuality();
    afx_msg void OnMediumQuality();
    afx_msg void OnProgressive();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
    afx_msg void OnClose();
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    // Stores the choice of radio button `index` and shows it.
    void SelectScheme(int index);
    void SelectColorConversion(int index);
};
