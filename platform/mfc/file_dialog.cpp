/*
 * Shows the Win32-style file dialog as Qt's non-native QFileDialog. The flags choose open or save
 * mode, the file mode, the overwrite prompt and an optional read-only box, and the '|' filter
 * becomes Qt name filters. After DoModal returns IDOK, the chosen path is kept for GetPathName and
 * GetFileTitle, and the box's state is written back into m_flags.
 */
#include "file_dialog.h"

#include "app.h"
#include "widget_names.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include <filesystem>

namespace {

// "Name|*.a;*.b|Other|*.c||" -> {"Name (*.a *.b)", "Other (*.c)"}; the dialog hides the
// parenthesised patterns, so each entry reads exactly as its name.
QStringList QtFilters(const std::string& filter)
{
    QStringList filters;
    const QStringList parts = QString::fromLocal8Bit(filter.c_str()).split('|');
    // The trailing "||" ends the list: "Name|*.a|Other|*.c||" splits into six parts, and the loop
    // stops at the empty fifth one; a name with no pattern after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters;
}

// The open dialog's "read-only" box, below the file type; its state goes back into the flags.
QCheckBox* AddReadOnlyBox(QFileDialog& dialog, bool checked)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // Only a dialog with a grid layout gets the box; without one the flags keep their read-only
    // bit as it was.
    if (!grid)
        return nullptr;
    auto* box = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dialog);
    box->setObjectName(widget_names::kReadOnlyBox);
    box->setChecked(checked);
    // Placed on a new row in the second column, under the type selector.
    grid->addWidget(box, grid->rowCount(), 1);
    return box;
}

} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : m_flags(flags), m_open(openFileDialog != FALSE), m_defaultExtension(defaultExtension ? defaultExtension : ""),
      m_fileName(fileName ? fileName : ""), m_filter(filter ? filter : ""), m_pParent(parent)
{}

INT_PTR CFileDialog::DoModal()
{
    CWnd* owner = m_pParent ? m_pParent : AfxGetMainWnd();
    QFileDialog dialog(owner ? owner->Widget() : nullptr);
    dialog.setObjectName(widget_names::kFileDialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Only an open dialog with OFN_FILEMUSTEXIST insists on an existing file.
    dialog.setFileMode(m_open && (m_flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so that is turned off when OFN_OVERWRITEPROMPT is
    // absent.
    if (!m_open && !(m_flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtFilters(m_filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QCheckBox* readOnly =
        m_open && !(m_flags & OFN_HIDEREADONLY) ? AddReadOnlyBox(dialog, (m_flags & OFN_READONLY) != 0) : nullptr;
    // A pattern as initial name only selects the filter; a real name is offered.
    if (!m_fileName.empty() && m_fileName.find('*') == std::string::npos)
        dialog.selectFile(QString::fromLocal8Bit(m_fileName.c_str()));
    std::string extension = m_defaultExtension;
    // Leading '*' and '.' characters are removed: "*.txt" gives "txt", while "*." alone leaves
    // nothing, and then no suffix is set.
    extension.erase(0, extension.find_first_not_of("*."));
    if (!extension.empty())
        dialog.setDefaultSuffix(QString::fromLocal8Bit(extension.c_str()));
    // On cancel, m_path and m_flags stay as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_path = dialog.selectedFiles().front().toLocal8Bit().toStdString();
    if (readOnly)
        m_flags = readOnly->isChecked() ? m_flags | OFN_READONLY : m_flags & ~OFN_READONLY;
    return IDOK;
}

std::string CFileDialog::GetFileTitle() const
{
    return std::filesystem::path(m_path).filename().string();
}
