// Dialogs built from templates in the resources, run modally.
//
// The dialog manager lays the controls out in dialog units of the template's font (a
// quarter of the average character width, an eighth of the character height), keeps
// template order as tab order, gives Enter to the default push button and Escape and
// the close box to Cancel, and reports clicks (BN_CLICKED) and scroll bar actions
// (WM_HSCROLL) through the message map. Scroll bar thumbs move only where the program
// puts them.
#pragma once

#include "window.h"

#include <map>
#include <memory>
#include <vector>

class CDataExchange;
class DialogWindow;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog, runs OnInitDialog and waits for EndDialog. Returns its result,
    // or -1 when the template is missing.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    CWnd* GetDlgItem(int id) const override;
    UINT GetTemplateId() const { return m_templateId; }
    std::vector<int> GetRadioGroupIds(int firstId) const override;

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

private:
    friend class DialogWindow;
    UINT m_templateId;
    CWnd* m_pParent;
    DialogWindow* m_window = nullptr;
    int m_result = IDCANCEL;
    bool m_ended = false;
    std::map<int, std::unique_ptr<CWnd>> m_controls;
};
