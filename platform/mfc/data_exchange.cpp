/*
 * Moves dialog member values into controls and, when saving, reads and validates them back. Each
 * DDX_ call first asks the CDataExchange to prepare a control, which records its id. A failed
 * parse or range check calls Fail, which reports the problem and focuses that recorded control.
 * Fail also sets a flag that makes every later DDX_ and DDV_ call on the same exchange return at
 * once, so the first failure ends the pass.
 */
#include "data_exchange.h"

#include "message_box.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <cctype>
#include <charconv>
#include <optional>

namespace {

// Whole-text integer parse with blanks allowed around it, as the framework reads numbers.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text, bool allowSign)
{
    // The text is trimmed of blanks at both ends and one leading '+' is skipped, so " +42 " parses
    // as 42. An empty or all-blank text leaves start equal to end and is rejected.
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    std::size_t end = text.size();
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (start < end && text[start] == '+')
        ++start;
    // This rejects a leading '-' for the unsigned overload, so "-5" into a UINT fails.
    if (!allowSign && start < end && text[start] == '-')
        return std::nullopt;
    Number value{};
    const auto [at, error] = std::from_chars(text.data() + start, text.data() + end, value);
    // The number must use up all of the trimmed text, so "4 2" stops at the blank and fails. An
    // overflow shows up as an error from from_chars and also fails.
    if (start == end || error != std::errc() || at != text.data() + end)
        return std::nullopt;
    return value;
}

template <typename Number>
void ExchangeText(CDataExchange* dx, int id, Number& value, bool allowSign, const char* message)
{
    if (dx->Failed())
        return;
    // Preparing the control as an edit lets a later Fail select its whole text.
    CWnd* control = dx->PrepareEditCtrl(id);
    if (!control)
        return;
    if (!dx->m_bSaveAndValidate) {
        control->SetWindowText(std::to_string(value).c_str());
        return;
    }
    // On a failed parse the member keeps its old value, and the exchange is marked failed.
    const auto parsed = ParseNumber<Number>(control->GetWindowText(), allowSign);
    if (!parsed)
        dx->Fail(message);
    else
        value = *parsed;
}

// The placeholders are filled with the limits, so 1 and 10 read "Please enter an integer between 1
// and 10."
std::string RangeMessage(long minimum, long maximum)
{
    std::string text = kRangeMessage;
    text.replace(text.find("%1"), 2, std::to_string(minimum));
    text.replace(text.find("%2"), 2, std::to_string(maximum));
    return text;
}

} // namespace

CWnd* CDataExchange::PrepareCtrl(int id)
{
    // The id is recorded even when the dialog has no such control, so Fail still targets it. Each
    // call also clears the edit flag left by an earlier edit control.
    m_lastControl = id;
    m_lastIsEdit = false;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

CWnd* CDataExchange::PrepareEditCtrl(int id)
{
    CWnd* control = PrepareCtrl(id);
    m_lastIsEdit = true;
    return control;
}

void CDataExchange::Fail(const std::string& message)
{
    // The message box comes first, then focus moves to the last prepared control, and an edit
    // control gets its text selected. m_failed makes every later DDX_ and DDV_ call on this
    // exchange do nothing.
    AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
    if (CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_lastControl) : nullptr) {
        control->SetFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control->Widget()); edit && m_lastIsEdit)
            edit->selectAll();
    }
    m_failed = true;
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value)
{
    if (dx->Failed())
        return;
    CWnd* dialog = dx->m_pDlgWnd;
    // PrepareCtrl returns null when the first id is missing or there is no dialog. That check also
    // guarantees the dialog pointer used below is set.
    if (!dx->PrepareCtrl(firstId))
        return;
    const std::vector<int> radios = dialog->GetRadioGroupIds(firstId);
    if (!dx->m_bSaveAndValidate) {
        // The button whose position in the group equals value is checked and all others are
        // cleared. A value of -1, or one past the end, leaves the whole group clear.
        for (std::size_t index = 0; index < radios.size(); ++index)
            dialog->CheckDlgButton(radios[index], static_cast<int>(index) == value ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    // Reading back gives the index of the first checked button in template order, or -1 when none
    // is checked.
    value = -1;
    for (std::size_t index = 0; index < radios.size(); ++index)
        if (dialog->IsDlgButtonChecked(radios[index]) == BST_CHECKED) {
            value = static_cast<int>(index);
            break;
        }
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (dx->Failed())
        return;
    CWnd* control = dx->PrepareCtrl(id);
    auto* box = control ? qobject_cast<QCheckBox*>(control->Widget()) : nullptr;
    if (!box)
        return;
    if (!dx->m_bSaveAndValidate) {
        // An out-of-range value is written back to the member as 0, not just shown as clear.
        if (value < 0 || value > 2)
            value = 0;
        // Tristate is turned on only while showing the indeterminate value. Starting from 0 or 1,
        // a click can therefore never produce 2.
        box->setTristate(value == 2);
        box->setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
        return;
    }
    value = box->checkState() == Qt::PartiallyChecked ? 2 : box->checkState() == Qt::Checked ? 1 : 0;
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeText(dx, id, value, true, kParseIntMessage);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeText(dx, id, value, false, kParseUIntMessage);
}

void DDX_Text(CDataExchange* dx, int id, long& value)
{
    ExchangeText(dx, id, value, true, kParseIntMessage);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
    // The int limits are widened to long and share one check and message.
    DDV_MinMaxLong(dx, value, minimum, maximum);
}

void DDV_MinMaxLong(CDataExchange* dx, long value, long minimum, long maximum)
{
    // Range checks run only when saving, and only if no earlier step has failed.
    if (dx->Failed() || !dx->m_bSaveAndValidate)
        return;
    if (value < minimum || value > maximum)
        dx->Fail(RangeMessage(minimum, maximum));
}
