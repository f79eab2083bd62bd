// The Open command's file dialog, as a person sees it.
#include "program_fixture.h"

#include "widget_names.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// Records what the Open dialog offers (the entries of its file-type list and the state of the
// read-only box), then leaves the dialog without choosing a file.
TEST_F(ProgramTest, OpenDialogOffersTheTwoFiltersByNameAndTheReadOnlyBox)
{
    QStringList filters;
    bool readOnlyShown = false;
    ui_test::WhenModal(ui_test::Modal::FileDialog, [&](QWidget* dialog) {
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < types->count(); ++i)
                filters << types->itemText(i);
        const auto* box = dialog->findChild<QCheckBox*>(widget_names::kReadOnlyBox);
        // This stays false when the box is missing, hidden or already checked.
        readOnlyShown = box && box->isVisible() && !box->isChecked();
        // An empty path leaves the dialog without a file, as CancelledOpenLeavesEverythingAlone
        // relies on, so nothing gets loaded.
        ui_test::ChooseFile(dialog, "");
    });
    ui_test::SendCommand(ID_FILE_OPEN);
    EXPECT_EQ(filters, QStringList({"Generic Bitmap(*.bmp)", "DIBitmap(*.dib)"}));
    EXPECT_TRUE(readOnlyShown) << "the open dialog shows an unchecked read-only box";
}

} // namespace
