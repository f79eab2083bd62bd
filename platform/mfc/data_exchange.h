// Dialog data exchange: moving member values into controls and, with validation, back.
// A failed check shows the framework's message, puts the focus on the control, and
// leaves the rest of the exchange undone.
#pragma once

#include "window.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control that the next checks concern; null when the dialog lacks it.
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);
    // Reports `message`, focuses the last prepared control and stops the exchange.
    void Fail(const std::string& message);
    bool Failed() const { return m_failed; }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    int m_lastControl = 0;
    bool m_lastIsEdit = false;
    bool m_failed = false;
};

// Radio buttons: the group starting at `firstId` (up to the next control that starts a
// group); the index among its radio buttons, -1 for none.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
// Check boxes: 0 clear, 1 checked, 2 indeterminate; other values show as clear.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Decimal text of an edit box.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
// Range checks, applied when values are read back.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minimum, long maximum);

// Texts of the framework's standard data-exchange messages.
inline constexpr const char* kParseIntMessage = "Please enter an integer.";
inline constexpr const char* kParseUIntMessage = "Please enter a positive integer.";
inline constexpr const char* kRangeMessage = "Please enter an integer between %1 and %2.";
