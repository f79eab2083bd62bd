// The colours the application set for its dialogs (SetDialogBkColor), shared by template
// dialogs and message boxes.
#pragma once

class QWidget;

// Paints `window`'s background and text in the dialog colours.
void ApplyDialogColours(QWidget* window);
